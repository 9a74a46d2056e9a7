// The whole road: the runner starts the real "zarnpatch -patch" on a depot served on loopback and
// relays what the patching process reports.
#include <gtest/gtest.h>

#include <dirent.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "curlhttpdownloader.h"
#include "depotconfig.h"
#include "patchingdirector.h"
#include "quickmendui/app/launcher.h"
#include "quickmendui/app/launcherconstants.h"
#include "platform/elevate.h"
#include "platform/pipe.h"
#include "platform/process.h"
#include "quickmendui/patching/patchcommandline.h"
#include "quickmendui/patching/patchrunner.h"
#include "quickmendui/patching/pipeprotocol.h"
#include "resultcodes.h"
#include "support/deepxml.h"
#include "support/depotfixture.h"
#include "support/elevation.h"
#include "support/patchserver.h"
#include "support/scopedenv.h"
#include "support/recordingcallbacks.h"
#include "support/tempdir.h"
#include "support/testdata.h"

using namespace HLX;
using zarntest::RecordingCallbacks;
using Tree = std::map<std::string, std::string>;
using zarntest::RootOwnedTempDir;

namespace {

using zarntest::Noise;

Tree VersionOne()
{
    return {{"zarn.exe", Noise(30000, 1)}, {"data/level.dat", Noise(20000, 2)}, {"readme.txt", "Version one.\n"}};
}

Tree VersionTwo()
{
    Tree v = VersionOne();
    v["zarn.exe"].replace(500, 11, "version two");
    v["data/added.dat"] = Noise(8000, 3);
    v["maps/north/area.dat"] = Noise(3000, 4);
    v["readme.txt"] = "Version two.\n";
    v.erase("data/level.dat");
    return v;
}

// Presses Cancel (through the runner) as soon as the download phase begins.
class CancelOnDownload : public RecordingCallbacks {
public:
    void SetPhase(int32_t phase) override
    {
        RecordingCallbacks::SetPhase(phase);
        if (phase == 2 && runner)
            runner->Cancel();
    }
    PatchRunner* runner = nullptr;
};

class PatchProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_RUNTIME_DIR", tmp.path().c_str(), 1);
        zarntest::WriteTree(tmp / "v1", VersionOne());
        zarntest::WriteTree(tmp / "v2", VersionTwo());
        zarntest::PatchServerOptions options;
        options.versions = {{"1", tmp / "v1", ""}, {"2", tmp / "v2", ""}};
        ASSERT_TRUE(server.Build(options, tmp / "server"));

        game = tmp / "depot/game"; // a folder of its own above it, for the depot layouts
        zarntest::WriteTree(game, VersionOne());
        zarntest::WriteFile(game + "/manifest.txt", server.Body("1/1.manifest"));

        // The program with its configuration beside it, as installed: in folders only root can change,
        // as a process of root's requires.
        zarntest::MakeDirs(install / "bin");
        chmod((install / "bin").c_str(), 0755);
        program = install / "bin/zarnpatch";
        zarntest::WriteFile(program, zarntest::ReadFile(ZARNPATCH_PROGRAM));
        chmod(program.c_str(), 0755);
        std::string xml = "<Config><Depots><Depot Name=\"Live\">"
                          "<LocalDir>" + game + "</LocalDir>"
                          "<ApplyDir>" + game + "\\New</ApplyDir>"
                          "<DownloadDir>" + game + "\\Download</DownloadDir>"
                          "<OldDir>" + game + "\\Old</OldDir>"
                          "<RemoteUrl>" + server.RemoteUrl() + "</RemoteUrl>"
                          "</Depot></Depots></Config>";
        zarntest::WriteFile(install / "bin/zarnpatch.xml", xml);
        chmod((install / "bin/zarnpatch.xml").c_str(), 0644);
    }

    void TearDown() override { SetElevationProgram(nullptr); }

    // The game's files without the working folders, the local manifest and the lock file.
    Tree GameFiles() const { return zarntest::GameFiles(game); }

    // One patch as the window starts it: a runner in patch mode for the named depot.
    void Patch(RecordingCallbacks& callbacks, const char* depot, bool cancelFirst = false,
               CancelOnDownload* canceller = nullptr)
    {
        PatchingDirector director(&callbacks);
        PatchRunner runner(&director);
        if (canceller)
            canceller->runner = &runner;
        runner.SetMode(PatchRunner::MODE_PATCH);
        runner.SetDepotName(depot);
        runner.SetProgramPath(program);
        if (cancelFirst)
            runner.Cancel();
        runner.start();
        ASSERT_TRUE(runner.wait(QDeadlineTimer(120000)));
    }

    zarntest::TempDir tmp;
    zarntest::RootOwnedTempDir install;
    zarntest::PatchServer server;
    std::string game;
    std::string program;
};

// What the patching process did when started directly, as the launcher starts it.
struct ChildRun {
    int exitCode = -1;
    bool reachedLauncher = false;
    RecordingCallbacks seen; // its messages, as the launcher relays them
    std::string errors;      // its standard error
};

// What else a start of the patching process takes: options after the usual ones, an environment of
// its own instead of ours, and the user whose launcher listens (0: ours).
struct ChildStart {
    std::vector<std::string> options;
    std::vector<std::string> environment;
    uid_t listener = 0;
};

// A launcher's listening socket in dir, made a private folder of user's: bound by us, listening as user,
// whose credentials the socket then carries. Its descriptor, or -1.
int ListenAs(uid_t user, const std::string& dir)
{
    zarntest::MakeDirs(dir);
    struct sockaddr_un address;
    if (chown(dir.c_str(), user, user) != 0 || chmod(dir.c_str(), 0700) != 0 ||
        !FillSocketAddress(PipeSocketPath(dir), &address))
        return -1;
    unlink(PipeSocketPath(dir).c_str());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, (struct sockaddr*)&address, sizeof(address)) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0)
        _exit(zarntest::BecomeUser(user) && listen(fd, 1) == 0 ? 0 : 1);
    int status = -1;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Starts program as the patching process of depot "Live" with "-pipe" pipeArg, in folder cwd, while
// the launcher listens in listenDir; beforeInput runs while the process waits for its credentials.
void RunChild(ChildRun& run, const std::string& program, const std::string& pipeArg, const std::string& cwd,
              const std::string& listenDir, const std::string& errorFile,
              const std::function<void(pid_t)>& beforeInput = {}, const ChildStart& start = {})
{
    PipeServer server;
    int listener = -1;
    if (start.listener == 0) {
        ASSERT_EQ(server.Create(listenDir), ERROR_SUCCESS);
    } else {
        listener = ListenAs(start.listener, listenDir);
        ASSERT_GE(listener, 0) << "no listener of user " << start.listener;
    }
    int input[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input), 0);
    const std::string redirect = "exec \"$0\" \"$@\" 2>\"" + errorFile + "\"";
    std::vector<const char*> argv;
    if (!start.environment.empty()) {
        argv = {"/usr/bin/env", "-i"};
        for (const std::string& variable : start.environment)
            argv.push_back(variable.c_str());
    }
    for (const char* arg : {"/bin/sh", "-c", redirect.c_str(), program.c_str(), "-patch", "-pipe", pipeArg.c_str(),
                            "-depot", "Live", PATCH_CREDENTIALS_OPTION})
        argv.push_back(arg);
    for (const std::string& option : start.options)
        argv.push_back(option.c_str());
    argv.push_back(nullptr);
    ProcessOptions process;
    process.argv = argv.data();
    process.workingDir = cwd.c_str();
    process.inputFd = input[1];
    pid_t pid = -1;
    const int err = StartProcess(process, &pid, nullptr);
    close(input[1]);
    if (err != 0) {
        close(input[0]);
        FAIL() << "cannot start " << program << ": " << err;
    }
    if (beforeInput)
        beforeInput(pid);
    const std::string block = BuildPatchCredentials(PatchOptions());
    EXPECT_EQ(write(input[0], block.data(), block.size()), ssize_t(block.size()));
    close(input[0]);

    // Its connection, unless it ends first; then everything it says until it goes.
    PipeConnection connection;
    bool ended = false;
    // Another user's listener takes whoever comes: only the child is started meanwhile.
    const auto accept = [&](int timeoutMs) {
        if (listener < 0) {
            ASSERT_EQ(server.Accept(pid, timeoutMs, connection), ERROR_SUCCESS);
            return;
        }
        struct pollfd waiting = {listener, POLLIN, 0};
        if (poll(&waiting, 1, timeoutMs) == 1) {
            PipeConnection accepted(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
            connection.Adopt(accepted);
        }
    };
    while (!connection.IsOpen() && !ended) {
        accept(100);
        ended = WaitProcess(pid, 0, &run.exitCode) == WAIT_ENDED;
    }
    if (!connection.IsOpen())
        accept(0);
    if (listener >= 0)
        close(listener);
    run.reachedLauncher = connection.IsOpen();
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    size_t received = 0;
    while (connection.IsOpen() && connection.Receive(buffer, sizeof(buffer), &received) == ERROR_SUCCESS)
        RelayPipeMessage(buffer, uint32_t(received), &run.seen);
    if (!ended) {
        EXPECT_EQ(WaitProcess(pid, 120000, &run.exitCode), WAIT_ENDED);
    }
    run.errors = zarntest::ReadFile(errorFile);
}

// The argument vectors of the running processes started from program.
std::vector<std::vector<std::string>> CommandLinesOf(const std::string& program)
{
    std::vector<std::vector<std::string>> found;
    DIR* proc = opendir("/proc");
    while (struct dirent* entry = proc ? readdir(proc) : nullptr) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        std::string bytes;
        FILE* f = fopen((std::string("/proc/") + entry->d_name + "/cmdline").c_str(), "rb");
        if (!f)
            continue;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        fclose(f);
        std::vector<std::string> args;
        for (size_t at = 0; at < bytes.size();) {
            size_t end = bytes.find('\0', at);
            end = end == std::string::npos ? bytes.size() : end;
            args.push_back(bytes.substr(at, end - at));
            at = end + 1;
        }
        if (!args.empty() && args[0] == program)
            found.push_back(args);
    }
    if (proc)
        closedir(proc);
    return found;
}

} // namespace

TEST_F(PatchProcessTest, UpdatesThroughTheChildThenFindsItCurrent)
{
    RecordingCallbacks first;
    Patch(first, "Live");
    EXPECT_EQ(first.Results(), std::vector<int32_t>{10});
    EXPECT_TRUE(first.Errors().empty());
    EXPECT_FALSE(first.Logs().empty());
    EXPECT_FALSE(first.Progress().empty());
    std::vector<int32_t> phases = first.Phases();
    EXPECT_TRUE(std::is_sorted(phases.begin(), phases.end()));
    EXPECT_NE(std::find(phases.begin(), phases.end(), 2), phases.end());
    EXPECT_NE(std::find(phases.begin(), phases.end(), 5), phases.end());
    EXPECT_EQ(GameFiles(), VersionTwo());
    EXPECT_EQ(first.Calls().back(), "PatchFinished");

    RecordingCallbacks second;
    Patch(second, "Live");
    EXPECT_EQ(second.Results(), std::vector<int32_t>{11});
    EXPECT_EQ(GameFiles(), VersionTwo());
}

TEST_F(PatchProcessTest, WhatTheChildMakesIsNeverWritableByOthersWhateverTheCallersUmask)
{
    RecordingCallbacks callbacks;
    const mode_t saved = umask(0);
    Patch(callbacks, "Live");
    umask(saved);
    ASSERT_EQ(callbacks.Results(), std::vector<int32_t>{10});
    ASSERT_EQ(GameFiles(), VersionTwo());
    // The new folders, the new files and the new local manifest.
    for (const char* name : {"maps", "maps/north", "maps/north/area.dat", "data/added.dat", "manifest.txt"}) {
        struct stat st;
        ASSERT_EQ(0, lstat((game + "/" + name).c_str(), &st)) << name;
        EXPECT_EQ(0u, st.st_mode & 022) << name << " is " << std::oct << (st.st_mode & 07777);
    }
}

TEST_F(PatchProcessTest, CancelThroughThePipeLeavesVersionOne)
{
    // The patch files hold their answers past the cancel (until the server stops), so the download
    // is still under way when the cancel arrives however quickly the rest goes.
    for (const std::string& name : server.PatchFiles("1", "2")) {
        zarntest::Route held;
        held.body = server.Body("2/" + name);
        ASSERT_FALSE(held.body.empty()) << name;
        held.stallAfter = static_cast<long>(held.body.size() / 2);
        server.SetRoute("2/" + name, held);
    }
    CancelOnDownload callbacks;
    Patch(callbacks, "Live", false, &callbacks);
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{104});
    EXPECT_EQ(GameFiles(), VersionOne());
}

TEST_F(PatchProcessTest, CancelBeforeTheChildConnectsStopsItAtItsFirstTransfer)
{
    RecordingCallbacks callbacks;
    Patch(callbacks, "Live", true);
    // The transfer under way when the cancel is read fails, with its step's code (the versions list, 103,
    // when it is read at once).
    ASSERT_EQ(callbacks.Results().size(), 1u);
    EXPECT_TRUE(HLX::IsFailureResult(callbacks.Results()[0])) << callbacks.Results()[0];
    EXPECT_EQ(GameFiles(), VersionOne());
}

TEST_F(PatchProcessTest, MissingDepotEndsTheChildWithAFailureInsteadOfAHang)
{
    RecordingCallbacks callbacks;
    Patch(callbacks, "NoSuchDepot");
    EXPECT_EQ(callbacks.Errors(), std::vector<std::string>{"0000006D"});
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{204});
    EXPECT_EQ(GameFiles(), VersionOne());
}

// The patching process reads the configuration beside it first. Nested beyond the limit, it is refused
// like a missing depot: the process ends with its plain failure (exit code 1), not with a crash, which
// the sanitizers would report under an exit code of their own.
TEST_F(PatchProcessTest, ConfigurationNestedBeyondTheLimitEndsTheChildWithoutACrash)
{
    const char* sanitizers = getenv("ASAN_OPTIONS");
    zarntest::ScopedEnv asan("ASAN_OPTIONS", (std::string(sanitizers ? sanitizers : "") + ":exitcode=86").c_str());
    for (const zarntest::DeepXml& c : zarntest::DeepXmlTexts()) {
        SCOPED_TRACE(c.what);
        zarntest::WriteFile(install / "bin/zarnpatch.xml", c.text);
        int status = system(("cd / && " + program + " -patch -pipe x -depot Live 2>/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
    EXPECT_EQ(GameFiles(), VersionOne());
}

TEST_F(PatchProcessTest, PreCheckSparesTheProcessWhenCurrent)
{
    RecordingCallbacks callbacks;
    Patch(callbacks, "Live");
    ASSERT_EQ(callbacks.Results(), std::vector<int32_t>{10});

    // Elevation would be needed, but the silent in-process check finds nothing to do.
    RecordingCallbacks check;
    PatchingDirector director(&check);
    DepotList depots;
    ASSERT_TRUE(depots.LoadFile((install / "bin/zarnpatch.xml").c_str()));
    depots[0].ApplyTo(director);
    PatchRunner runner(&director);
    runner.SetDepotName("Live");
    runner.SetNeedsElevation(true);
    runner.SetProgramPath(tmp / "no/such/program");
    runner.RunHere();
    EXPECT_EQ(check.Results(), std::vector<int32_t>{11});
    EXPECT_EQ(check.Calls(), std::vector<std::string>{"PatchFinished"});
    EXPECT_EQ(director.GetEnabledSteps(), PatchingDirector::ALL_STEPS);
    EXPECT_EQ(director.GetCallbacks(), &check);
}

TEST_F(PatchProcessTest, VersionListingRunsInProcess)
{
    RecordingCallbacks callbacks;
    PatchingDirector director(&callbacks);
    director.SetRemoteUrl(server.RemoteUrl().c_str());
    PatchRunner runner(&director);
    runner.SetMode(PatchRunner::MODE_LIST_VERSIONS);
    runner.SetProgramPath(tmp / "no/such/program");
    runner.RunHere();
    EXPECT_EQ(callbacks.ClearVersionsCalls(), 1);
    EXPECT_EQ(callbacks.Versions().size(), 2u);
    EXPECT_EQ(callbacks.NewVersionsCodes(), std::vector<int32_t>{10});
    EXPECT_TRUE(callbacks.Results().empty());
    struct stat st;
    EXPECT_NE(stat((tmp / "zarnpatch").c_str(), &st), 0); // no pipe was made
}

TEST_F(PatchProcessTest, ChildCommandLineFailures)
{
    // The patching process itself: exit code 1 without "-pipe" or "-depot", or without its pipe.
    struct Case {
        const char* what;
        std::string args;
        int exitCode;
    };
    const Case cases[] = {
        {"no pipe", " -patch -depot Live", 1},
        {"pipe last", " -patch -depot Live -pipe", 1},
        {"no depot", " -patch -pipe x", 1},
        {"no launcher listening", " -patch -pipe x -depot Live", 1},
        {"unknown depot", " -patch -pipe x -depot Other", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int status = system(("cd / && " + program + c.args + " 2>/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    }
    // "-patch" not first: the launcher, which gives way at once to the instance already running.
    HLX::SingleInstanceGuard running;
    ASSERT_TRUE(running.TryAcquire(HLX::INSTANCE_MUTEX_NAME, HLX::APPLICATION_TITLE));
    int status = system(("cd / && " + program + " -depot Live -patch 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(GameFiles(), VersionOne());
}

TEST_F(PatchProcessTest, TheAccountTokenAndCookieNeverShowOnTheChildsCommandLine)
{
    const std::string account = "secret-player-4711@example.com";
    const std::string token = "OK\n<authInfo><ticket>secret-login-token-4711</ticket></authInfo>";
    const std::string cookie = "patchsession=secret-cookie-0815";
    // The versions list is held back until the running process has been looked at.
    zarntest::Route held;
    held.body = server.Body("versions.txt");
    held.stallAfter = 0;
    server.SetRoute("versions.txt", held);

    RecordingCallbacks callbacks;
    PatchingDirector director(&callbacks);
    director.SetUsername(account.c_str());
    director.SetPassword(token.c_str());
    director.SetCookie(cookie.c_str());
    PatchRunner runner(&director);
    runner.SetMode(PatchRunner::MODE_PATCH);
    runner.SetDepotName("Live");
    runner.SetProgramPath(program);
    runner.start();

    QElapsedTimer waited;
    waited.start();
    while (server.Server().InFlight() == 0 && waited.elapsed() < 60000 && !runner.isFinished())
        QThread::msleep(5); // polling a condition, not a timing
    ASSERT_GT(server.Server().InFlight(), 0);
    std::vector<std::vector<std::string>> running = CommandLinesOf(program);
    server.Server().ReleaseStalls();
    ASSERT_TRUE(runner.wait(QDeadlineTimer(120000)));

    ASSERT_EQ(running.size(), 1u);
    ASSERT_GE(running[0].size(), 2u);
    EXPECT_EQ(running[0][1], "-patch");
    for (const std::string& arg : running[0]) {
        EXPECT_EQ(arg.find("secret-player"), std::string::npos) << arg;
        EXPECT_NE(arg, "-username");
        EXPECT_EQ(arg.find("secret-login-token"), std::string::npos) << arg;
        EXPECT_EQ(arg.find("secret-cookie"), std::string::npos) << arg;
    }
    // It authenticated all the same: every request carried the cookie and the login.
    std::vector<zarntest::RecordedRequest> requests = server.Server().Requests();
    ASSERT_FALSE(requests.empty());
    for (const zarntest::RecordedRequest& r : requests) {
        EXPECT_NE(r.Header("Cookie").find("patchsession=secret-cookie-0815"), std::string::npos) << r.path;
        const std::string basic = "Basic ";
        const std::string authorization = r.Header("Authorization");
        ASSERT_EQ(authorization.compare(0, basic.size(), basic), 0) << r.path << ": " << authorization;
        const QByteArray login = QByteArray::fromBase64(QByteArray::fromStdString(authorization.substr(basic.size())));
        EXPECT_TRUE(login.startsWith(QByteArray::fromStdString(account + ":"))) << r.path << ": " << login.toStdString();
    }
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{10});
    EXPECT_EQ(GameFiles(), VersionTwo());
}

// Layouts in which a user other than root could change what a patching process of root's relies on.
struct UntrustedLayout {
    const char* name;
    const char* path; // below the install folder
    unsigned mode;
    uid_t owner;
    const char* reason;
};

const UntrustedLayout kUntrustedLayouts[] = {
    {"the configuration is world-writable", "bin/zarnpatch.xml", 0646, 0, "bin/zarnpatch.xml is writable by others"},
    {"the program's folder is group-writable", "bin", 0775, 0, "bin is writable by its group"},
    {"the program belongs to another user", "bin/zarnpatch", 0755, 65534, "bin/zarnpatch belongs to user 65534"},
};

// Applies a layout for the life of the object.
class Arranged {
public:
    Arranged(const std::string& install, const UntrustedLayout& layout) : m_path(install + "/" + layout.path)
    {
        struct stat st;
        stat(m_path.c_str(), &st);
        m_mode = st.st_mode & 07777;
        chmod(m_path.c_str(), layout.mode);
        if (layout.owner) {
            EXPECT_EQ(chown(m_path.c_str(), layout.owner, layout.owner), 0);
        }
    }
    ~Arranged()
    {
        chown(m_path.c_str(), 0, 0);
        chmod(m_path.c_str(), m_mode);
    }

private:
    std::string m_path;
    unsigned m_mode = 0;
};

// A stand-in pkexec below dir that runs its command and leaves the file whose path it returns.
std::string UseRecordingPkexec(const zarntest::TempDir& dir)
{
    zarntest::MakeDirs(dir / "pkexec");
    const std::string asked = dir / "pkexec/asked";
    zarntest::WriteFile(dir / "pkexec/pkexec", "#!/bin/sh\ntouch \"" + asked + "\"\nexec \"$@\"\n");
    chmod((dir / "pkexec/pkexec").c_str(), 0755);
    SetElevationProgram((dir / "pkexec/pkexec").c_str());
    return asked;
}

// A full repair of depot "Live" that needs elevation, started by the launcher's runner with program.
void RunElevatedRepair(RecordingCallbacks& callbacks, const std::string& program)
{
    PatchingDirector director(&callbacks);
    director.SetFullRepair(true); // straight to the elevated start
    PatchRunner runner(&director);
    runner.SetMode(PatchRunner::MODE_PATCH);
    runner.SetDepotName("Live");
    runner.SetNeedsElevation(true);
    runner.SetProgramPath(program);
    runner.RunHere();
}

// The player is never asked for a password for a start that the patching process would refuse.
TEST_F(PatchProcessTest, NoElevationIsAskedForWhenAUserCouldChangeTheProgramOrItsConfiguration)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "files of root and of another user can only be made by root";
    const std::string asked = UseRecordingPkexec(tmp);
    for (const UntrustedLayout& layout : kUntrustedLayouts) {
        SCOPED_TRACE(layout.name);
        Arranged arranged(install.path(), layout);
        RecordingCallbacks callbacks;
        RunElevatedRepair(callbacks, program);
        EXPECT_NE(access(asked.c_str(), F_OK), 0) << "the player was asked for elevation";
        unlink(asked.c_str());
        EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{202});
        ASSERT_EQ(callbacks.Errors().size(), 1u);
        EXPECT_EQ(callbacks.Errors()[0], "Refusing to patch as root: " + install.path() + "/" + layout.reason +
                                             (layout.owner ? ", not to root" : ""));
        EXPECT_EQ(GameFiles(), VersionOne());
    }
}

// Run as root all the same (started some other way), the process refuses and says why.
TEST_F(PatchProcessTest, ProcessOfRootsRefusesWhatAUserCouldChange)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "files of root and of another user can only be made by root";
    for (const UntrustedLayout& layout : kUntrustedLayouts) {
        SCOPED_TRACE(layout.name);
        Arranged arranged(install.path(), layout);
        ChildRun run;
        RunChild(run, program, tmp / "zarnpatch", "/", tmp / "zarnpatch", tmp / "errors.txt");
        EXPECT_EQ(run.exitCode, 1);
        const std::string reason = "Refusing to patch as root: " + install.path() + "/" + layout.reason;
        EXPECT_EQ(run.errors.rfind("zarnpatch: " + reason, 0), 0u) << run.errors;
        // The launcher's box: a failed start, quoting the reason.
        ASSERT_EQ(run.seen.Errors().size(), 1u);
        EXPECT_EQ(run.seen.Errors()[0].rfind(reason, 0), 0u) << run.seen.Errors()[0];
        EXPECT_EQ(run.seen.Results(), std::vector<int32_t>{202});
        EXPECT_TRUE(run.seen.Logs().empty());
        EXPECT_EQ(GameFiles(), VersionOne());
    }
}

// Depot layouts in which a user other than root could steer where a patching process of root's writes
// or what it reads. The depot's local folder is depot/game below the test's folder, its New,
// Download and Old folders in it; root-only is a folder only root may enter.
struct UntrustedDepot {
    const char* name;
    std::function<void(const std::string& dir)> arrange;
    const char* refused; // the folder the refusal names, below the test's folder, and why
};

void PrintTo(const UntrustedDepot& depot, std::ostream* out)
{
    *out << depot.name;
}

// Leaves at name a link into the root-only folder, where what was at name now is.
void LinkIntoRootOnly(const std::string& dir, const std::string& name)
{
    zarntest::MakeDirs(dir + "/root-only");
    chmod((dir + "/root-only").c_str(), 0700);
    const std::string target = dir + "/root-only/" + name.substr(name.rfind('/') + 1);
    if (rename((dir + "/" + name).c_str(), target.c_str()) != 0)
        zarntest::MakeDirs(target);
    EXPECT_EQ(symlink(target.c_str(), (dir + "/" + name).c_str()), 0);
}

void Chown(const std::string& path)
{
    EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
}

void MakeFolder(const std::string& path, unsigned mode)
{
    zarntest::MakeDirs(path);
    chmod(path.c_str(), mode);
}

const UntrustedDepot kUntrustedDepots[] = {
    {"the local folder belongs to another user", [](const std::string& dir) { Chown(dir + "/depot/game"); },
     "depot/game belongs to user 65534, not to root"},
    {"a folder above the local folder belongs to another user", [](const std::string& dir) { Chown(dir + "/depot"); },
     "depot belongs to user 65534, not to root"},
    {"the local folder is group-writable", [](const std::string& dir) { chmod((dir + "/depot/game").c_str(), 0775); },
     "depot/game is writable by its group"},
    {"the download folder is group-writable",
     [](const std::string& dir) { MakeFolder(dir + "/depot/game/Download", 0775); },
     "depot/game/Download is writable by its group"},
    {"the old folder is writable by others", [](const std::string& dir) { MakeFolder(dir + "/depot/game/Old", 0757); },
     "depot/game/Old is writable by others"},
    {"the local folder is a link into a root-only folder",
     [](const std::string& dir) { LinkIntoRootOnly(dir, "depot/game"); }, "depot/game is a symbolic link"},
    {"the download folder is a link into a root-only folder",
     [](const std::string& dir) { LinkIntoRootOnly(dir, "depot/game/Download"); },
     "depot/game/Download is a symbolic link"},
    {"the apply folder is a link into a root-only folder",
     [](const std::string& dir) { LinkIntoRootOnly(dir, "depot/game/New"); }, "depot/game/New is a symbolic link"},
};

// Everything below dir, links not followed: folders and links by name, files with their bytes.
std::map<std::string, std::string> Everything(const std::string& dir)
{
    std::map<std::string, std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = std::filesystem::relative(it->path(), dir).generic_string();
        if (it->is_symlink())
            found[name] = "link";
        else if (it->is_directory())
            found[name] = "folder";
        else
            found[name] = zarntest::ReadFile(it->path().string());
    }
    return found;
}

// The same with each file's bytes as their size and hash: a difference stays readable.
std::map<std::string, std::string> Fingerprints(std::map<std::string, std::string> found)
{
    for (auto& entry : found)
        if (entry.second != "folder" && entry.second != "link")
            entry.second = std::to_string(entry.second.size()) + " bytes, hash " +
                           std::to_string(std::hash<std::string>()(entry.second));
    return found;
}

class UntrustedDepotTest : public PatchProcessTest, public ::testing::WithParamInterface<UntrustedDepot> {
protected:
    void SetUp() override
    {
        PatchProcessTest::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "files of root and of another user can only be made by root";
        GetParam().arrange(tmp.path());
        depotBefore = Everything(tmp / "depot");
        rootOnlyBefore = Everything(tmp / "root-only");
        reason = "Refusing to patch as root: " + tmp / GetParam().refused;
    }

    // Nothing was made, moved or written in the depot or where its links lead.
    void ExpectUntouched()
    {
        EXPECT_EQ(Everything(tmp / "depot"), depotBefore);
        EXPECT_EQ(Everything(tmp / "root-only"), rootOnlyBefore);
    }

    std::map<std::string, std::string> depotBefore;
    std::map<std::string, std::string> rootOnlyBefore;
    std::string reason;
};

// The process of root's refuses by name before it makes, reads or moves anything in the depot.
TEST_P(UntrustedDepotTest, ProcessOfRootsRefusesTheDepot)
{
    ChildRun run;
    RunChild(run, program, tmp / "zarnpatch", "/", tmp / "zarnpatch", tmp / "errors.txt");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors.rfind("zarnpatch: " + reason + "\n", 0), 0u) << run.errors;
    EXPECT_EQ(run.seen.Errors(), std::vector<std::string>{reason});
    EXPECT_EQ(run.seen.Results(), std::vector<int32_t>{202});
    EXPECT_TRUE(run.seen.Logs().empty());
    ExpectUntouched();
}

// The launcher refuses the same before it asks for elevation: no password prompt.
TEST_P(UntrustedDepotTest, NoElevationIsAskedForTheDepot)
{
    const std::string asked = UseRecordingPkexec(tmp);
    RecordingCallbacks callbacks;
    RunElevatedRepair(callbacks, program);
    EXPECT_NE(access(asked.c_str(), F_OK), 0) << "the player was asked for elevation";
    EXPECT_EQ(callbacks.Errors(), std::vector<std::string>{reason});
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{202});
    ExpectUntouched();
}

INSTANTIATE_TEST_SUITE_P(Layouts, UntrustedDepotTest, ::testing::ValuesIn(kUntrustedDepots));

// Two updates of one game at once from a slow server: the second patching process ends at once with
// a result of its own and touches nothing, the first completes, and the game is one version byte for
// byte.
TEST_F(PatchProcessTest, ASecondRunOnTheDepotEndsAtOnceAndChangesNothing)
{
    // The first run's transfers stop at a gate before their first byte, so nothing of it moves while
    // the second runs.
    auto gate = std::make_shared<zarntest::RouteGate>();
    const std::vector<std::string> patchFiles = server.PatchFiles("1", "2");
    ASSERT_FALSE(patchFiles.empty());
    for (const std::string& name : patchFiles) {
        zarntest::Route held;
        held.body = server.Body("2/" + name);
        held.stallAfter = 0;
        held.gate = gate;
        server.SetRoute("2/" + name, held);
    }
    const int transfers = std::min(int(patchFiles.size()), int(CurlHttpDownloader::MAX_CONCURRENT_TRANSFERS));

    RecordingCallbacks first;
    PatchingDirector director(&first);
    PatchRunner runner(&director);
    runner.SetMode(PatchRunner::MODE_PATCH);
    runner.SetDepotName("Live");
    runner.SetProgramPath(program);
    QObject::connect(&runner, &QThread::finished, &runner, [&] { gate->CallOff(); }, Qt::DirectConnection);
    runner.start();
    const bool held = gate->WaitForArrivals(transfers);
    std::map<std::string, std::string> before, after;
    size_t requestsBefore = 0, requestsAfter = 0;
    ChildRun second;
    if (held) {
        before = Fingerprints(Everything(tmp / "depot"));
        requestsBefore = server.Server().Requests().size();
        // A full repair, which would otherwise rewrite every file of the game.
        RunChild(second, program, tmp / "second", "/", tmp / "second", tmp / "errors.txt", {}, ChildStart{{"-fullrepair"}, {}, 0});
        after = Fingerprints(Everything(tmp / "depot"));
        requestsAfter = server.Server().Requests().size();
    }
    gate->Open();
    ASSERT_TRUE(runner.wait(QDeadlineTimer(120000)));
    ASSERT_TRUE(held) << "the first run ended before its download";

    EXPECT_EQ(second.seen.Results(), std::vector<int32_t>{205});
    EXPECT_EQ(second.seen.Errors(),
              std::vector<std::string>{"The lock file " + game + "/manifest.txt.lock is held by another process"});
    EXPECT_TRUE(second.seen.Logs().empty());
    EXPECT_EQ(after, before) << "the second run changed the game folder";
    EXPECT_EQ(requestsAfter, requestsBefore) << "the second run downloaded";

    EXPECT_EQ(first.Results(), std::vector<int32_t>{10});
    EXPECT_EQ(GameFiles(), VersionTwo());
    EXPECT_EQ(zarntest::ReadFile(game + "/manifest.txt"), server.Body("2/2.manifest"));
}

// Whatever stands in the lock file's place and cannot serve as it fails the run by name, before the
// run makes, fetches or moves anything.
TEST_F(PatchProcessTest, ALockFileThatCannotServeFailsTheRunByName)
{
    const std::string lock = game + "/manifest.txt.lock";
    const std::string elsewhere = tmp / "elsewhere.txt";
    const struct {
        const char* what;
        std::function<void()> arrange;
        const char* why;
        bool rootOnly;
    } cases[] = {
        {"a link to a file elsewhere",
         [&] {
             zarntest::WriteFile(elsewhere, "not the game's");
             ASSERT_EQ(symlink(elsewhere.c_str(), lock.c_str()), 0);
         },
         " is a symbolic link", false},
        {"a folder", [&] { zarntest::MakeDirs(lock); }, " is not a regular file", false},
        {"another user's file, run as root",
         [&] {
             zarntest::WriteFile(lock, "");
             ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
         },
         " belongs to user 65534, not to root", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.rootOnly && geteuid() != 0) {
            printf("skipped '%s': files of another user can only be made by root\n", c.what);
            continue;
        }
        c.arrange();
        const std::map<std::string, std::string> before = Fingerprints(Everything(tmp / "depot"));
        ChildRun run;
        RunChild(run, program, tmp / "zarnpatch", "/", tmp / "zarnpatch", tmp / "errors.txt");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.seen.Errors(), std::vector<std::string>{"The lock file " + lock + c.why});
        EXPECT_EQ(run.seen.Results(), std::vector<int32_t>{100});
        EXPECT_TRUE(run.seen.Logs().empty());
        EXPECT_EQ(Fingerprints(Everything(tmp / "depot")), before);
        EXPECT_EQ(server.Server().Requests().size(), 0u);
        std::error_code ec;
        std::filesystem::remove_all(lock, ec);
    }
    EXPECT_EQ(zarntest::ReadFile(elsewhere), "not the game's");
    EXPECT_EQ(GameFiles(), VersionOne());
}

// The launcher names its pipe folder; the process goes nowhere else, and only to its user's private one.
TEST_F(PatchProcessTest, ProcessRefusesANamedPipeFolderThatIsNotItsUsersPrivateOne)
{
    const std::string launcher = tmp / "zarnpatch"; // where the launcher listens ($XDG_RUNTIME_DIR)
    zarntest::MakeDirs(tmp / "open");
    chmod((tmp / "open").c_str(), 0750);
    zarntest::MakeDirs(tmp / "link-target");
    ASSERT_EQ(symlink((tmp / "link-target").c_str(), (tmp / "link").c_str()), 0);
    std::vector<std::pair<const char*, std::string>> named = {
        {"group may enter", tmp / "open"},
        {"a link", tmp / "link"},
    };
    if (geteuid() == 0) {
        zarntest::MakeDirs(tmp / "other");
        chmod((tmp / "other").c_str(), 0700);
        ASSERT_EQ(chown((tmp / "other").c_str(), 65534, 65534), 0);
        named.push_back({"another user's folder", tmp / "other"});
    }
    for (const auto& [what, folder] : named) {
        SCOPED_TRACE(what);
        ChildRun run;
        RunChild(run, program, folder, "/", launcher, tmp / "errors.txt");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(run.reachedLauncher);
        EXPECT_EQ(GameFiles(), VersionOne());
    }
}

// When the program's folder cannot be made the current one, nothing relative may be read elsewhere.
TEST_F(PatchProcessTest, FailedChangeToTheProgramsFolderEndsTheProcess)
{
    // A copy whose folder is gone by the time it looks for it; a configuration where it was started.
    const std::string gone = install / "gone";
    zarntest::MakeDirs(gone);
    const std::string copy = gone + "/zarnpatch";
    zarntest::WriteFile(copy, zarntest::ReadFile(program));
    chmod(copy.c_str(), 0755);
    zarntest::MakeDirs(tmp / "elsewhere");
    zarntest::WriteFile(tmp / "elsewhere/zarnpatch.xml", zarntest::ReadFile(install / "bin/zarnpatch.xml"));

    ChildRun run;
    RunChild(run, copy, tmp / "zarnpatch", tmp / "elsewhere", tmp / "zarnpatch", tmp / "errors.txt", [&](pid_t pid) {
        // It waits for its credentials: remove its folder once it runs as the copy.
        EXPECT_TRUE(zarntest::WaitUntil([&] {
            char target[4096];
            const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof(target));
            return n > 0 && std::string(target, size_t(n)) == copy;
        }));
        unlink(copy.c_str());
        rmdir(gone.c_str());
    });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("zarnpatch: Cannot change to the program's folder " + gone), std::string::npos)
        << run.errors;
    ASSERT_EQ(run.seen.Errors().size(), 1u);
    EXPECT_EQ(run.seen.Errors()[0].rfind("Cannot change to the program's folder", 0), 0u) << run.seen.Errors()[0];
    EXPECT_EQ(run.seen.Results(), std::vector<int32_t>{202});
    EXPECT_EQ(GameFiles(), VersionOne());
}

// The shipped layout: the depot's local folder is the program's own (".\"), so the program, renewer
// and the configuration lie beside the game. A server whose next version names "zarnpatch" (a
// script) is refused by name, and the program's folder keeps every byte: run as a root session of its
// own and as pkexec starts it for another user, through an update and through "-fullrepair".
TEST_F(PatchProcessTest, ServerNamingTheProgramIsRefusedInTheShippedLayout)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a process of root's needs files only root can change, and a listener of another user";
    Tree hostileTwo = VersionTwo();
    hostileTwo["zarnpatch"] = "#!/bin/sh\nid\n";
    zarntest::WriteTree(tmp / "v2-hostile", hostileTwo);
    zarntest::PatchServerOptions options;
    options.versions = {{"1", tmp / "v1", ""}, {"2", tmp / "v2-hostile", ""}};
    zarntest::PatchServer hostile;
    ASSERT_TRUE(hostile.Build(options, tmp / "hostile"));

    const std::string folder = install / "bin";
    zarntest::WriteTree(folder, VersionOne());
    zarntest::WriteFile(folder + "/renewer", Noise(3000, 9));
    zarntest::WriteFile(folder + "/manifest.txt", hostile.Body("1/1.manifest"));
    zarntest::WriteFile(folder + "/zarnpatch.xml", "<Config><Depots><Depot Name=\"Live\">"
                                                   "<LocalDir>.\\</LocalDir>"
                                                   "<ApplyDir>.\\New</ApplyDir>"
                                                   "<DownloadDir>.\\Download</DownloadDir>"
                                                   "<OldDir>.\\Old</OldDir>"
                                                   "<RemoteUrl>" + hostile.RemoteUrl() + "</RemoteUrl>"
                                                   "<Executable>.\\zarn.exe</Executable>"
                                                   "<ManifestName>manifest.txt</ManifestName>"
                                                   "</Depot></Depots></Config>");
    const Tree before = zarntest::ReadTree(folder);
    ASSERT_EQ(before.at("zarnpatch"), zarntest::ReadFile(ZARNPATCH_PROGRAM));

    const uid_t player = 65534;
    const struct {
        const char* what;
        bool pkexec;
        const char* option;
    } cases[] = {
        {"a root session, update", false, nullptr},
        {"a root session, -fullrepair", false, "-fullrepair"},
        {"pkexec for another user, update", true, nullptr},
        {"pkexec for another user, -fullrepair", true, "-fullrepair"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the install as made.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove_all(entry.path());
        zarntest::WriteTree(folder, before);
        chmod(program.c_str(), 0755);
        ChildStart start;
        if (c.option)
            start.options.push_back(c.option);
        if (c.pkexec) {
            start.environment = zarntest::PkexecLikeEnvironment(("PKEXEC_UID=" + std::to_string(player)).c_str(),
                                                                tmp / "home", tmp / "home");
            start.listener = player;
        }
        const std::string pipe = tmp / (c.pkexec ? "player-pipe" : "zarnpatch");
        ChildRun run;
        RunChild(run, program, pipe, "/", pipe, tmp / "errors.txt", {}, start);
        EXPECT_TRUE(run.reachedLauncher) << run.errors;
        EXPECT_EQ(run.seen.Results(), std::vector<int32_t>{107}) << run.errors;
        const std::vector<std::string> errors = run.seen.Errors();
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                [](const std::string& e) { return e.find("'zarnpatch'") != std::string::npos; }))
            << testing::PrintToString(errors);
        // The depot's lock file is the one thing a run leaves, and it stays between runs.
        Tree after = zarntest::ReadTree(folder);
        EXPECT_EQ(after.erase("manifest.txt.lock"), 1u);
        EXPECT_TRUE(after == before) << "the program's folder changed";
    }
}
