// The single-instance lock: one holder at a time, given up with its holder, and not handed down to
// the programs the holder starts.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "platform/instancelock.h"
#include "platform/pipe.h"
#include "support/lockholder.h"
#include "support/tempdir.h"

using namespace HLX;

namespace {

class InstanceLockTest : public ::testing::Test {
protected:
    zarntest::RuntimeDir tmp; // the pipe folder lies below it
};

} // namespace

TEST_F(InstanceLockTest, OneHolderUntilItLetsGo)
{
    InstanceLock first;
    ASSERT_TRUE(first.TryLock());
    EXPECT_EQ(first.LastError(), INSTANCE_LOCK_ERROR_NONE);
    EXPECT_EQ(first.path(), tmp / "zarnpatch/ZarnPatch.lock");
    {
        InstanceLock second;
        EXPECT_FALSE(second.TryLock());
        EXPECT_EQ(second.LastError(), INSTANCE_LOCK_ERROR_ALREADY_EXISTS);
        InstanceLock other("SomethingElse"); // another name is another lock
        EXPECT_TRUE(other.TryLock());
    }
    first.Unlock();
    InstanceLock third;
    EXPECT_TRUE(third.TryLock());
}

TEST_F(InstanceLockTest, HeldByAnotherProcessUntilItEnds)
{
    InstanceLock lock;
    const pid_t child = zarntest::StartLockHolder([&] { return lock.TryLock(); });
    ASSERT_GT(child, 0);

    InstanceLock mine;
    EXPECT_FALSE(mine.TryLock());
    zarntest::StopLockHolder(child);
    EXPECT_TRUE(mine.TryLock()); // a holder that died holds nothing
}

TEST_F(InstanceLockTest, ProgramsStartedByTheHolderDoNotKeepIt)
{
    auto lock = std::make_unique<InstanceLock>();
    ASSERT_TRUE(lock->TryLock());
    // A program started while the lock is held (the patching process, the game) outlives the launcher.
    int hold[2], execed[2];
    ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(execed, O_CLOEXEC), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(hold[0], 0);
        execl("/bin/sh", "sh", "-c", "read line", (char*)nullptr);
        _exit(127);
    }
    close(hold[0]);
    close(execed[1]);
    char byte;
    ASSERT_EQ(read(execed[0], &byte, 1), 0); // end of file once the child has started its program
    close(execed[0]);
    lock.reset();

    InstanceLock next;
    EXPECT_TRUE(next.TryLock());
    close(hold[1]); // ends the child's read
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
}

TEST_F(InstanceLockTest, AFolderThatCannotBeMadeDoesNotKeepTheLauncherFromStarting)
{
    zarntest::WriteFile(tmp / "zarnpatch", "a file where the folder goes");
    InstanceLock lock;
    EXPECT_TRUE(lock.TryLock());
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_NE(lock.LastError(), INSTANCE_LOCK_ERROR_NONE);
    EXPECT_NE(lock.LastError(), INSTANCE_LOCK_ERROR_ALREADY_EXISTS);
}
