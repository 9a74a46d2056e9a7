// Handing over to a program with a window: the wait ends when its window listens, when it ends (with
// its exit code) or when the time is up, and a program that cannot start is reported as such.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/windowedstart.h"
#include "platform/windowmessages.h"
#include "support/tempdir.h"

using namespace HLX;

namespace {

const char kClass[] = "#32770";
const char kTitle[] = "Zarn Patcher Updating";
// Long enough never to end a wait that should end otherwise.
const int kLongWaitMs = 60000;

std::string Script(const std::string& path, const std::string& body)
{
    zarntest::WriteFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
}

class WindowedStartTest : public ::testing::Test {
protected:
    zarntest::RuntimeDir tmp; // the window folder lies below it
};

} // namespace

TEST_F(WindowedStartTest, EndsWhenTheWindowListens)
{
    ProgramUp up = ProgramUp::Ended;
    int exitCode = -1;
    ASSERT_EQ(StartProgramAndWaitForWindow({WINDOW_STANDIN_PROGRAM, kClass, kTitle}, nullptr, kClass, kTitle,
                                           kLongWaitMs, &up, &exitCode),
              ERROR_SUCCESS);
    EXPECT_EQ(up, ProgramUp::WindowShown);
    // The window is still there for the caller to see; one message ends the stand-in.
    EXPECT_TRUE(FindTopLevelWindow(kClass, kTitle));
    EXPECT_TRUE(SendWindowMessage(kClass, kTitle, 1, 0, 0, nullptr));
}

TEST_F(WindowedStartTest, AProgramThatEndsWithoutAWindowGivesItsExitCode)
{
    const struct {
        const char* what;
        const char* body;
        int exitCode;
    } cases[] = {
        {"fails", "exit 3", 3},
        {"succeeds at once", "exit 0", 0},
        {"killed", "kill -KILL $$", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program = Script(tmp / "updater", c.body);
        ProgramUp up = ProgramUp::WindowShown;
        int exitCode = 99;
        ASSERT_EQ(StartProgramAndWaitForWindow({program}, tmp.path().c_str(), kClass, kTitle, kLongWaitMs, &up,
                                               &exitCode),
                  ERROR_SUCCESS);
        EXPECT_EQ(up, ProgramUp::Ended);
        EXPECT_EQ(exitCode, c.exitCode);
    }
}

TEST_F(WindowedStartTest, RunsInTheFolderGivenAsTheUser)
{
    const std::string program =
        Script(tmp / "updater", "pwd > \"" + tmp / "ran" + "\"; id -u >> \"" + tmp / "ran" + "\"; exit 0");
    zarntest::MakeDirs(tmp / "folder");
    ProgramUp up = ProgramUp::WindowShown;
    int exitCode = -1;
    ASSERT_EQ(StartProgramAndWaitForWindow({program}, (tmp / "folder").c_str(), kClass, kTitle, kLongWaitMs, &up,
                                           &exitCode),
              ERROR_SUCCESS);
    EXPECT_EQ(up, ProgramUp::Ended);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(zarntest::ReadFile(tmp / "ran"), tmp / "folder\n" + std::to_string(getuid()) + "\n");
}

TEST_F(WindowedStartTest, AProgramStillWithoutAWindowWhenTheTimeIsUpRunsOn)
{
    // It waits for a line on a FIFO that the test writes only after the wait has ended.
    const std::string fifo = tmp / "go";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string program = Script(tmp / "updater", "read line < \"" + fifo + "\"; echo done > \"" + tmp / "ended" + "\"");
    ProgramUp up = ProgramUp::Ended;
    int exitCode = -1;
    ASSERT_EQ(StartProgramAndWaitForWindow({program}, nullptr, kClass, kTitle, 100, &up, &exitCode), ERROR_SUCCESS);
    EXPECT_EQ(up, ProgramUp::StillStarting);
    const int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "go\n", 3), 3);
    close(fd);
    EXPECT_TRUE(zarntest::WaitUntil([&] { return access((tmp / "ended").c_str(), F_OK) == 0; }));
}

TEST_F(WindowedStartTest, AProgramThatCannotStartIsAStartFailure)
{
    ProgramUp up = ProgramUp::WindowShown;
    int exitCode = 0;
    EXPECT_EQ(StartProgramAndWaitForWindow({tmp / "missing"}, nullptr, kClass, kTitle, kLongWaitMs, &up, &exitCode),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(up, ProgramUp::Ended);
    zarntest::WriteFile(tmp / "not-a-program", "text\n");
    chmod((tmp / "not-a-program").c_str(), 0644);
    EXPECT_NE(StartProgramAndWaitForWindow({tmp / "not-a-program"}, nullptr, kClass, kTitle, kLongWaitMs, &up,
                                           &exitCode),
              ERROR_SUCCESS);
}
