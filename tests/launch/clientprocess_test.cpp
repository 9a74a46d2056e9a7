// The client as a process: found by its executable's base name, and held until it waits for input.
#include "quickmendui/launch/clientprocess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "depotconfig.h"
#include "platform/process.h"
#include "platform/pidfdwatch.h"
#include "quickmendui/launch/gamelauncher.h"
#include "standinclient.h"
#include "support/uitestapp.h"

using namespace HLX;

namespace {

// Starts a copy of sleep under a name of the test's own; stops it at the end.
class SleepingClient {
public:
    explicit SleepingClient(const std::string& path) : m_path(path)
    {
        std::filesystem::copy_file("/bin/sleep", path);
        const char* argv[] = {path.c_str(), "300", nullptr};
        ProcessOptions options;
        options.argv = argv;
        EXPECT_EQ(0, StartDetachedProcess(options, &m_pid));
        m_watch.Open(m_pid);
    }
    ~SleepingClient() { Stop(); }
    void Stop()
    {
        if (m_pid > 0)
            kill(m_pid, SIGKILL);
        m_pid = 0;
        zarntest::WaitUntil([this] { return m_watch.HasExited(); });
    }
    pid_t pid() const { return m_pid; }

private:
    std::string m_path;
    pid_t m_pid = 0;
    ProcessWatch m_watch;
};

} // namespace

TEST(ClientProcess, IsFoundByItsExecutablesBaseName)
{
    zarntest::TempDir dir;
    const std::string name = "zarnclient-" + std::to_string(getpid()) + ".exe";
    const QString qname = QString::fromStdString(name);
    EXPECT_FALSE(IsProcessRunning(qname));
    EXPECT_TRUE(IsProcessNotRunning(qname));
    {
        SleepingClient client(dir / name);
        ASSERT_GT(client.pid(), 0);
        EXPECT_TRUE(IsProcessRunning(qname));
        EXPECT_FALSE(IsProcessNotRunning(qname));
        EXPECT_EQ(qname, GetProcessBaseName(client.pid()));
        EXPECT_FALSE(IsProcessRunning(qname.toUpper())) << "names compare exactly";
        EXPECT_FALSE(IsProcessRunning(QStringLiteral("zarnclient"))) << "whole names only";

        // A patch may replace the program under a running client: it still counts as running.
        ASSERT_EQ(0, unlink((dir / name).c_str()));
        EXPECT_TRUE(IsProcessRunning(qname));
        client.Stop();
    }
    EXPECT_FALSE(IsProcessRunning(qname));
}

TEST(ClientProcess, UnreadableProcessesNeverMatch)
{
    EXPECT_EQ(QStringLiteral("Unknown"), GetProcessBaseName(0));
    EXPECT_EQ(QStringLiteral("Unknown"), GetProcessBaseName(-5));
    // Kernel threads have no executable to read; they do not make "Unknown" a running client.
    EXPECT_FALSE(IsProcessRunning(QStringLiteral("Unknown")));
    EXPECT_FALSE(IsProcessRunning(QString()));
}

TEST(LaunchedClient, IsReadyOnceTheStartedClientWaitsForInput)
{
    zarntest::TempDir dir;
    zarntest::MakeDirs(dir / "game");
    launchtest::WriteStandInClient(dir / "game/client.sh", dir / "record", "exec sleep 300");
    DepotConfig depot;
    depot.Executable = (dir / "game/client.sh").c_str();
    GameLauncher launcher;
    LaunchResult result = launcher.Launch(depot, QStringLiteral("English"));
    ASSERT_TRUE(result.started);
    ASSERT_TRUE(launchtest::WaitForFile(dir / "record"));

    LaunchedClient client;
    client.Open(result.processId);
    EXPECT_TRUE(client.IsOpen());
    EXPECT_TRUE(zarntest::WaitUntil([&] { return client.IsReady(); }));

    ProcessWatch process;
    ASSERT_EQ(0, process.Open(static_cast<pid_t>(result.processId)));
    EXPECT_FALSE(process.HasExited()) << "ready, and still running";
    kill(static_cast<pid_t>(result.processId), SIGKILL);
    EXPECT_TRUE(zarntest::WaitUntil([&] { return process.HasExited(); }));
}

TEST(LaunchedClient, AClientThatCannotBeWaitedOnCountsAsReady)
{
    // An id no process has: the handle cannot be opened, so it is ready at once.
    LaunchedClient client;
    client.Open(0x3FFFFFFF);
    EXPECT_FALSE(client.IsOpen());
    EXPECT_TRUE(client.IsReady());
}
