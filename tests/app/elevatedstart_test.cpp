// The real zarnpatch started as root on another user's behalf, with the environment pkexec leaves
// (or sudo, or a real user other than the effective one): the launcher refuses to start before it
// reads an option or makes anything, the patching process takes no option it does not know and
// clears the caller's environment before the TLS libraries start. A root session of its own runs
// everything as before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "quickmendui/app/launcher.h"
#include "quickmendui/app/launcherconstants.h"
#include "support/elevation.h"
#include "support/tempdir.h"
#include "support/testdata.h"

using namespace HLX;
using zarntest::Exists;
using zarntest::PkexecLikeEnvironment;

namespace {

const uid_t kPlayer = 65534;
const char kRefusal[] = "zarnpatch: the launcher does not run elevated; start it as the player";

// How the child is started: its arguments after the program, its whole environment, and the real
// user it runs with (root's effective user stays).
struct Start {
    std::vector<std::string> args;
    std::vector<std::string> env;
    uid_t realUser = 0;
};

// Runs program as Start says, in "/", its output in the file named; its exit code, or nothing when it
// did not end within timeoutMs (it and whatever it started are killed then).
std::optional<int> RunProgram(const std::string& program, const Start& start, const std::string& output,
                              int timeoutMs = 120000)
{
    std::vector<std::string> args = start.args;
    args.insert(args.begin(), program);
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = start.env;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || dup2(in, 0) < 0 || chdir("/") != 0)
            _exit(126);
        // One thread after fork: the raw call, so that only this child's ids change.
        if (start.realUser != 0 && syscall(SYS_setresuid, start.realUser, 0, 0) != 0)
            _exit(125);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0)
        return std::nullopt;
    int code = -1;
    if (WaitProcess(pid, timeoutMs, &code) == WAIT_ENDED)
        return code;
    kill(-pid, SIGKILL);
    WaitProcess(pid, -1, nullptr);
    return std::nullopt;
}

// Everything below dir (files, folders, links, sockets), as relative names.
std::set<std::string> EverythingUnder(const std::string& dir)
{
    std::set<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        found.insert(std::filesystem::relative(it->path(), dir).string());
    return found;
}

// The program and its configuration in a folder of the test's, an old install to clean, and a
// private folder that stands for every per-user and temporary folder the program could make
// something in.
class ElevatedStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "an elevated start is root's: the tests run as root";
        zarntest::MakeDirs(tmp / "bin");
        program = tmp / "bin/zarnpatch";
        std::filesystem::copy_file(ZARNPATCH_PROGRAM, program);
        zarntest::WriteFile(tmp / "bin/zarnpatch.xml", "<Config><Depots><Depot Name=\"Live\"><LocalDir>" +
                                                           (tmp / "game") + "</LocalDir></Depot></Depots></Config>");
        zarntest::MakeDirs(tmp / "game");
        zarntest::MakeDirs(old + "/bin");
        zarntest::WriteFile(old + "/bin/kept.dat", "kept");
        zarntest::MakeDirs(tmp / "plugins/platforms");
        zarntest::WriteFile(tmp / "plugins/platforms/libqx.so", "not a library");
        zarntest::MakeDirs(home);
        chmod(home.c_str(), 0700);
    }

    // What the program folder holds when the program made nothing in it.
    static std::set<std::string> ProgramFolderAsMade() { return {"zarnpatch", "zarnpatch.xml"}; }

    zarntest::RuntimeDir tmp; // the test's own runtime folder: the single-instance lock of a root session
    std::string program;
    std::string old = tmp / "old install";
    std::string home = tmp / "private";
};

} // namespace

TEST_F(ElevatedStart, TheLauncherRefusesAtOnceAndMakesNothing)
{
    const std::string plugins = tmp / "plugins";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* elevatedBy;
        uid_t realUser;
    } cases[] = {
        {"-clean of a folder with files", {"-clean", old}, "PKEXEC_UID=65534", 0},
        {"no argument", {}, "PKEXEC_UID=65534", 0},
        {"a depot", {"-depot", "Live"}, "PKEXEC_UID=65534", 0},
        {"the web engine's options",
         {"-platform", "offscreen", "--webEngineArgs", "--no-sandbox"},
         "PKEXEC_UID=65534",
         0},
        {"a plugin folder of the caller's", {"-platformpluginpath", plugins, "-platform", "x"}, "PKEXEC_UID=65534", 0},
        {"-clean through sudo", {"-clean", old}, "SUDO_UID=65534", 0},
        {"a real user other than the effective one", {"-clean", old, "-depot", "Live"}, nullptr, kPlayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Start start {c.args, PkexecLikeEnvironment(c.elevatedBy, home, home), c.realUser};
        const std::optional<int> code = RunProgram(program, start, tmp / "output.txt");
        const std::string output = zarntest::ReadFile(tmp / "output.txt");
        EXPECT_EQ(code, std::optional<int>(1)) << output;
        EXPECT_EQ(output, std::string(kRefusal) + "\n");
        // No lock, pipe folder, log, settings or cache appeared anywhere it could have gone.
        EXPECT_EQ(EverythingUnder(home), std::set<std::string>());
        EXPECT_EQ(EverythingUnder(tmp / "bin"), ProgramFolderAsMade());
        EXPECT_TRUE(Exists(old + "/bin/kept.dat"));
        EXPECT_TRUE(Exists(plugins + "/platforms/libqx.so"));
    }
}

// A root session of its own (no variable, one user) starts the launcher as before; it ends after its
// command line because the test holds the single-instance lock.
TEST_F(ElevatedStart, ARootSessionOfItsOwnRunsTheLauncherAsBefore)
{
    SingleInstanceGuard running;
    ASSERT_TRUE(running.TryAcquire(INSTANCE_MUTEX_NAME, APPLICATION_TITLE));
    const std::vector<std::vector<std::string>> commands = {
        {},
        {"-depot", "Live"},
        {"-platform", "offscreen", "--webEngineArgs", "--no-sandbox"},
        {"-platformpluginpath", tmp / "plugins", "-platform", "x"},
        {"-clean", old},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args.empty() ? "no argument" : args[0]);
        const Start start {args, PkexecLikeEnvironment(nullptr, home, tmp.path()), 0};
        const std::optional<int> code = RunProgram(program, start, tmp / "output.txt");
        const std::string output = zarntest::ReadFile(tmp / "output.txt");
        EXPECT_EQ(code, std::optional<int>(0)) << output;
        EXPECT_EQ(output.find(kRefusal), std::string::npos) << output;
    }
    // The old install is gone, as "-clean" always did.
    EXPECT_FALSE(Exists(old));
    EXPECT_NE(zarntest::ReadFile(tmp / "output.txt").find("done: the folder is removed"), std::string::npos);
}

TEST_F(ElevatedStart, ThePatchingProcessRefusesAnOptionItDoesNotKnow)
{
    const std::vector<std::string> args = {"-patch", "-pipe", home + "/zarnpatch", "-depot", "Live", "-bogus"};
    const Start start {args, PkexecLikeEnvironment("PKEXEC_UID=65534", home, home), 0};
    const std::optional<int> code = RunProgram(program, start, tmp / "output.txt");
    const std::string output = zarntest::ReadFile(tmp / "output.txt");
    EXPECT_EQ(code, std::optional<int>(1)) << output;
    EXPECT_EQ(output, "zarnpatch: unknown option \"-bogus\"\n");
    EXPECT_EQ(EverythingUnder(home), std::set<std::string>());
}

namespace {

// The patching process installed as a process of root's may run it: in folders root alone can change,
// its configuration beside it naming a depot there too. Files of the caller's that the TLS libraries
// would read or write when their variables point at them.
class ElevatedPatchEnvironment : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "a process of root's needs files only root can change: the tests run as root";
        zarntest::MakeDirs(install / "bin");
        zarntest::MakeDirs(install / "game");
        chmod((install / "bin").c_str(), 0755);
        chmod((install / "game").c_str(), 0755);
        program = install / "bin/zarnpatch";
        zarntest::WriteFile(program, zarntest::ReadFile(ZARNPATCH_PROGRAM));
        chmod(program.c_str(), 0755);
        zarntest::WriteFile(install / "bin/zarnpatch.xml",
                            "<Config><Depots><Depot Name=\"Live\"><LocalDir>" + (install / "game") +
                                "</LocalDir><RemoteUrl>http://127.0.0.1:1/</RemoteUrl></Depot></Depots></Config>");
        chmod((install / "bin/zarnpatch.xml").c_str(), 0644);
        zarntest::WriteFile(tmp / "openssl.cnf", "# the caller's: an engine named here would run as root\n");
        zarntest::WriteFile(tmp / "keys.log", "");
        zarntest::MakeDirs(tmp / "home");
    }

    // Which of the caller's files the patching process opened, read or wrote while it ran to its end
    // (its launcher is not there: it ends when it finds no pipe, after the depot's director has started).
    std::set<std::string> TouchedByPatchingProcess(const char* elevatedBy)
    {
        std::set<std::string> touched;
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(watch, 0);
        const std::vector<std::string> files = {"openssl.cnf", "keys.log"};
        std::vector<int> handles;
        for (const std::string& name : files)
            handles.push_back(inotify_add_watch(watch, (tmp / name).c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY));

        std::vector<std::string> env = PkexecLikeEnvironment(elevatedBy, tmp / "home", tmp / "home");
        env.push_back("OPENSSL_CONF=" + (tmp / "openssl.cnf"));
        env.push_back("SSLKEYLOGFILE=" + (tmp / "keys.log"));
        const Start start {{"-patch", "-pipe", tmp / "no launcher", "-depot", "Live"}, env, 0};
        EXPECT_TRUE(RunProgram(program, start, tmp / "output.txt").has_value());

        alignas(struct inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = read(watch, buffer, sizeof(buffer))) > 0) {
            for (ssize_t at = 0; at < got;) {
                const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
                for (size_t i = 0; i < files.size(); ++i) {
                    if (event->wd == handles[i])
                        touched.insert(files[i]);
                }
                at += ssize_t(sizeof(struct inotify_event) + event->len);
            }
        }
        close(watch);
        return touched;
    }

    zarntest::TempDir tmp;
    zarntest::RootOwnedTempDir install;
    std::string program;
};

} // namespace

TEST_F(ElevatedPatchEnvironment, TheCallersTlsSettingsAreNeverOpened)
{
    // The layout takes a root session of its own as far as libcurl's start, which reads both: the
    // elevated run below goes the same way, so what it does not open it has not been told of.
    EXPECT_EQ(TouchedByPatchingProcess(nullptr), (std::set<std::string> {"keys.log", "openssl.cnf"}))
        << zarntest::ReadFile(tmp / "output.txt");
    for (const char* elevatedBy : {"PKEXEC_UID=65534", "SUDO_UID=65534"}) {
        SCOPED_TRACE(elevatedBy);
        EXPECT_EQ(TouchedByPatchingProcess(elevatedBy), std::set<std::string>())
            << zarntest::ReadFile(tmp / "output.txt");
        EXPECT_EQ(zarntest::ReadFile(tmp / "keys.log"), "");
    }
}
