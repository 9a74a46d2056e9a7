// The launcher's numbered log files: rotation, a fresh file that no link leads astray and only its
// user can read, and the player's state folder when the program's folder is read-only.
#include "platform/logfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "support/writeprotect.h"

using namespace HLX;

namespace {

std::string Log(const std::string& folder, int n)
{
    return folder + "/" + NumberedLogName(n);
}

void Write(int fd, const std::string& text)
{
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
}

TEST(LogFile, RotationKeepsElevenAndStartsAFreshNumberZero)
{
    zarntest::TempDir tmp;
    for (int n = 0; n <= LOG_FILE_OLDEST; ++n)
        zarntest::WriteFile(Log(tmp.path(), n), "log " + std::to_string(n));
    const int fd = RotateLogFiles(tmp.path());
    ASSERT_GE(fd, 0);
    Write(fd, "new");
    close(fd);
    EXPECT_EQ(zarntest::ReadFile(Log(tmp.path(), 0)), "new");
    for (int n = 1; n <= LOG_FILE_OLDEST; ++n)
        EXPECT_EQ(zarntest::ReadFile(Log(tmp.path(), n)), "log " + std::to_string(n - 1));
    EXPECT_EQ(access(Log(tmp.path(), LOG_FILE_OLDEST + 1).c_str(), F_OK), -1);
    EXPECT_EQ(NumberedLogName(3), "zarnpatch.3.log");
}

TEST(LogFile, OnlyItsUserCanReadIt)
{
    zarntest::TempDir tmp;
    const mode_t old = umask(0);
    const int fd = RotateLogFiles(tmp.path());
    umask(old);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(zarntest::ModeOf(Log(tmp.path(), 0)), 0600u);
}

// Someone who may write the program's folder plants a link at the log's name and blocks its move
// with folders at the other numbers: opening the log must not write through the link.
TEST(LogFile, LinkPlantedAtItsNameIsNotFollowed)
{
    zarntest::TempDir tmp;
    const std::string victim = tmp / "victim";
    zarntest::WriteFile(victim, "precious");
    for (int n = 1; n <= LOG_FILE_OLDEST; ++n)
        zarntest::MakeDirs(Log(tmp.path(), n) + "/full");
    ASSERT_EQ(symlink(victim.c_str(), Log(tmp.path(), 0).c_str()), 0);

    const int fd = RotateLogFiles(tmp.path());
    ASSERT_GE(fd, 0);
    Write(fd, "log line");
    close(fd);
    EXPECT_EQ(zarntest::ReadFile(victim), "precious");
    struct stat st;
    ASSERT_EQ(lstat(Log(tmp.path(), 0).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(zarntest::ReadFile(Log(tmp.path(), 0)), "log line");
}

TEST(LogFile, ReadOnlyProgramFolderSendsTheLogToTheStateFolder)
{
    zarntest::TempDir tmp;
    const std::string program = tmp / "program";
    zarntest::MakeDirs(program);
    zarntest::ScopedEnv state("XDG_STATE_HOME", (tmp / "state").c_str());
    EXPECT_EQ(ChooseLogFolder(program), program);
    {
        zarntest::WriteProtect readOnly(program);
        if (!readOnly.ok())
            GTEST_SKIP() << readOnly.why();
        const std::string folder = ChooseLogFolder(program);
        EXPECT_EQ(folder, tmp / "state/Corvath/Zarn");
        EXPECT_EQ(zarntest::ModeOf(folder), 0700u);
        const int fd = RotateLogFiles(folder);
        ASSERT_GE(fd, 0);
        close(fd);
        EXPECT_EQ(zarntest::ModeOf(Log(folder, 0)), 0600u);
    }
    EXPECT_EQ(access(Log(program, 0).c_str(), F_OK), -1);
}

// The logs tell what the player did: their folders are the player's alone, also when an earlier
// version made them open. The state folder itself is the user's.
TEST(LogFile, TheStateFolderIsThePlayersAlone)
{
    zarntest::TempDir tmp;
    const std::string state = tmp / "state";
    zarntest::ScopedEnv env("XDG_STATE_HOME", state.c_str());
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "folders an earlier version made 0755" : "a first run");
        if (earlier) {
            zarntest::MakeDirs(state + "/Corvath/Zarn");
            for (const std::string& folder : {state, state + "/Corvath", state + "/Corvath/Zarn"})
                ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        }
        // No program folder to write in: the logs go to the state folder.
        const std::string folder = ChooseLogFolder("");
        EXPECT_EQ(folder, state + "/Corvath/Zarn");
        EXPECT_EQ(zarntest::ModeOf(state + "/Corvath"), 0700u);
        EXPECT_EQ(zarntest::ModeOf(folder), 0700u);
        EXPECT_EQ(zarntest::ModeOf(state), earlier ? 0755u : 0700u) << "an existing state folder is the user's";
    }
}

TEST(LogFile, StateFolderFollowsTheUsersSettings)
{
    zarntest::ScopedEnv home("HOME", "/home/player");
    {
        zarntest::ScopedEnv state("XDG_STATE_HOME", "/var/state/player");
        EXPECT_EQ(LogStateFolder(), "/var/state/player/Corvath/Zarn");
    }
    {
        zarntest::ScopedEnv state("XDG_STATE_HOME", "relative/state"); // not a valid setting
        EXPECT_EQ(LogStateFolder(), "/home/player/.local/state/Corvath/Zarn");
    }
    zarntest::ScopedEnv state("XDG_STATE_HOME", nullptr);
    EXPECT_EQ(LogStateFolder(), "/home/player/.local/state/Corvath/Zarn");
}

// Texts come with and without their own line end (the engine's download lines end in "\n", the
// launcher's first lines in "\r\n"): each becomes one line, and no empty line follows any of them.
TEST(LogFile, EachTextIsOneLineWithoutAnEmptyOneAfterIt)
{
    zarntest::TempDir tmp;
    const int fd = RotateLogFiles(tmp.path());
    ASSERT_GE(fd, 0);
    const std::pair<const char*, const char*> cases[] = {
        {"Log opened\r\n", "Log opened"},
        {"\tDownload: http://127.0.0.1/a finished\n", "\tDownload: http://127.0.0.1/a finished"},
        {"Checking downloaded files against manifest", "Checking downloaded files against manifest"},
        {"two line ends\r\n\r\n", "two line ends"},
        {"a bare return\r", "a bare return"},
        {"", ""},
    };
    std::string expected;
    for (const auto& c : cases) {
        EXPECT_TRUE(WriteLogLine(fd, "Mon May 6 10:00:00 2024", c.first)) << c.first;
        expected += std::string("[Mon May 6 10:00:00 2024] ") + c.second + "\r\n";
    }
    close(fd);
    const std::string text = zarntest::ReadFile(Log(tmp.path(), 0));
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.find("\n\r\n"), std::string::npos);
    EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

TEST(LogFile, LineThatCannotBeWrittenIsReported)
{
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    EXPECT_FALSE(WriteLogLine(full, "stamp", "on a full disk"));
    close(full);
}

} // namespace
