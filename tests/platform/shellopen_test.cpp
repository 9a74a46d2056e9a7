#include "platform/process.h"
#include "platform/shellopen.h"
#include "renewer/stubprogram.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using renewertest::ScopedEnv;
using renewertest::WriteScript;
using zarntest::ReadFile;
using zarntest::TempDir;

// A folder that stands first on PATH with a stand-in xdg-open.
class ShellOpenTest : public testing::Test {
protected:
    void InstallOpener(const std::string& body)
    {
        WriteScript(m_dir / "xdg-open", body);
        m_path.reset();
        m_path = std::make_unique<ScopedEnv>("PATH", (m_dir.path() + ":/usr/bin:/bin").c_str());
    }

    TempDir m_dir;
    std::unique_ptr<ScopedEnv> m_path;
};

TEST_F(ShellOpenTest, HandsPathToOpenerAsOneArgument)
{
    InstallOpener("printf '%s|' \"$@\" > \"$(dirname \"$0\")/record\"");
    EXPECT_EQ(HLX::ShellOpen("/tmp/zarn setup; $(x).bin", 5000), HLX::ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(m_dir / "record"), "/tmp/zarn setup; $(x).bin|");
    // A name that would read as an option is passed as a path.
    EXPECT_EQ(HLX::ShellOpen("-h", 5000), HLX::ERROR_SUCCESS);
    EXPECT_EQ(ReadFile(m_dir / "record"), "./-h|");
}

TEST_F(ShellOpenTest, OpenerVerdictMapsToErrorNumbers)
{
    const std::pair<int, int> cases[] = {
        {0, HLX::ERROR_SUCCESS},
        {1, HLX::ERROR_GEN_FAILURE},
        {2, HLX::ERROR_FILE_NOT_FOUND},
        {3, HLX::ERROR_NO_ASSOCIATION},
        {4, HLX::ERROR_GEN_FAILURE},
    };
    for (const auto& c : cases) {
        InstallOpener("exit " + std::to_string(c.first));
        EXPECT_EQ(HLX::ShellOpen("/tmp/x.bin", 5000), c.second) << "exit " << c.first;
    }
    InstallOpener("kill -9 $$");
    EXPECT_EQ(HLX::ShellOpen("/tmp/x.bin", 5000), HLX::ERROR_GEN_FAILURE);
}

TEST_F(ShellOpenTest, MissingOpenerIsFileNotFound)
{
    ScopedEnv path("PATH", m_dir.path().c_str());
    EXPECT_EQ(HLX::ShellOpen("/tmp/x.bin", 5000), HLX::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(HLX::ShellOpen("", 5000), HLX::ERROR_FILE_NOT_FOUND);
}

// Some handlers run in the foreground: an opener still busy after the wait has taken the file.
TEST_F(ShellOpenTest, BusyOpenerCountsAsHandedOver)
{
    std::string fifo = m_dir / "gate";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    InstallOpener("read line < \"$(dirname \"$0\")/gate\"; exit 4");
    EXPECT_EQ(HLX::ShellOpen("/tmp/x.bin", 50), HLX::ERROR_SUCCESS);
    // Let the opener end: it is collected in the background, so no child is left over.
    int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "go\n", 3), 3);
    close(fd);
    bool collected = false;
    for (int i = 0; i < 1000 && !collected; ++i) {
        // waitid with WNOWAIT only looks: it leaves the child for the background wait.
        siginfo_t info = {};
        collected = waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
        if (!collected)
            usleep(10 * 1000);
    }
    EXPECT_TRUE(collected);
}

// The setup's wait watches the opener itself instead of leaving it to the background.
TEST_F(ShellOpenTest, WatchedBusyOpenerIsLeftToTheCaller)
{
    std::string fifo = m_dir / "gate";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    InstallOpener("read line < \"$(dirname \"$0\")/gate\"; exit 4");
    pid_t running = -1;
    EXPECT_EQ(HLX::ShellOpenWatched("/tmp/x.bin", 50, &running), HLX::ERROR_SUCCESS);
    ASSERT_GT(running, 0);
    EXPECT_EQ(HLX::WaitProcess(running, 0, nullptr), HLX::WAIT_RUNNING);
    int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "go\n", 3), 3);
    close(fd);
    int code = 0;
    EXPECT_EQ(HLX::WaitProcess(running, -1, &code), HLX::WAIT_ENDED);
    EXPECT_EQ(code, 4);

    // An opener that has answered is collected at once.
    InstallOpener("exit 3");
    EXPECT_EQ(HLX::ShellOpenWatched("/tmp/x.bin", 5000, &running), HLX::ERROR_NO_ASSOCIATION);
    EXPECT_EQ(running, -1);
}

} // namespace
