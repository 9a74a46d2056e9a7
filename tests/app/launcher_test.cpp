// The launcher's entry: its command line, "-clean", forwarding an autolaunch request to a running
// window, and the single-instance guard that raises the first launcher's window; also between two real
// launchers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/selfexe.h"
#include "platform/windowmessages.h"
#include "quickmendui/app/launcher.h"
#include "quickmendui/app/launcherconstants.h"
#include "support/scopedenv.h"
#include "support/servedwindow.h"
#include "support/tempdir.h"
#include "support/testdata.h"

using namespace HLX;

namespace {

class LauncherEntryTest : public ::testing::Test {
protected:
    zarntest::RuntimeDir tmp; // the pipe folder lies below it
};

LauncherOptions Parse(std::vector<std::string> args)
{
    args.insert(args.begin(), "zarnpatch");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return ParseLauncherOptions((int)args.size(), argv.data());
}

using zarntest::Exists;

// A zarnpatch the test starts, its standard output and error in a file; ended and collected when
// the object goes, also when the test failed half-way.
class LauncherProcess {
public:
    LauncherProcess() = default;
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;
    ~LauncherProcess() { Stop(); }

    bool Start(const std::string& program, std::vector<std::string> args, const std::string& output)
    {
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        m_output = output;
        m_pid = fork();
        if (m_pid == 0) {
            int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0)
                _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return m_pid > 0;
    }

    // The exit code once it has ended by itself (-1 when a signal ended it), or nothing after timeoutMs.
    std::optional<int> Wait(int timeoutMs)
    {
        int code = -1;
        if (m_pid <= 0 || HLX::WaitProcess(m_pid, timeoutMs, &code) != HLX::WAIT_ENDED)
            return std::nullopt;
        m_pid = -1;
        return code;
    }

    bool Running() const { return m_pid > 0 && HLX::WaitProcess(m_pid, 0, nullptr) == HLX::WAIT_RUNNING; }
    std::string Output() const { return zarntest::ReadFile(m_output); }

    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        if (HLX::WaitProcess(m_pid, 60000, nullptr) != HLX::WAIT_ENDED) {
            kill(m_pid, SIGKILL);
            HLX::WaitProcess(m_pid, -1, nullptr);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_output;
};

} // namespace

TEST_F(LauncherEntryTest, OptionsTable)
{
    struct Case {
        std::vector<std::string> args;
        std::string depot;
        bool simple;
        int realm;
        uint64_t character;
    } cases[] = {
        {{}, "", false, 0, 0},
        {{"-depot", "live", "-simple"}, "live", true, 0, 0},
        {{"-depot", "a", "-depot", "b"}, "b", false, 0, 0},
        {{"-debug", "-patch", "-Depot", "x", "-depot"}, "", false, 0, 0}, // unknown, wrong case, no value
        {{"-autolaunch", "5"}, "", false, 0, 0},                             // one argument: skipped
        {{"-autolaunch", "5", "0"}, "", false, 5, 0},
        {{"-autolaunch", "0", "77"}, "", false, 0, 77},
        {{"-autolaunch", "3", "4294967301", "-simple"}, "", true, 3, 4294967301ull},
        {{"-autolaunch", "-2", "18446744073709551615"}, "", false, -2, 18446744073709551615ull},
        {{"-autolaunch", "1", "-depot", "x"}, "", false, 1, 0}, // both values consumed, "x" skipped
        {{"-simple", "-clean"}, "", true, 0, 0},                  // "-clean" last: ignored
        {{"-clean", "-depot", "d"}, "", false, 0, 0},             // "-depot" is the folder to clean
    };
    for (const Case& c : cases) {
        LauncherOptions o = Parse(c.args);
        std::string where = c.args.empty() ? "(none)" : c.args[0] + " ... (" + std::to_string(c.args.size()) + ")";
        EXPECT_EQ(o.depot, c.depot) << where;
        EXPECT_EQ(o.simple, c.simple) << where;
        EXPECT_EQ(o.realmId, c.realm) << where;
        EXPECT_EQ(o.characterId, c.character) << where;
    }
}

TEST_F(LauncherEntryTest, CleanRemovesTheFolderDuringTheScan)
{
    std::string dir = tmp / "old install";
    zarntest::MakeDirs(dir + "/bin/sub");
    zarntest::WriteFile(dir + "/bin/sub/file.dat", "x");
    std::string outside = tmp / "outside.txt";
    zarntest::WriteFile(outside, "kept");
    ASSERT_EQ(symlink(outside.c_str(), (dir + "/link").c_str()), 0);

    LauncherOptions o = Parse({"-clean", dir, "-depot", "live"});
    EXPECT_FALSE(Exists(dir));
    EXPECT_EQ(zarntest::ReadFile(outside), "kept"); // a link is removed, not followed
    EXPECT_EQ(o.depot, "live");
    Parse({"-clean", tmp / "never there"}); // nothing to remove: returns without waiting out the attempts
}

// Run by CleanRefusesTheProgramsOwnFolder in a copy of this program placed in the folder to clean.
TEST(LauncherEntryHelper, CleanOwnFolder)
{
    const char* folder = getenv("ZARN_TEST_CLEAN_OWN_FOLDER");
    if (!folder)
        GTEST_SKIP() << "helper of CleanRefusesTheProgramsOwnFolder";
    CleanDirectory(folder);
    CleanDirectory((std::string(folder) + "/..").c_str());
}

TEST_F(LauncherEntryTest, CleanRefusesTheProgramsOwnFolder)
{
    std::string self;
    ASSERT_TRUE(GetOwnExecutablePath(self));
    std::string folder = tmp / "program";
    zarntest::MakeDirs(folder);
    std::string copy = folder + "/launcher_copy";
    std::filesystem::copy_file(self, copy);
    zarntest::WriteFile(folder + "/zarnpatch.xml", "<config/>");

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("ZARN_TEST_CLEAN_OWN_FOLDER", folder.c_str(), 1);
        execl(copy.c_str(), copy.c_str(), "--gtest_filter=LauncherEntryHelper.CleanOwnFolder", (char*)nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(Exists(folder + "/zarnpatch.xml"));
    EXPECT_TRUE(Exists(copy));
}

// "-clean" as an installer runs it, in the real program with its configuration beside it and a
// private home folder: whatever way the path is written, no folder the player or the game keeps goes.
class CleanKeeps : public LauncherEntryTest {
protected:
    void SetUp() override
    {
        zarntest::MakeDirs(tmp / "bin");
        program = tmp / "bin/zarnpatch";
        std::filesystem::copy_file(ZARNPATCH_PROGRAM, program);
        // One depot by its absolute folder, one relative to the program's folder, '\' as on Windows.
        zarntest::WriteFile(tmp / "bin/zarnpatch.xml",
                            "<Config><Depots>"
                            "<Depot Name=\"Live\"><LocalDir>" + (tmp / "games/zarn") + "</LocalDir></Depot>"
                            "<Depot Name=\"Test\"><LocalDir>..\\relgame</LocalDir></Depot>"
                            "</Depots></Config>");
        for (const char* folder : {"users/player/Docs", "users/player/.local/share", "users/player/.local/state",
                                   "users/player/.config", "media/music", "cache", "games/zarn", "relgame",
                                   "old-launcher/bin", "bin"}) {
            zarntest::MakeDirs(tmp / folder);
            zarntest::WriteFile(tmp / (std::string(folder) + "/kept.txt"), "kept");
        }
        zarntest::WriteFile(tmp / "users/player/.config/user-dirs.dirs",
                            "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_MUSIC_DIR=\"" + (tmp / "media/music") + "\"\n");
        ASSERT_EQ(symlink((tmp / "users/player").c_str(), (tmp / "to-home").c_str()), 0);
        ASSERT_EQ(symlink((tmp / "users").c_str(), (tmp / "to-users").c_str()), 0);
    }

    // Runs the program with the arguments; the launcher ends after its command line, because the test
    // holds the single-instance lock. Its output.
    std::string Run(std::vector<std::string> args)
    {
        SingleInstanceGuard running;
        EXPECT_TRUE(running.TryAcquire(INSTANCE_MUTEX_NAME, APPLICATION_TITLE));
        LauncherProcess launcher;
        EXPECT_TRUE(launcher.Start(program, std::move(args), tmp / "clean.log"));
        EXPECT_EQ(launcher.Wait(120000), std::optional<int>(0)) << launcher.Output();
        return launcher.Output();
    }

    // The line logged for the path given.
    static std::string LineFor(const std::string& output, const std::string& path)
    {
        size_t at = output.find("Clean of \"" + path + "\"");
        return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
    }

    std::string program;
    zarntest::ScopedEnv home{"HOME", (tmp / "users/player").c_str()};
    zarntest::ScopedEnv config{"XDG_CONFIG_HOME", nullptr};
    zarntest::ScopedEnv data{"XDG_DATA_HOME", nullptr};
    zarntest::ScopedEnv state{"XDG_STATE_HOME", nullptr};
    zarntest::ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").c_str()};
};

TEST_F(CleanKeeps, TheHomeAndUserFoldersAndTheGame)
{
    struct Case {
        const char* what;
        std::string path;
        std::string kept; // a folder that holds a "kept.txt"
        const char* reason;
    } cases[] = {
        {"the home folder", tmp / "users/player", "users/player/Docs", "the home folder"},
        {"the home folder by \"..\"", tmp / "users/player/Docs/..", "users/player/Docs", "the home folder"},
        {"a folder holding the home folder", tmp / "users", "users/player/Docs", "the home folder"},
        {"a link to the home folder, through its \".\"", tmp / "to-home/.", "users/player/Docs", "the home folder"},
        {"a link in the middle of the path", tmp / "to-users/player", "users/player/Docs", "the home folder"},
        {"a user folder named in user-dirs.dirs", tmp / "users/player/Docs", "users/player/Docs",
         "the documents folder"},
        {"a user folder outside the home folder", tmp / "media", "media/music", "the music folder"},
        {"a folder holding the XDG data home", tmp / "users/player/.local", "users/player/.local/share",
         "the XDG data home"},
        {"the XDG config home", tmp / "to-home/.config", "users/player/.config", "the XDG config home"},
        {"the XDG cache home from the environment", tmp / "cache", "cache", "the XDG cache home"},
        {"a depot's local folder", tmp / "games/zarn", "games/zarn", "the local folder of depot Live"},
        {"a folder holding a depot's local folder", tmp / "games", "games/zarn", "the local folder of depot Live"},
        {"a depot's folder relative to the program", tmp / "bin/../relgame", "relgame",
         "the local folder of depot Test"},
        {"the program's own folder", tmp / "bin/.", "bin", "the folder of this program"},
    };
    std::vector<std::string> args;
    for (const Case& c : cases) {
        args.push_back("-clean");
        args.push_back(c.path);
    }
    args.push_back("-clean");
    args.push_back(tmp / "old-launcher");
    std::string output = Run(args);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(Exists(tmp / (c.kept + "/kept.txt")));
        std::string line = LineFor(output, c.path);
        EXPECT_NE(line.find(std::string("refused: it is or holds ") + c.reason), std::string::npos) << output;
    }
    // Anything else goes, and says so.
    EXPECT_FALSE(Exists(tmp / "old-launcher"));
    EXPECT_NE(LineFor(output, tmp / "old-launcher").find("done: the folder is removed"), std::string::npos) << output;
}

// A configuration that cannot be read names no depot folders: nothing is removed on a guess.
TEST_F(CleanKeeps, NothingWhenTheConfigurationCannotBeRead)
{
    zarntest::WriteFile(tmp / "bin/zarnpatch.xml", "<Config><Depots><Depot Name=\"Live\"><LocalDir>");
    std::string output = Run({"-clean", tmp / "old-launcher", "-clean", tmp / "never there"});
    EXPECT_TRUE(Exists(tmp / "old-launcher/bin/kept.txt"));
    EXPECT_NE(LineFor(output, tmp / "old-launcher").find("refused: the configuration cannot be read"),
              std::string::npos) << output;
    EXPECT_NE(LineFor(output, tmp / "never there").find("nothing there to remove"), std::string::npos) << output;
}

TEST_F(LauncherEntryTest, AutolaunchGoesToTheRunningLauncherRealmFirst)
{
    zarntest::ServedWindow launcher;
    ASSERT_TRUE(launcher.Start(LAUNCHER_WINDOW_CLASS, LAUNCHER_WINDOW_TITLE));
    const uint64_t character = (1ull << 32) * 3 + 0x80000007ull;
    EXPECT_TRUE(ForwardAutolaunch(5, character));
    launcher.Stop();

    std::vector<WindowMessage> got = launcher.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_AUTOLAUNCH_REALM);
    EXPECT_EQ(got[0].wParam, 5u);
    EXPECT_EQ(got[1].message, WM_AUTOLAUNCH_CHARACTER);
    EXPECT_EQ(got[1].wParam, 3u);
    EXPECT_EQ(got[1].lParam, 0x80000007ull);
    // The receiver joins them as (wParam << 32) | lParam, both unsigned 32-bit.
    EXPECT_EQ(((got[1].wParam & 0xFFFFFFFFu) << 32) | (got[1].lParam & 0xFFFFFFFFu), character);
}

TEST_F(LauncherEntryTest, AutolaunchPrefersTheGameClient)
{
    zarntest::ServedWindow client, launcher;
    ASSERT_TRUE(client.Start(CLIENT_WINDOW_CLASS, APPLICATION_TITLE));
    ASSERT_TRUE(launcher.Start(LAUNCHER_WINDOW_CLASS, LAUNCHER_WINDOW_TITLE));
    EXPECT_TRUE(ForwardAutolaunch(9, 10));
    client.Stop();
    launcher.Stop();
    EXPECT_EQ(client.Received().size(), 2u);
    EXPECT_TRUE(launcher.Received().empty());
}

TEST_F(LauncherEntryTest, NoForwardingWithoutBothIdsOrWithoutAWindow)
{
    EXPECT_FALSE(ForwardAutolaunch(5, 77)); // no window runs
    zarntest::ServedWindow launcher;
    ASSERT_TRUE(launcher.Start(LAUNCHER_WINDOW_CLASS, LAUNCHER_WINDOW_TITLE));
    EXPECT_FALSE(ForwardAutolaunch(5, 0));
    EXPECT_FALSE(ForwardAutolaunch(0, 77));
    launcher.Stop();
    EXPECT_TRUE(launcher.Received().empty());
}

TEST_F(LauncherEntryTest, AWindowThatDoesNotAnswerHasNotGotTheRequest)
{
    // Found, but hung: it listens and never answers. The second launcher must carry the request out
    // itself rather than end as if it had been handed over.
    WindowMessageListener hung;
    ASSERT_TRUE(hung.Listen(LAUNCHER_WINDOW_CLASS, LAUNCHER_WINDOW_TITLE));
    ASSERT_TRUE(FindTopLevelWindow(LAUNCHER_WINDOW_CLASS, LAUNCHER_WINDOW_TITLE));
    EXPECT_FALSE(ForwardAutolaunch(5, 77, 200));
}

TEST_F(LauncherEntryTest, ASecondInstanceRaisesTheFirstsWindow)
{
    auto first = std::make_unique<SingleInstanceGuard>();
    ASSERT_TRUE(first->TryAcquire(INSTANCE_MUTEX_NAME, APPLICATION_TITLE));

    SingleInstanceGuard noWindow;
    EXPECT_FALSE(noWindow.TryAcquire(INSTANCE_MUTEX_NAME, APPLICATION_TITLE));

    zarntest::ServedWindow window; // any class carrying the application title
    ASSERT_TRUE(window.Start("SomeClass", APPLICATION_TITLE));
    SingleInstanceGuard second;
    EXPECT_FALSE(second.TryAcquire(INSTANCE_MUTEX_NAME, APPLICATION_TITLE));
    window.Stop();
    std::vector<WindowMessage> got = window.Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, WINDOW_MESSAGE_RESTORE_AND_RAISE);

    first.reset(); // the first launcher has ended
    SingleInstanceGuard third;
    EXPECT_TRUE(third.TryAcquire(INSTANCE_MUTEX_NAME, APPLICATION_TITLE));
}

// Two real launchers on one configuration, with their runtime and settings folders of their own.
class TwoLaunchers : public LauncherEntryTest {
protected:
    void SetUp() override
    {
        zarntest::MakeDirs(tmp / "bin");
        zarntest::MakeDirs(tmp / "game");
        program = tmp / "bin/zarnpatch";
        std::filesystem::copy_file(ZARNPATCH_PROGRAM, program);
        // Beside the program, where the launcher reads it; no login, no server is ever asked.
        zarntest::WriteFile(tmp / "bin/zarnpatch.xml",
                            "<Config><Depots><Depot Name=\"Live\"><DisplayName>Live Realm</DisplayName>"
                            "<LocalDir>" + (tmp / "game") + "</LocalDir><RemoteUrl>http://127.0.0.1:1/</RemoteUrl>"
                            "</Depot></Depots><Settings><DefaultDepot>Live</DefaultDepot></Settings></Config>");
    }

    // Runs a launcher that is expected to end by itself; its exit code.
    std::optional<int> RunToEnd(std::vector<std::string> args, const std::string& output)
    {
        LauncherProcess launcher;
        if (!launcher.Start(program, std::move(args), tmp / output))
            return std::nullopt;
        std::optional<int> code = launcher.Wait(120000);
        EXPECT_TRUE(code.has_value()) << output << " did not end:\n" << launcher.Output();
        return code;
    }

    zarntest::ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").c_str()};
    zarntest::ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    zarntest::ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").c_str()};
    // The web engine's own sized deletes trip that one check (as in the window tests).
    zarntest::ScopedEnv asan{"ASAN_OPTIONS", "new_delete_type_mismatch=0"};
    std::string program;
};

TEST_F(TwoLaunchers, TheSecondRaisesTheFirstAndAnAutolaunchReachesIt)
{
    LauncherProcess first;
    ASSERT_TRUE(first.Start(program, {}, tmp / "first.log"));
    // Its window listens as the launcher (autolaunch) and under the application title (raise).
    ASSERT_TRUE(zarntest::WaitUntil(
        [&] {
            return !first.Running() || (FindTopLevelWindow(LAUNCHER_WINDOW_CLASS, LAUNCHER_WINDOW_TITLE) &&
                                        FindTopLevelWindow(nullptr, APPLICATION_TITLE));
        },
        120000));
    ASSERT_TRUE(first.Running()) << first.Output();

    EXPECT_EQ(RunToEnd({}, "second.log"), std::optional<int>(0));
    // The window answers only after it was raised, so the line is there once the second has ended.
    EXPECT_NE(first.Output().find("Raised at the request of a second launcher"), std::string::npos) << first.Output();

    // The high word of the character id has its top bit set in the low one, so a sign or a cut shows.
    const uint64_t character = (3ull << 32) + 0x80000007ull;
    EXPECT_EQ(RunToEnd({"-autolaunch", "5", std::to_string(character)}, "third.log"), std::optional<int>(0));
    // Logged when the character's message arrives: the realm came before it.
    EXPECT_NE(first.Output().find("Autolaunch request received: realm 5, character " + std::to_string(character)),
              std::string::npos)
        << first.Output();

    EXPECT_TRUE(first.Running());
}
