// A patch killed at any point (recovery, download, check, apply, move) is finished by the next run:
// the game folder ends as the new version, every file byte for byte, and nothing is lost.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "depotconfig.h"
#include "support/depotfixture.h"
#include "manifest.h"
#include "patchingdirector.h"
#include "support/patchserver.h"
#include "support/recordingcallbacks.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"

using Tree = std::map<std::string, std::string>;
using zarntest::ElfProgram;
using zarntest::Modes;
using zarntest::NewFileBits;
using zarntest::Noise;

extern char** environ;

namespace {

Tree VersionOne()
{
    Tree t;
    for (int i = 0; i < 8; ++i)
        t["data/pack" + std::to_string(i) + ".dat"] = Noise(24000 + 1000 * i, 10 + i);
    t["zarn.exe"] = Noise(50000, 1);
    t["bin/helper.sh"] = "#!/bin/sh\necho one\n";
    t["data/old-only.dat"] = Noise(7000, 2);
    return t;
}

// What an installation of version one sets; the rest keep the umask's 0644.
const Modes kInstalledModes = {{"zarn.exe", 0755}, {"bin/helper.sh", 0755}, {"data/pack0.dat", 0640}};

Tree VersionTwo()
{
    Tree t = VersionOne();
    for (int i = 0; i < 8; i += 2)
        t["data/pack" + std::to_string(i) + ".dat"].replace(5000, 12, "changed in 2");
    t["zarn.exe"] += "more code";
    t["bin/helper.sh"] = "#!/bin/sh\necho two\n";
    t.erase("data/old-only.dat");
    t["data/maps/new.map"] = Noise(15000, 3);
    t["bin/tool"] = ElfProgram(5000, 4);
    t["bin/run.sh"] = "#!/bin/sh\nexec ./zarn.exe\n";
    return t;
}

enum class KillAt { Phase, Progress, Move, BeforeRename, AfterRename };

struct KillPoint {
    const char* name;
    KillAt at;
    int count;          // the phase, or how many progress reports, moved files or renames first
    bool withManifest;  // false: the files of version one without a local manifest
};

void PrintTo(const KillPoint& k, std::ostream* os)
{
    *os << k.name;
}

// Called around every rename the engine makes (the link step wraps renameat2); set in the killed
// child only.
std::function<void(bool done)> g_renameWatcher;

// Taken by a killed run as it starts, while the test holds it on another thread: a run that
// inherited this program's locks (the loopback server's starting threads hold the allocator's) would
// wait for ever.
std::mutex g_startLock;

} // namespace

extern "C" int __real_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags);

extern "C" int __wrap_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    if (g_renameWatcher)
        g_renameWatcher(false);
    int result = __real_renameat2(fromDir, from, toDir, to, flags);
    if (result == 0 && g_renameWatcher)
        g_renameWatcher(true);
    return result;
}

namespace {

// Kills its own process at the chosen point, as a power cut or a killed task would. Every log and
// error line and phase goes straight to logFile, so that a run that ends otherwise can be told.
class KillingCallbacks : public zarntest::RecordingCallbacks {
public:
    KillingCallbacks(const KillPoint& point, const std::string& logFile) : m_point(point)
    {
        std::lock_guard<std::mutex> starting(g_startLock);
        m_log = fopen(logFile.c_str(), "w");
        if (m_log)
            setvbuf(m_log, nullptr, _IONBF, 0);
        if (m_point.at == KillAt::BeforeRename || m_point.at == KillAt::AfterRename)
            g_renameWatcher = [this](bool done) { Renaming(done); };
    }
    ~KillingCallbacks() override
    {
        g_renameWatcher = nullptr;
        if (m_log)
            fclose(m_log);
    }
    void SetPhase(int32_t phase) override
    {
        Note("phase " + std::to_string(phase));
        if (m_point.at == KillAt::Phase && phase == m_point.count)
            raise(SIGKILL);
        m_moving = phase == 5;
    }
    // Only the moves' renames count: the n-th one is stopped just before or just after the system
    // call, between the journal line and the rename or right after both.
    void Renaming(bool done)
    {
        if (!m_moving)
            return;
        if (!done && m_point.at == KillAt::BeforeRename && ++m_seen >= m_point.count)
            raise(SIGKILL);
        if (done && m_point.at == KillAt::AfterRename && ++m_seen >= m_point.count)
            raise(SIGKILL);
    }
    void SetProgress(HLX::ProgressInfo&) override
    {
        if (m_point.at == KillAt::Progress && ++m_seen >= m_point.count)
            raise(SIGKILL);
    }
    void AddLog(const char* text) override
    {
        Note(text);
        if (m_point.at == KillAt::Move && strncmp(text, "\tSuccessfully moved", 19) == 0 && ++m_seen >= m_point.count)
            raise(SIGKILL);
    }
    void AddError(const char* text) override { Note(std::string("error: ") + text); }
    void PatchFinished(int32_t code) override { Note("finished with " + std::to_string(code)); }

private:
    void Note(const std::string& line)
    {
        if (m_log)
            fputs((line + "\n").c_str(), m_log);
    }

    FILE* m_log = nullptr;
    KillPoint m_point;
    int m_seen = 0;
    bool m_moving = false;
};

// Keeps the game's files as the next run finds them once it has settled what the killed run left,
// just before it verifies them.
class SettledCallbacks : public zarntest::RecordingCallbacks {
public:
    explicit SettledCallbacks(const std::string& local) : m_local(local) {}
    void AddLog(const char* text) override
    {
        zarntest::RecordingCallbacks::AddLog(text);
        if (!m_taken && strcmp(text, "Verifying existing local files") == 0) {
            m_settled = zarntest::GameFiles(m_local);
            m_taken = true;
        }
    }
    std::string m_local;
    Tree m_settled;
    bool m_taken = false;
};

// The environment variables that make this program the killed run of a kill point.
const char kRunVariable[] = "ZARN_KILLED_RUN";
const char kLocalVariable[] = "ZARN_KILLED_RUN_LOCAL";
const char kUrlVariable[] = "ZARN_KILLED_RUN_URL";
const char kLogVariable[] = "ZARN_KILLED_RUN_LOG";

// Starts the killed run as a program of its own: this test's program run afresh. A fork would copy
// this process with the locks its other threads held at that moment (a starting thread of the
// loopback server holds the sanitizer's allocator's), and the first thread the run starts (the
// recovery's hashing) would wait for ever. The child's pid, or -1.
pid_t StartKilledRun(const KillPoint& point, const std::string& local, const std::string& url,
                     const std::string& log)
{
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return -1;
    self[length] = '\0';
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // Sharding could leave the run without its test.
        if (strncmp(*e, "GTEST_", 6) != 0 && strncmp(*e, "ZARN_KILLED_RUN", 15) != 0)
            env.push_back(*e);
    }
    env.push_back(std::string(kRunVariable) + "=" + point.name);
    env.push_back(std::string(kLocalVariable) + "=" + local);
    env.push_back(std::string(kUrlVariable) + "=" + url);
    env.push_back(std::string(kLogVariable) + "=" + log);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {self, filter.data(), nullptr};

    // The test framework's own lines on standard output would read as this test's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int error = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Waits until the child ends and reaps it; false (the child killed and reaped) when it has not
// ended within two minutes, many times what a run takes on a loaded machine and well within the
// test driver's own limit, so that the log is still printed.
bool AwaitExit(pid_t child, int* status)
{
    int fd = int(syscall(SYS_pidfd_open, child, 0));
    bool ended = true;
    if (fd >= 0) {
        pollfd ready = {fd, POLLIN, 0};
        int n;
        do
            n = poll(&ready, 1, 120000);
        while (n < 0 && errno == EINTR);
        ended = n > 0;
        close(fd);
    }
    if (!ended)
        kill(child, SIGKILL);
    pid_t reaped;
    do
        reaped = waitpid(child, status, 0);
    while (reaped < 0 && errno == EINTR);
    return ended && reaped == child;
}

// Holds a lock on a thread of its own for the life of the object.
class LockHolder {
public:
    explicit LockHolder(std::mutex& held) : m_held(held)
    {
        m_thread = std::thread([this] {
            std::lock_guard<std::mutex> holding(m_held);
            std::unique_lock<std::mutex> lock(m_mutex);
            m_holding = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_release; });
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_holding; });
    }
    ~LockHolder()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_release = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

private:
    std::mutex& m_held;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_release = false;
    std::thread m_thread;
};

class DirectorInterrupt : public ::testing::TestWithParam<KillPoint> {
protected:
    void SetUp() override
    {
        zarntest::WriteTree(m_tmp / "v1", VersionOne());
        zarntest::WriteTree(m_tmp / "v2", VersionTwo());
        zarntest::PatchServerOptions options;
        options.versions = {{"1", m_tmp / "v1", ""}, {"2", m_tmp / "v2", ""}};
        ASSERT_TRUE(m_server.Build(options, m_tmp.path()));
        // Slow parts, so that a transfer is under way when progress is reported.
        for (const std::string& name : m_server.PatchFiles("1", "2")) {
            zarntest::Route slow;
            slow.body = m_server.Body("2/" + name);
            slow.chunkSize = 4096;
            slow.chunkDelayMs = 2;
            m_server.SetRoute("2/" + name, slow);
        }
        m_local = m_tmp / "game";
        m_depot = zarntest::GameDepot(m_local, m_server.RemoteUrl());
    }

    void Configure(HLX::PatchingDirector& director) { zarntest::ConfigureDirector(m_depot, director); }

    Tree GameFiles() const { return zarntest::GameFiles(m_local); }

    zarntest::TempDir m_tmp;
    // A killed run leaves its temporary download behind: in the test's folder, not the machine's.
    zarntest::ScopedEnv m_tmpdir{"TMPDIR", m_tmp.path().c_str()};
    zarntest::PatchServer m_server;
    std::string m_local;
    HLX::DepotConfig m_depot;
};

TEST_P(DirectorInterrupt, NextRunEndsAtTheNewVersion)
{
    const KillPoint& point = GetParam();
    zarntest::WriteTree(m_local, VersionOne());
    zarntest::SetModes(m_local, kInstalledModes);
    if (point.withManifest)
        zarntest::WriteFile(m_local + "/manifest.txt", m_server.Body("1/1.manifest"));

    const std::string childLog = m_tmp / "killed-run.log";
    int status = 0;
    {
        // The killed run owes nothing to this program's threads: one of them holds the lock the run
        // takes as it starts, all the while.
        LockHolder holder(g_startLock);
        pid_t child = StartKilledRun(point, m_local, m_server.RemoteUrl(), childLog);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(AwaitExit(child, &status)) << "the killed run never ended; its log:\n"
                                               << zarntest::ReadFile(childLog);
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child was not killed at " << point.name << " (status " << status << "); its log:\n"
        << zarntest::ReadFile(childLog);

    // Whatever the killed run left, the files present are never a mix the next run trusts blindly.
    SettledCallbacks callbacks(m_local);
    HLX::PatchingDirector director(&callbacks);
    Configure(director);
    bool ran = director.Run();
    // A move cut short anywhere is rolled back whole before anything is judged from the files.
    ASSERT_TRUE(callbacks.m_taken) << "the killed run's log:\n" << zarntest::ReadFile(childLog);
    std::string errors;
    for (const std::string& e : callbacks.Errors())
        errors += e + "\n";
    // Both runs' own words, for any check that fails below.
    SCOPED_TRACE("the killed run's log:\n" + zarntest::ReadFile(childLog) + "the next run's errors:\n" + errors);
    EXPECT_TRUE(callbacks.m_settled == VersionOne()) << "version one was not back in place after " << point.name;
    EXPECT_TRUE(ran) << errors;
    EXPECT_TRUE(director.GetResultCode() == 10 || director.GetResultCode() == 11)
        << director.GetResultCode() << "\n" << errors;

    EXPECT_TRUE(GameFiles() == VersionTwo()) << "the game folder is not version 2 after " << point.name;
    // Programs stay or arrive executable, and a changed data file keeps its bits.
    const Modes modes = zarntest::GameModes(m_local);
    const Modes expected = {{"zarn.exe", 0755},
                            {"bin/helper.sh", 0755},
                            {"bin/tool", NewFileBits(0755)},
                            {"bin/run.sh", NewFileBits(0755)},
                            {"data/pack0.dat", 0640},
                            {"data/maps/new.map", NewFileBits(0644)}};
    for (const auto& [name, mode] : expected)
        EXPECT_EQ(mode, modes.count(name) ? modes.at(name) : 0u) << std::oct << name;
    HLX::Manifest manifest;
    ASSERT_TRUE(manifest.LoadFromFile((m_local + "/manifest.txt").c_str()));
    EXPECT_STREQ("2", manifest.GetVersion());
    HLX::Manifest served;
    zarntest::WriteFile(m_tmp / "served.manifest", m_server.Body("2/2.manifest"));
    ASSERT_TRUE(served.LoadFromFile((m_tmp / "served.manifest").c_str()));
    served.SetRootDir(m_local.c_str());
    for (auto it = served.GetEntries().begin(); it != served.GetEntries().end(); ++it) {
        HLX::ManifestEntry found = it->value;
        ASSERT_TRUE(HLX::Manifest::HashFile(found, m_local.c_str(), false, nullptr)) << it->key.c_str();
        EXPECT_TRUE(found == it->value) << it->key.c_str() << " differs from the version 2 manifest";
    }
}

const KillPoint kKillPoints[] = {
    {"RecoveryScan", KillAt::Phase, 1, false},
    {"DownloadStart", KillAt::Phase, 2, true},
    {"CheckStart", KillAt::Phase, 3, true},
    {"ApplyStart", KillAt::Phase, 4, true},
    {"MoveStart", KillAt::Phase, 5, true},
    {"FirstProgress", KillAt::Progress, 1, true},
    {"ThirdProgress", KillAt::Progress, 3, true},
    {"TenthProgress", KillAt::Progress, 10, true},
    {"TwentiethProgress", KillAt::Progress, 20, true},
    {"FirstMove", KillAt::Move, 1, true},
    {"FourthMove", KillAt::Move, 4, true},
    {"EighthMove", KillAt::Move, 8, true}, // the first new file into place, after seven set aside
    {"EleventhMove", KillAt::Move, 11, true},
    {"FifteenthMove", KillAt::Move, 15, true}, // the last but one
    {"RecoveredThenMoving", KillAt::Move, 5, false},
    {"BeforeFirstRename", KillAt::BeforeRename, 1, true},
    {"BeforeSeventhRename", KillAt::BeforeRename, 7, true},
    {"AfterFirstRename", KillAt::AfterRename, 1, true},
    {"AfterSeventhRename", KillAt::AfterRename, 7, true},
};

INSTANTIATE_TEST_SUITE_P(Director, DirectorInterrupt, ::testing::ValuesIn(kKillPoints),
                         [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

// In a program started as a killed run, runs the director to the kill point before any test; the
// program never comes back from it.
class KilledRunEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* name = getenv(kRunVariable);
        if (!name)
            return;
        const char* local = getenv(kLocalVariable);
        const char* url = getenv(kUrlVariable);
        const char* log = getenv(kLogVariable);
        for (const KillPoint& point : kKillPoints) {
            if (!local || !url || !log || strcmp(point.name, name) != 0)
                continue;
            KillingCallbacks callbacks(point, log);
            HLX::PatchingDirector director(&callbacks);
            zarntest::ConfigureDirector(zarntest::GameDepot(local, url), director);
            director.Run();
            _exit(3); // the kill point was never reached
        }
        _exit(4); // no such kill point
    }
};

::testing::Environment* const g_killedRun = ::testing::AddGlobalTestEnvironment(new KilledRunEnvironment);

} // namespace
