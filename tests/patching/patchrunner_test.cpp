// The patch runner against scripted patching processes: what it relays, how it ends, and what it
// reports when the process cannot be started, refuses elevation or goes away.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "patchingdirector.h"
#include "platform/elevate.h"
#include "quickmendui/patching/patchrunner.h"
#include "support/recordingcallbacks.h"
#include "support/tempdir.h"

using namespace HLX;
using zarntest::RecordingCallbacks;

namespace {

// Waits (briefly polling) until the condition holds; false after about 20 s.
bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        struct timespec delay = {0, 10 * 1000 * 1000};
        nanosleep(&delay, nullptr);
    }
    return condition();
}

class PatchRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A pipe folder of this test's own, inherited by the child.
        setenv("XDG_RUNTIME_DIR", tmp.path().c_str(), 1);
    }

    // A runner in patch mode that starts the scripted child with the script as its depot name.
    void Prepare(PatchRunner& runner, const char* script)
    {
        runner.SetMode(PatchRunner::MODE_PATCH);
        runner.SetDepotName(script);
        runner.SetProgramPath(FAKE_CHILD_PROGRAM);
    }

    zarntest::TempDir tmp;
    RecordingCallbacks callbacks;
    PatchingDirector director{&callbacks};
};

} // namespace

TEST_F(PatchRunnerTest, ArgumentsArriveWholeAndTheResultEndsTheRun)
{
    director.SetUsername("user %1 \"quoted\"");
    director.SetPassword("OK\n<authInfo/>");
    director.SetCookie("sid=1; expires=9");
    director.SetVersion("%2");
    director.SetRemoteVersionFolder("folder two");
    PatchRunner runner(&director);
    Prepare(runner, "echo");
    runner.RunHere();

    // The account name, the token and the cookie reach the process on its standard input, not its
    // command line, which any local user reads. The pipe folder travels as "-pipe": pkexec clears
    // what would find it.
    std::vector<std::string> expected = {"-patch", "-pipe", tmp / "zarnpatch", "-depot", "echo",
                                         "-version", "%2", "-remoteversionfolder", "folder two",
                                         "-credentialsfromstdin"};
    std::string shown = "shown=" FAKE_CHILD_PROGRAM;
    for (const std::string& arg : expected)
        shown += " " + arg;
    expected.push_back(shown + " ");
    expected.push_back("username=user %1 \"quoted\"");
    expected.push_back("password=OK\n<authInfo/>");
    expected.push_back("cookie=sid=1; expires=9");
    EXPECT_EQ(callbacks.Logs(), expected);
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{10});
    EXPECT_TRUE(callbacks.Errors().empty());
    EXPECT_EQ(runner.GetResultCode(), 10);

    // The pipe folder is private; the socket is gone after the run.
    struct stat st;
    ASSERT_EQ(stat((tmp / "zarnpatch").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(stat((tmp / "zarnpatch/ZarnPatcher").c_str(), &st), 0);
}

TEST_F(PatchRunnerTest, FinishedWithZeroIsPassedOnAndTheRelayGoesOn)
{
    PatchRunner runner(&director);
    Prepare(runner, "zero-then-ten");
    runner.RunHere();
    EXPECT_EQ(callbacks.Results(), (std::vector<int32_t>{0, 10}));
    EXPECT_TRUE(callbacks.LogContains("after zero"));
}

TEST_F(PatchRunnerTest, ProcessEndingMidRunGives204WithTheErrorCode)
{
    PatchRunner runner(&director);
    Prepare(runner, "die");
    runner.RunHere();
    EXPECT_TRUE(callbacks.LogContains("dying"));
    EXPECT_EQ(callbacks.Errors(), std::vector<std::string>{"0000006D"});
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{204});
    std::vector<std::string> calls = callbacks.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "AddError");
    EXPECT_EQ(calls.back(), "PatchFinished");
}

TEST_F(PatchRunnerTest, ProcessEndingBeforeItConnectsDoesNotHang)
{
    PatchRunner runner(&director);
    Prepare(runner, "exit-early");
    runner.RunHere();
    EXPECT_EQ(callbacks.Errors(), std::vector<std::string>{"0000006D"});
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{204});
}

TEST_F(PatchRunnerTest, ImpossibleAndOversizedMessagesAreRefused)
{
    PatchRunner runner(&director);
    Prepare(runner, "bad-messages");
    runner.RunHere();
    EXPECT_EQ(callbacks.Logs(), std::vector<std::string>{"after bad"});
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{10});
}

TEST_F(PatchRunnerTest, CancelTravelsThroughThePipe)
{
    PatchRunner runner(&director);
    Prepare(runner, "wait-cancel");
    std::thread worker([&runner]() { runner.RunHere(); });
    EXPECT_TRUE(WaitFor([this]() { return !callbacks.Progress().empty(); }));
    runner.Cancel();
    worker.join();
    EXPECT_TRUE(callbacks.LogContains("cancel seen"));
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{104});
}

TEST_F(PatchRunnerTest, CancelBeforeTheProcessConnectsIsKept)
{
    PatchRunner runner(&director);
    Prepare(runner, "wait-cancel");
    runner.Cancel();
    runner.RunHere();
    EXPECT_TRUE(callbacks.LogContains("cancel seen"));
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{104});
    // It stopped at one of its first progress reports (a reply is taken after each message sent).
    EXPECT_LE(callbacks.Progress().size(), 10u);
}

TEST_F(PatchRunnerTest, RenewedCookieReachesTheProcessButNotTheToken)
{
    director.SetCookie("old");
    PatchRunner runner(&director);
    Prepare(runner, "cookie");
    runner.start();
    EXPECT_TRUE(WaitFor([this]() { return callbacks.LogContains("waiting"); }));
    runner.UpdateAuthToken(QStringLiteral("new token"), QStringLiteral("fresh=1; expires=1700000000"));
    EXPECT_TRUE(runner.wait(QDeadlineTimer(30000)));
    EXPECT_TRUE(callbacks.LogContains("cookie=fresh=1; expires=1700000000"));
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{10});
}

TEST_F(PatchRunnerTest, CookieRenewedBeforeTheProcessConnectsIsKept)
{
    // A keep-alive may land while the elevation prompt is still open: the process then starts with
    // the old cookie on its command line and must still get the new one.
    director.SetCookie("old");
    PatchRunner runner(&director);
    Prepare(runner, "cookie");
    runner.UpdateAuthToken(QStringLiteral("new token"), QStringLiteral("early=1; expires=1700000000"));
    runner.RunHere();
    EXPECT_TRUE(callbacks.LogContains("cookie=early=1; expires=1700000000"));
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{10});
}

TEST_F(PatchRunnerTest, ProgramThatCannotStartGives202)
{
    PatchRunner runner(&director);
    Prepare(runner, "echo");
    runner.SetProgramPath(tmp / "missing/zarnpatch");
    runner.RunHere();
    EXPECT_EQ(callbacks.Errors(), std::vector<std::string>{"00000002"});
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{202});
}

TEST_F(PatchRunnerTest, PipeThatCannotBeCreatedGives203)
{
    zarntest::WriteFile(tmp / "zarnpatch", "a file where the pipe folder must go");
    PatchRunner runner(&director);
    Prepare(runner, "echo");
    runner.RunHere();
    EXPECT_EQ(callbacks.Errors(), std::vector<std::string>{"0000010B"});
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{203});
    EXPECT_TRUE(callbacks.Logs().empty()); // no process was started
}

// Elevation goes through pkexec; a stand-in plays the user's answer.
class ElevationTest : public PatchRunnerTest {
protected:
    void TearDown() override { SetElevationProgram(nullptr); }

    void UsePkexec(const std::string& script)
    {
        zarntest::MakeDirs(tmp / "bin");
        zarntest::WriteFile(tmp / "bin/pkexec", "#!/bin/bash\n" + script + "\n");
        chmod((tmp / "bin/pkexec").c_str(), 0755);
        SetElevationProgram((tmp / "bin/pkexec").c_str());
        // A full repair skips the in-process pre-check.
        director.SetFullRepair(true);
    }
};

TEST_F(ElevationTest, ElevatedStartPassesTheSameArguments)
{
    UsePkexec("exec \"$@\"");
    director.SetUsername("elevated@example.com");
    director.SetPassword("elevated token");
    director.SetCookie("elevated=1");
    PatchRunner runner(&director);
    Prepare(runner, "echo");
    runner.SetNeedsElevation(true);
    runner.RunHere();
    std::vector<std::string> logs = callbacks.Logs();
    ASSERT_GE(logs.size(), 5u);
    EXPECT_EQ(logs.front(), "-patch");
    EXPECT_EQ(logs[logs.size() - 5], "-fullrepair");
    EXPECT_EQ(logs[logs.size() - 4].find("elevated@"), std::string::npos) << logs[logs.size() - 4];
    // The credentials reach the elevated process through pkexec's standard input.
    EXPECT_EQ(logs[logs.size() - 3], "username=elevated@example.com");
    EXPECT_EQ(logs[logs.size() - 2], "password=elevated token");
    EXPECT_EQ(logs.back(), "cookie=elevated=1");
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{10});
}

TEST_F(ElevationTest, RefusedOrBlockedElevation)
{
    // pkexec's reason is logged with its exit status; the result (and so the box) stays its own.
    struct Case {
        const char* script;
        int result;
        const char* logged;
    };
    const Case cases[] = {
        {"exit 126", 110, "pkexec ended with exit 126"},
        {"echo 'Error executing command as another user: Not authorized' >&2\n"
         "echo >&2\n"
         "echo 'This incident has been reported.' >&2\n"
         "exit 127",
         201,
         "pkexec ended with exit 127: Error executing command as another user: Not authorized This incident has "
         "been reported."},
        {"printf 'Error executing command as another user: No authentication agent found.\\n' >&2; exit 127", 201,
         "pkexec ended with exit 127: Error executing command as another user: No authentication agent found."},
        // Escapes and control bytes of the child's do not reach the log as such.
        {"printf 'refused\\033[2J\\r\\n' >&2; exit 1", 204, "pkexec ended with exit 1: refused [2J"},
        {"printf 'refused\\177by\\177\\177policy\\177' >&2; exit 1", 204,
         "pkexec ended with exit 1: refused by policy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        UsePkexec(c.script);
        RecordingCallbacks seen;
        director.SetCallbacks(&seen);
        PatchRunner runner(&director);
        Prepare(runner, "echo");
        runner.SetNeedsElevation(true);
        runner.RunHere();
        EXPECT_EQ(seen.Results(), std::vector<int32_t>{c.result});
        if (c.result == 204)
            EXPECT_EQ(seen.Errors(), std::vector<std::string>{"0000006D"});
        else
            EXPECT_TRUE(seen.Errors().empty());
        EXPECT_EQ(seen.Logs(), std::vector<std::string>{c.logged});
    }
}

TEST_F(ElevationTest, CancelDuringThePasswordPromptEndsPkexec)
{
    // A pkexec that waits for a password until it is signalled, and notes the signal.
    UsePkexec("echo $$ > '" + tmp / "pkexec.pid" + "'\n"
              "trap 'touch \"" + tmp / "terminated" + "\"; kill $waiting; trap - TERM; kill -TERM $$' TERM\n"
              "sleep 30 & waiting=$!\n"
              "wait $waiting");
    PatchRunner runner(&director);
    Prepare(runner, "wait-cancel");
    runner.SetNeedsElevation(true);
    runner.start();
    ASSERT_TRUE(WaitFor([this]() { return access((tmp / "pkexec.pid").c_str(), F_OK) == 0; }));
    runner.Cancel();
    const bool ended = runner.wait(QDeadlineTimer(10000));
    EXPECT_TRUE(ended) << "pkexec still asks after the cancel";
    if (!ended) {
        kill(pid_t(atoi(zarntest::ReadFile(tmp / "pkexec.pid").c_str())), SIGKILL);
        runner.wait();
    }
    EXPECT_EQ(access((tmp / "terminated").c_str(), F_OK), 0) << "pkexec got no SIGTERM";
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{110});
    EXPECT_TRUE(callbacks.Errors().empty());
    EXPECT_EQ(runner.GetResultCode(), 110);
}

// A cancel that came while the login was renewed, before the start, asks for no password at all.
TEST_F(ElevationTest, CancelBeforeTheStartAsksForNoPassword)
{
    UsePkexec("touch '" + tmp / "asked" + "'\nexec \"$@\"");
    PatchRunner runner(&director);
    Prepare(runner, "wait-cancel");
    runner.SetNeedsElevation(true);
    runner.Cancel();
    runner.RunHere();
    EXPECT_NE(access((tmp / "asked").c_str(), F_OK), 0) << "pkexec asked for the password of a cancelled run";
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{110});
    EXPECT_TRUE(callbacks.Errors().empty());
}

TEST_F(ElevationTest, CancelAfterPkexecRanTheProgramGoesOverThePipe)
{
    // pkexec has decided (its descriptors above the standard ones are closed, as at its exec) but
    // the program has not connected yet: the program as root is not signalled, it gets the cancel.
    UsePkexec("for fd in /proc/$$/fd/*; do n=${fd##*/}; if [ \"$n\" -gt 2 ]; then eval \"exec $n>&-\"; fi; done\n"
              "touch '" + tmp / "decided" + "'\n"
              "sleep 1\n"
              "exec \"$@\"");
    PatchRunner runner(&director);
    Prepare(runner, "wait-cancel");
    runner.SetNeedsElevation(true);
    runner.start();
    ASSERT_TRUE(WaitFor([this]() { return access((tmp / "decided").c_str(), F_OK) == 0; }));
    runner.Cancel();
    EXPECT_TRUE(runner.wait(QDeadlineTimer(30000)));
    EXPECT_TRUE(callbacks.LogContains("cancel seen"));
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{104});
}

TEST_F(PatchRunnerTest, WithoutCallbacksNothingIsReported)
{
    director.SetCallbacks(nullptr);
    PatchRunner runner(&director);
    Prepare(runner, "die");
    runner.RunHere();
    EXPECT_EQ(runner.GetResultCode(), 204);
    EXPECT_TRUE(callbacks.Calls().empty());
}

TEST(PatcherTask, IdsAreSequentialAcrossTaskKinds)
{
    PatchRunner first(nullptr);
    PatchRunner second(nullptr);
    EXPECT_EQ(second.GetId(), first.GetId() + 1);
    EXPECT_GE(first.GetId(), 1);
}
