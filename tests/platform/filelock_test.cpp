// The lock on a named file: one holder at a time, across descriptors and processes; whatever else
// stands at the path (a link, a folder, a fifo, another user's file) is refused by name and left as
// it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/filelock.h"
#include "support/lockholder.h"
#include "support/tempdir.h"

using namespace HLX;

namespace {

// What stands at the lock's path before the try.
struct Arrangement {
    // Label shown by SCOPED_TRACE and by the skip message, so a failing or skipped row names
    // itself.
    const char* what;
    // Builds what stands at the lock path inside the row's fresh TempDir. An ASSERT in these
    // lambdas returns only from the lambda, so the loop still runs the try.
    std::function<void(const zarntest::TempDir& dir, const std::string& lock)> arrange;
    // FileLock::kAnyOwner puts no demand on the owner; 0 requires root's file and appears only on
    // rows marked rootOnly.
    uid_t owner; // required of the file
    FileLockResult expected;
    // Empty on rows that expect FILE_LOCK_HELD, because Describe is compared only for refusals.
    const char* line; // the refusal, after "The lock file <path>"
    bool rootOnly;
};

// Leaves the path absent, so TryLock has to create the file itself.
void Nothing(const zarntest::TempDir&, const std::string&) {}

// Each row runs in its own TempDir, so no row sees what another left behind.
const Arrangement kArrangements[] = {
    {"no file yet", Nothing, FileLock::kAnyOwner, FILE_LOCK_HELD, "", false},
    {"a file left by an earlier holder",
     [](const zarntest::TempDir&, const std::string& lock) { zarntest::WriteFile(lock, ""); }, FileLock::kAnyOwner,
     FILE_LOCK_HELD, "", false},
    {"a link to a file",
     [](const zarntest::TempDir& dir, const std::string& lock) {
         // The target gets known bytes so Snapshot can show that a refusal neither wrote through
         // the link nor changed the target's mode.
         zarntest::WriteFile(dir / "target", "the target's bytes");
         ASSERT_EQ(symlink((dir / "target").c_str(), lock.c_str()), 0);
     },
     FileLock::kAnyOwner, FILE_LOCK_LINK, " is a symbolic link", false},
    {"a link to nothing yet",
     [](const zarntest::TempDir& dir, const std::string& lock) {
         // A dangling link to dir/missing: if TryLock followed it and created the file, Snapshot
         // would add " missing made" and the comparison would fail.
         ASSERT_EQ(symlink((dir / "missing").c_str(), lock.c_str()), 0);
     },
     FileLock::kAnyOwner, FILE_LOCK_LINK, " is a symbolic link", false},
    {"a folder", [](const zarntest::TempDir&, const std::string& lock) { zarntest::MakeDirs(lock); },
     FileLock::kAnyOwner, FILE_LOCK_NOT_A_FILE, " is not a regular file", false},
    {"a fifo no one reads",
     [](const zarntest::TempDir&, const std::string& lock) { ASSERT_EQ(mkfifo(lock.c_str(), 0644), 0); },
     FileLock::kAnyOwner, FILE_LOCK_NOT_A_FILE, " is not a regular file", false},
    {"root's own file, root required",
     [](const zarntest::TempDir&, const std::string& lock) { zarntest::WriteFile(lock, ""); }, 0, FILE_LOCK_HELD, "",
     true},
    {"another user's file, root required",
     [](const zarntest::TempDir&, const std::string& lock) {
         zarntest::WriteFile(lock, "");
         // chown needs root, which is why this row is rootOnly; user 65534 then appears in the
         // expected refusal text.
         ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
     },
     0, FILE_LOCK_OTHER_OWNER, " belongs to user 65534, not to root", true},
};

// Everything at path as lstat sees it, and a link's target's bytes: what a refusal must leave alone.
std::string Snapshot(const zarntest::TempDir& dir, const std::string& path)
{
    // lstat describes a link itself rather than what it points to.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return "missing";
    // For example, an empty regular file with mode 0644 owned by root reads "33188/0/0", since
    // 0100644 octal is 33188.
    std::string seen = std::to_string(st.st_mode) + "/" + std::to_string(st.st_uid) + "/" + std::to_string(st.st_size);
    struct stat target;
    // The target is checked apart from the path, because on link rows the lock path's own entry is
    // unchanged even if the target was rewritten.
    if (lstat((dir / "target").c_str(), &target) == 0)
        seen += " target " + std::to_string(target.st_mode) + ":" + zarntest::ReadFile(dir / "target");
    if (lstat((dir / "missing").c_str(), &target) == 0)
        seen += " missing made";
    return seen;
}

} // namespace

TEST(FileLockTest, WhatStandsAtThePath)
{
    for (const Arrangement& a : kArrangements) {
        SCOPED_TRACE(a.what);
        // Prints and continues instead of GTEST_SKIP, which would end the whole test and drop the
        // rows after this one.
        if (a.rootOnly && geteuid() != 0) {
            printf("skipped '%s': files of another user can only be made by root\n", a.what);
            continue;
        }
        zarntest::TempDir dir;
        const std::string path = dir / "manifest.txt.lock";
        a.arrange(dir, path);
        // Taken after the arrangement and before the try, so any change made by TryLock shows up
        // in the comparison below.
        const std::string before = Snapshot(dir, path);

        FileLock lock;
        const FileLockResult result = lock.TryLock(path, 0644, a.owner);
        EXPECT_EQ(result, a.expected) << lock.Describe(result);
        // IsHeld must agree with the result: true only for FILE_LOCK_HELD.
        EXPECT_EQ(lock.IsHeld(), a.expected == FILE_LOCK_HELD);
        if (a.expected != FILE_LOCK_HELD) {
            EXPECT_EQ(lock.Describe(result), "The lock file " + path + a.line);
            EXPECT_EQ(Snapshot(dir, path), before) << "what stands at the path was changed";
        } else {
            // A regular file stays in place for the next holder, made private to writes of others.
            lock.Unlock();
            struct stat st;
            ASSERT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            // The mode is checked only for a file TryLock created; an existing file keeps the mode
            // it had.
            if (before == "missing") {
                // umask can only be read by setting it, so it is set and at once put back. With
                // umask 022, 0644 & ~022 gives 0644; with 077 it would give 0600.
                const mode_t mask = umask(022);
                umask(mask);
                EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
            }
        }
    }
}

// Two FileLock objects in one process conflict, so the lock belongs to each object's own
// descriptor and not to the process.
TEST(FileLockTest, OneHolderAcrossDescriptors)
{
    zarntest::TempDir dir;
    const std::string path = dir / "depot.lock";
    FileLock first;
    ASSERT_EQ(first.TryLock(path, 0644), FILE_LOCK_HELD);
    {
        FileLock second;
        const FileLockResult busy = second.TryLock(path, 0644);
        EXPECT_EQ(busy, FILE_LOCK_BUSY);
        EXPECT_FALSE(second.IsHeld());
        EXPECT_EQ(second.Describe(busy), "The lock file " + path + " is held by another process");
        FileLock other;
        // Taken while first is still held, to show a lock on one path leaves other paths free.
        EXPECT_EQ(other.TryLock(dir / "other.lock", 0644), FILE_LOCK_HELD); // another file is another lock
    }
    // second and other were destroyed at the end of the block; only first's Unlock frees
    // depot.lock for third.
    first.Unlock();
    FileLock third;
    EXPECT_EQ(third.TryLock(path, 0644), FILE_LOCK_HELD);
}

TEST(FileLockTest, HeldByAnotherProcessUntilItEnds)
{
    zarntest::TempDir dir;
    const std::string path = dir / "depot.lock";
    FileLock lock;
    // The lambda reports whether the child got the lock; a pid above zero is required before the
    // parent tries.
    const pid_t child = zarntest::StartLockHolder([&] { return lock.TryLock(path, 0644) == FILE_LOCK_HELD; });
    ASSERT_GT(child, 0);

    FileLock mine;
    EXPECT_EQ(mine.TryLock(path, 0644), FILE_LOCK_BUSY);
    // mine is reused after its BUSY attempt, so a refused object can try again.
    zarntest::StopLockHolder(child);
    EXPECT_EQ(mine.TryLock(path, 0644), FILE_LOCK_HELD); // a holder that died holds nothing
}

TEST(FileLockTest, AFolderThatIsMissingIsNamed)
{
    zarntest::TempDir dir;
    // None of the parent folders exist, and TryLock does not create them.
    const std::string path = dir / "no/such/folder/depot.lock";
    FileLock lock;
    const FileLockResult result = lock.TryLock(path, 0644);
    EXPECT_EQ(result, FILE_LOCK_CANNOT_OPEN);
    // Error keeps the errno of the failed open, and Describe appends its text after the path.
    EXPECT_EQ(lock.Error(), ENOENT);
    EXPECT_EQ(lock.Describe(result), "Cannot open the lock file " + path + ": No such file or directory");
}
