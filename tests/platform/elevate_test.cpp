// Starting the patching process as the user or through pkexec, and what the outcomes mean.
#include "platform/elevate.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

using namespace HLX;

namespace {

TEST(ChildProcess, StartOutcomes)
{
    ChildProcess ok;
    ASSERT_EQ(ok.Start({"/bin/sh", "-c", "exit 7"}, false), START_ERROR_NONE);
    int code = 0;
    for (int i = 0; i < 2000 && !ok.HasExited(&code); ++i)
        usleep(5000);
    EXPECT_TRUE(ok.HasExited(&code));
    EXPECT_EQ(code, 7);

    ChildProcess missing;
    EXPECT_EQ(missing.Start({"/no/such/program"}, false), START_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(missing.HasExited(nullptr));

    EXPECT_EQ(ElevationExitToWin32(126), START_ERROR_CANCELLED);
    EXPECT_EQ(ElevationExitToWin32(127), START_ERROR_BLOCKED_BY_POLICY);
    EXPECT_EQ(ElevationExitToWin32(1), START_ERROR_NONE);
    EXPECT_EQ(StartErrnoToWin32(EACCES), START_ERROR_ACCESS_DENIED);
}

} // namespace
