// The game client as a process: the pidfd watch and its idle reading, the /proc look-up.
#include "platform/pidfdwatch.h"
#include "platform/process.h"
#include "platform/proclist.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "support/testdata.h"

using namespace HLX;

namespace {

using zarntest::Exists;
using zarntest::WaitUntil;

std::string Script(const zarntest::TempDir& dir, const std::string& body)
{
    std::string path = dir / "script.sh";
    zarntest::WriteFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
}

// Starts argv detached and keeps a watch on it; kills it at the end.
struct Started {
    explicit Started(const std::vector<std::string>& args, const std::string& folder = "/")
    {
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        ProcessOptions options;
        options.argv = argv.data();
        options.workingDir = folder.c_str();
        error = StartDetachedProcess(options, &pid);
        if (error == 0) {
            EXPECT_EQ(0, watch.Open(pid));
        }
    }
    ~Started()
    {
        if (pid > 0 && !watch.HasExited()) {
            kill(pid, SIGKILL);
            EXPECT_TRUE(WaitUntil([this] { return watch.HasExited(); }));
        }
    }
    int error = 0;
    pid_t pid = 0;
    ProcessWatch watch;
};

} // namespace

TEST(ProcessWatch, ReadsIdleBusyAndGone)
{
    zarntest::TempDir dir;
    Started sleeper({"/bin/sleep", "300"});
    ASSERT_EQ(0, sleeper.error);
    EXPECT_TRUE(WaitUntil([&] { return sleeper.watch.QueryIdle() == ProcessWatch::Idle; }));
    EXPECT_FALSE(sleeper.watch.HasExited());

    std::string busyScript = Script(dir, ": > " + (dir / "looping") + "\nwhile :; do :; done");
    Started busy({busyScript});
    ASSERT_EQ(0, busy.error);
    ASSERT_TRUE(WaitUntil([&] { return Exists(dir / "looping"); }));
    EXPECT_EQ(ProcessWatch::Busy, busy.watch.QueryIdle());

    kill(sleeper.pid, SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return sleeper.watch.HasExited(); }));
    EXPECT_EQ(ProcessWatch::Failed, sleeper.watch.QueryIdle());

    ProcessWatch none;
    EXPECT_TRUE(none.HasExited());
    EXPECT_EQ(ProcessWatch::Failed, none.QueryIdle());
    EXPECT_EQ(ESRCH, none.Open(0));
    EXPECT_NE(0, none.Open(0x3FFFFFFF));
    EXPECT_FALSE(none.IsOpen());
}

TEST(ProcessList, ListsProcessesWithTheirExecutablesBaseNames)
{
    std::vector<pid_t> ids;
    ASSERT_TRUE(ListProcessIds(&ids));
    EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), getpid()));

    std::string self;
    ASSERT_TRUE(ReadProcessBaseName(getpid(), &self));
    EXPECT_EQ(std::filesystem::read_symlink("/proc/self/exe").filename().string(), self);
    EXPECT_FALSE(ReadProcessBaseName(0, &self));
    EXPECT_EQ("", self);

    // An executable removed while it runs keeps its name.
    zarntest::TempDir dir;
    std::filesystem::copy_file("/bin/sleep", dir / "renamed client");
    Started client({dir / "renamed client", "300"});
    ASSERT_EQ(0, client.error);
    ASSERT_EQ(0, unlink((dir / "renamed client").c_str()));
    std::string name;
    EXPECT_TRUE(ReadProcessBaseName(client.pid, &name));
    EXPECT_EQ("renamed client", name);
}


TEST(ProcessList, AFolderIsInUseWhileAProgramNamesItOrHoldsAFileInIt)
{
    zarntest::TempDir dir;
    const std::string folder = dir / "setup é";
    zarntest::MakeDirs(folder);
    zarntest::WriteFile(folder + "/setup.exe", "x");
    EXPECT_FALSE(IsFolderInUse(folder));

    // This process's own files do not count: the caller is not the setup.
    const int own = open((folder + "/setup.exe").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(own, 0);
    EXPECT_FALSE(IsFolderInUse(folder));
    close(own);

    std::string windows = "Z:" + folder + "/setup.exe";
    std::replace(windows.begin(), windows.end(), '/', '\\');
    struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"a path inside on the command line", {"/bin/sh", "-c", "sleep 300; :", folder + "/setup.exe"}},
        {"the path the Windows way", {"/bin/sh", "-c", "sleep 300; :", windows}},
        // The command line names only the script, outside the folder.
        {"a file inside held open", {Script(dir, "exec 3<'" + folder + "/setup.exe'; exec sleep 300")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started user(c.args);
        ASSERT_EQ(0, user.error);
        EXPECT_TRUE(WaitUntil([&] { return IsFolderInUse(folder); }));
        kill(-user.pid, SIGKILL);  // its session: the shell and its sleep
        EXPECT_TRUE(WaitUntil([&] { return user.watch.HasExited(); }));
        EXPECT_FALSE(IsFolderInUse(folder));
    }

    // The folder itself, or one whose name only starts the same, is not inside it.
    Started other({"/bin/sh", "-c", "sleep 300; :", folder, folder + "2/setup.exe"});
    ASSERT_EQ(0, other.error);
    EXPECT_FALSE(IsFolderInUse(folder));
    EXPECT_FALSE(IsFolderInUse("relative/folder"));
    kill(-other.pid, SIGKILL);
}
