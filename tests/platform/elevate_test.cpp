// Starting the patching process as the user or through pkexec, and what the outcomes mean.
#include "platform/elevate.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/scopedenv.h"
#include "support/tempdir.h"

using namespace HLX;

namespace {

TEST(ChildProcess, StartOutcomes)
{
    ChildProcess ok;
    ASSERT_EQ(ok.Start({"/bin/sh", "-c", "exit 7"}, false), ERROR_SUCCESS);
    int code = 0;
    for (int i = 0; i < 2000 && !ok.HasExited(&code); ++i)
        usleep(5000);
    EXPECT_TRUE(ok.HasExited(&code));
    EXPECT_EQ(code, 7);

    ChildProcess missing;
    EXPECT_EQ(missing.Start({"/no/such/program"}, false), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(missing.HasExited(nullptr));

    EXPECT_EQ(ElevationExitToWin32(126), ERROR_CANCELLED);
    EXPECT_EQ(ElevationExitToWin32(127), ERROR_ACCESS_DISABLED_BY_POLICY);
    EXPECT_EQ(ElevationExitToWin32(1), ERROR_SUCCESS);
    EXPECT_EQ(StartErrnoToWin32(EACCES), ERROR_ACCESS_DENIED);
}

// A program that lives on: it records its folder and arguments, then waits to be ended.
std::string WriteLingeringProgram(const std::string& dir)
{
    const std::string path = dir + "/updater";
    zarntest::WriteFile(path, "#!/bin/sh\n"
                              "echo \"$(pwd) $#\" > \"" + dir + "/ran.tmp\"\n"
                              "mv \"" + dir + "/ran.tmp\" \"" + dir + "/ran\"\n"
                              "exec sleep 600\n");
    chmod(path.c_str(), 0755);
    return path;
}

// A stand-in "pkexec" that behaves as the real one does toward its caller: it gives up with an exit
// code, or marks the descriptors above the standard ones close-on-exec and runs the program.
void WritePkexec(const std::string& dir, const std::string& behaviour)
{
    const std::string path = dir + "/pkexec";
    zarntest::WriteFile(path, "#!/bin/bash\n" + behaviour + "\n");
    chmod(path.c_str(), 0755);
}

// Elevated starts go through the stand-in while the object lives.
class StandInPkexec {
public:
    explicit StandInPkexec(const std::string& dir) { SetElevationProgram((dir + "/pkexec").c_str()); }
    ~StandInPkexec() { SetElevationProgram(nullptr); }
};

const char kGrant[] = "for fd in /proc/$$/fd/*; do n=${fd##*/}; if [ \"$n\" -gt 2 ]; then eval \"exec $n>&-\"; fi; done\n"
                      "exec \"$@\"";

TEST(IndependentProgram, StartsAsTheUserInItsFolderWithoutWaiting)
{
    zarntest::TempDir tmp;
    const std::string program = WriteLingeringProgram(tmp.path());
    pid_t pid = -1;
    ASSERT_EQ(StartIndependentProgram({program}, false, tmp.path().c_str(), &pid), ERROR_SUCCESS);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(zarntest::WaitUntil([&] { return access((tmp / "ran").c_str(), F_OK) == 0; }));
    EXPECT_EQ(zarntest::ReadFile(tmp / "ran"), tmp.path() + " 0\n");
    EXPECT_EQ(kill(pid, 0), 0) << "still running: nobody waited for it";
    kill(pid, SIGKILL);

    EXPECT_EQ(StartIndependentProgram({tmp / "missing"}, false, nullptr), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(StartIndependentProgram({}, false, nullptr), ERROR_GEN_FAILURE);
}

TEST(IndependentProgram, ElevatedStartWaitsForTheVerdictOnly)
{
    zarntest::TempDir tmp;
    const std::string bin = tmp / "bin";
    zarntest::MakeDirs(bin);
    StandInPkexec standIn(bin);
    const std::string program = WriteLingeringProgram(tmp.path());

    const struct {
        const char* behaviour;
        int expected;
    } refusals[] = {{"exit 126", ERROR_CANCELLED}, {"exit 127", ERROR_ACCESS_DISABLED_BY_POLICY}};
    for (const auto& c : refusals) {
        WritePkexec(bin, c.behaviour);
        EXPECT_EQ(StartIndependentProgram({program}, true, nullptr), c.expected) << c.behaviour;
    }
    EXPECT_NE(access((tmp / "ran").c_str(), F_OK), 0);

    WritePkexec(bin, kGrant);
    pid_t pid = -1;
    ASSERT_EQ(StartIndependentProgram({program}, true, tmp.path().c_str(), &pid), ERROR_SUCCESS);
    ASSERT_TRUE(zarntest::WaitUntil([&] { return access((tmp / "ran").c_str(), F_OK) == 0; }));
    EXPECT_EQ(kill(pid, 0), 0) << "the program runs on: only pkexec's verdict was awaited";
    kill(pid, SIGKILL);

    SetElevationProgram((tmp / "empty/pkexec").c_str());
    EXPECT_EQ(StartIndependentProgram({program}, true, nullptr), ERROR_FILE_NOT_FOUND);
}

// An elevated child's standard error is copied to ours as well: sent to /dev/null while this lives.
class QuietStandardError {
public:
    QuietStandardError() : m_saved(dup(STDERR_FILENO))
    {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStandardError()
    {
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
    }

private:
    int m_saved;
};

TEST(ChildProcess, ElevatedStandardErrorIsCapturedWithoutBlockingTheChild)
{
    zarntest::TempDir tmp;
    StandInPkexec standIn(tmp.path());
    // More than a pipe holds: a child whose standard error nobody read would never end.
    WritePkexec(tmp.path(), "head -c 200000 /dev/zero | tr '\\0' x >&2\n"
                            "echo ' last words' >&2\n"
                            "exit 127");
    ChildProcess child;
    ASSERT_EQ(child.Start({"/bin/true"}, true), ERROR_SUCCESS);
    int code = 0;
    {
        QuietStandardError quiet;
        EXPECT_TRUE(zarntest::WaitUntil([&] { return child.HasExited(&code); }));
    }
    EXPECT_EQ(code, 127);
    const std::string output = child.ErrorOutput(5000);
    ASSERT_EQ(output.size(), ChildProcess::ERROR_OUTPUT_KEPT);
    EXPECT_EQ(output.substr(output.size() - 13), "x last words\n");
    EXPECT_EQ(output.find_first_not_of('x'), output.size() - 12);

    // A child as the user shares our standard error.
    ChildProcess plain;
    ASSERT_EQ(plain.Start({"/bin/sh", "-c", "exit 0"}, false), ERROR_SUCCESS);
    EXPECT_TRUE(zarntest::WaitUntil([&] { return plain.HasExited(nullptr); }));
    EXPECT_EQ(plain.ErrorOutput(0), "");
    EXPECT_FALSE(plain.AwaitsElevation());
}

TEST(ChildProcess, PkexecThatStillAsksCanBeEndedTheProgramItRunsNot)
{
    zarntest::TempDir tmp;
    StandInPkexec standIn(tmp.path());
    WritePkexec(tmp.path(), "exec sleep 30");
    ChildProcess asking;
    ASSERT_EQ(asking.Start({"/bin/true"}, true), ERROR_SUCCESS);
    EXPECT_TRUE(asking.AwaitsElevation());
    EXPECT_TRUE(asking.Terminate());
    int code = 0;
    EXPECT_TRUE(zarntest::WaitUntil([&] { return asking.HasExited(&code); }));
    EXPECT_EQ(code, -1); // ended by the signal
    EXPECT_FALSE(asking.AwaitsElevation());
    EXPECT_FALSE(asking.Terminate()) << "a collected child's pid may be another's by now";

    // Once pkexec runs the program, the child no longer awaits the elevation.
    WritePkexec(tmp.path(), kGrant);
    const std::string program = WriteLingeringProgram(tmp.path());
    ChildProcess granted;
    ASSERT_EQ(granted.Start({program}, true), ERROR_SUCCESS);
    ASSERT_TRUE(zarntest::WaitUntil([&] { return access((tmp / "ran").c_str(), F_OK) == 0; }));
    EXPECT_FALSE(granted.AwaitsElevation());
    EXPECT_FALSE(granted.HasExited(nullptr));
    kill(granted.pid(), SIGKILL);
    EXPECT_TRUE(zarntest::WaitUntil([&] { return granted.HasExited(nullptr); }));
}

// Whoever sets PATH chooses what a bare "pkexec" runs: a planted one must never be started.
TEST(Elevation, PkexecIsStartedByItsPathNotLookedUp)
{
    EXPECT_STREQ(ElevationProgram(), "/usr/bin/pkexec");
    zarntest::TempDir tmp;
    const std::string bin = tmp / "bin";
    zarntest::MakeDirs(bin);
    WritePkexec(bin, "touch \"" + tmp / "planted-ran" + "\"\nexit 0");
    zarntest::ScopedEnv path("PATH", (bin + ":/usr/bin:/bin").c_str());

    ChildProcess child;
    const int started = child.Start({"/bin/true"}, true);
    // The real pkexec may be missing or refuse here; either way it was that one, not the planted one.
    if (started == ERROR_SUCCESS) {
        int code = 0;
        EXPECT_TRUE(zarntest::WaitUntil([&] { return child.HasExited(&code); }));
    } else {
        EXPECT_EQ(started, ERROR_FILE_NOT_FOUND);
    }
    EXPECT_NE(access((tmp / "planted-ran").c_str(), F_OK), 0) << "the pkexec planted in PATH ran";

    const int independent = StartIndependentProgram({"/bin/true"}, true, nullptr);
    EXPECT_TRUE(independent == ERROR_SUCCESS || independent == ERROR_FILE_NOT_FOUND ||
                independent == ERROR_CANCELLED || independent == ERROR_ACCESS_DISABLED_BY_POLICY)
        << independent;
    EXPECT_NE(access((tmp / "planted-ran").c_str(), F_OK), 0) << "the pkexec planted in PATH ran";
}

} // namespace
