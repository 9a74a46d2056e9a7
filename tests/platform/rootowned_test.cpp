// The check a process running as root makes before it relies on a file: root's alone, up to "/".
#include "platform/rootowned.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "support/tempdir.h"

using namespace HLX;

namespace {

// A user id other than root's, used to give files and folders away.
const uid_t kOtherUser = 65534;

TEST(RootOwned, EachWayAnotherUserCouldChangeTheFileIsFound)
{
    // Only root can chown files to another user and make root-owned layouts.
    if (geteuid() != 0)
        GTEST_SKIP() << "files of root and of another user can only be made by root";
    struct Case {
        const char* name;
        // Changes the layout "dir/bin/zarnpatch" (all root's, 0755); returns the path to check.
        std::function<std::string(const std::string& dir)> arrange;
        RootOwnedResult expected;
        const char* where; // where the finding is, below dir; null: not looked at
    };
    // The path checked in most cases: the program file inside the layout.
    const auto program = [](const std::string& dir) { return dir + "/bin/zarnpatch"; };
    const Case cases[] = {
        {"root's file in root's folders", program, ROOT_OWNED, "/bin/zarnpatch"},
        {"the file belongs to another user",
         [&](const std::string& dir) {
             EXPECT_EQ(chown(program(dir).c_str(), kOtherUser, kOtherUser), 0);
             return program(dir);
         },
         ROOT_OWNED_OTHER_OWNER, "/bin/zarnpatch"},
        {"the file is group-writable",
         [&](const std::string& dir) {
             // 0775 sets the group write bit only.
             chmod(program(dir).c_str(), 0775);
             return program(dir);
         },
         ROOT_OWNED_GROUP_WRITABLE, "/bin/zarnpatch"},
        {"the file is world-writable",
         [&](const std::string& dir) {
             // 0757 sets the others write bit without the group bit, so the two are told apart.
             chmod(program(dir).c_str(), 0757);
             return program(dir);
         },
         ROOT_OWNED_WORLD_WRITABLE, "/bin/zarnpatch"},
        {"its folder belongs to another user",
         [&](const std::string& dir) {
             EXPECT_EQ(chown((dir + "/bin").c_str(), kOtherUser, kOtherUser), 0);
             return program(dir);
         },
         ROOT_OWNED_OTHER_OWNER, "/bin"},
        {"its folder is group-writable",
         [&](const std::string& dir) {
             chmod((dir + "/bin").c_str(), 0775);
             return program(dir);
         },
         ROOT_OWNED_GROUP_WRITABLE, "/bin"},
        {"a writable folder further up",
         [&](const std::string& dir) {
             // The temp folder itself becomes open to all; where is "" because the finding names
             // that folder itself.
             chmod(dir.c_str(), 0757);
             return program(dir);
         },
         ROOT_OWNED_WORLD_WRITABLE, ""},
        {"sticky folders of root's above, as /tmp",
         [&](const std::string& dir) {
             // With the sticky bit, as on /tmp, only an entry's owner (or the folder's) may rename
             // or remove it. So root's sticky folders, even group- or world-writable, are accepted
             // while the entries below are root's.
             chmod(dir.c_str(), 01777);
             chmod((dir + "/bin").c_str(), 01775);
             return program(dir);
         },
         ROOT_OWNED, "/bin/zarnpatch"},
        {"the path itself is a sticky world-writable folder",
         [&](const std::string& dir) {
             // The sticky bit protects only entries below; a checked path that is itself a
             // world-writable folder is refused.
             chmod((dir + "/bin").c_str(), 01757);
             return dir + "/bin";
         },
         ROOT_OWNED_WORLD_WRITABLE, "/bin"},
        {"a sticky folder above belongs to another user",
         [&](const std::string& dir) {
             // A sticky folder owned by another user is refused: its owner can still remove and
             // replace what is inside it.
             EXPECT_EQ(chown(dir.c_str(), kOtherUser, kOtherUser), 0);
             chmod(dir.c_str(), 01777);
             return program(dir);
         },
         ROOT_OWNED_OTHER_OWNER, ""},
        {"the entry below a sticky folder belongs to another user",
         [&](const std::string& dir) {
             // The sticky folder is root's, but the entry below it belongs to another user, and
             // that entry is what is named.
             chmod(dir.c_str(), 01777);
             EXPECT_EQ(chown((dir + "/bin").c_str(), kOtherUser, kOtherUser), 0);
             return program(dir);
         },
         ROOT_OWNED_OTHER_OWNER, "/bin"},
        {"the file is a link to root's file",
         [&](const std::string& dir) {
             // The last component is a link whose target is root's file; it is refused as a link
             // anyway.
             rename(program(dir).c_str(), (dir + "/bin/real").c_str());
             EXPECT_EQ(symlink("real", program(dir).c_str()), 0);
             return program(dir);
         },
         ROOT_OWNED_LINK, "/bin/zarnpatch"},
        {"a link in the chain of folders",
         [&](const std::string& dir) {
             // A link among the folders of the path is refused too, even though it leads to root's
             // folder.
             rename((dir + "/bin").c_str(), (dir + "/real").c_str());
             EXPECT_EQ(symlink("real", (dir + "/bin").c_str()), 0);
             return program(dir);
         },
         ROOT_OWNED_LINK, "/bin"},
        {"no such file",
         [&](const std::string& dir) {
             unlink(program(dir).c_str());
             return program(dir);
         },
         ROOT_OWNED_MISSING, "/bin/zarnpatch"},
        {"a path that climbs out with ..", [&](const std::string& dir) { return dir + "/bin/../bin/zarnpatch"; },
         ROOT_OWNED_NOT_ABSOLUTE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zarntest::RootOwnedTempDir tmp;
        RootOwnedFinding base;
        // If the temp base is not root's alone, every case would fail for reasons outside its own
        // change, so the whole test is skipped.
        if (CheckRootOwned(tmp.path(), &base) != ROOT_OWNED)
            GTEST_SKIP() << "the build folder is not root's alone: " << DescribeRootOwnedFinding(base);
        // Rebuilds the layout "bin/zarnpatch", all root's and 0755, for each case before arrange
        // changes it.
        zarntest::MakeDirs(tmp / "bin");
        chmod((tmp / "bin").c_str(), 0755);
        zarntest::WriteFile(tmp / "bin/zarnpatch", "program");
        chmod((tmp / "bin/zarnpatch").c_str(), 0755);

        const std::string path = c.arrange(tmp.path());
        RootOwnedFinding finding;
        // The return value and finding.result must agree.
        EXPECT_EQ(CheckRootOwned(path, &finding), c.expected) << DescribeRootOwnedFinding(finding);
        EXPECT_EQ(finding.result, c.expected);
        if (c.where) {
            // finding.path is the temp folder plus where, so "" names the temp folder itself.
            EXPECT_EQ(finding.path, tmp.path() + c.where);
        }
        if (c.expected == ROOT_OWNED_OTHER_OWNER) {
            // For a wrong owner the finding also names that owner's uid.
            EXPECT_EQ(finding.owner, kOtherUser);
        }
        // Put back what the removal needs.
        chmod(tmp.path().c_str(), 0700);
    }
}

// The walk ends at "/" only once it has looked at it: in a folder made the filesystem root (chroot),
// a root-owned file below a root that another user owns or may write is refused, naming "/".
TEST(RootOwned, TheFilesystemRootIsLookedAtToo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user and make it the filesystem root";
    struct Case {
        const char* name;
        uid_t owner;
        mode_t mode;
        const char* described; // what the child finds for /bin/zarnpatch
    } cases[] = {
        {"root's alone", 0, 0755, "/bin/zarnpatch can be changed by root alone"},
        {"another user's", kOtherUser, 0755, "/ belongs to user 65534, not to root"},
        {"writable by its group", 0, 0775, "/ is writable by its group"},
        {"writable by others", 0, 0757, "/ is writable by others"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zarntest::TempDir tmp;
        zarntest::MakeDirs(tmp / "bin");
        chmod((tmp / "bin").c_str(), 0755);
        zarntest::WriteFile(tmp / "bin/zarnpatch", "program");
        chmod((tmp / "bin/zarnpatch").c_str(), 0755);
        // The temp folder becomes "/" in the child, so its owner and mode are those of the root
        // being tested.
        ASSERT_EQ(chown(tmp.path().c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(tmp.path().c_str(), c.mode), 0);

        // The child reports what it found on a pipe: its filesystem root is no longer ours.
        int fds[2];
        // O_CLOEXEC keeps the pipe from leaking into any program started later.
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // After chroot, chdir("/") moves the working folder inside the new root; exit status 2
            // marks either failure.
            if (chroot(tmp.path().c_str()) != 0 || chdir("/") != 0)
                _exit(2);
            RootOwnedFinding finding;
            // The result code is not checked here; the description carries it to the parent.
            CheckRootOwned("/bin/zarnpatch", &finding);
            const std::string text = DescribeRootOwnedFinding(finding);
            // Exit 0 only when the whole text went out in one write.
            _exit(write(fds[1], text.data(), text.size()) == ssize_t(text.size()) ? 0 : 3);
        }
        // The parent closes its write end so that read returns 0 once the child has exited.
        close(fds[1]);
        std::string found;
        char buffer[256];
        // Reads until end of file or error, appending each piece.
        for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;)
            found.append(buffer, size_t(n));
        close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // A status other than 0 means the child failed before reporting, so found would say
        // nothing.
        ASSERT_EQ(WEXITSTATUS(status), 0) << "2: no chroot, 3: no report";
        EXPECT_EQ(found, c.described);
        chmod(tmp.path().c_str(), 0700);
    }
}

// Formatting uses only the fields of the finding, and both checks below are rejected before any
// file is examined, so this test needs no root.
TEST(RootOwned, DescriptionsNameThePathAndTheReason)
{
    RootOwnedFinding f;
    f.path = "/opt/zarn";
    f.result = ROOT_OWNED_GROUP_WRITABLE;
    EXPECT_EQ(DescribeRootOwnedFinding(f), "/opt/zarn is writable by its group");
    f.result = ROOT_OWNED_OTHER_OWNER;
    f.owner = 1000;
    EXPECT_EQ(DescribeRootOwnedFinding(f), "/opt/zarn belongs to user 1000, not to root");
    // The finding argument may be left out when only the result is needed.
    EXPECT_EQ(CheckRootOwned("relative/path"), ROOT_OWNED_NOT_ABSOLUTE);
    EXPECT_EQ(CheckRootOwned(""), ROOT_OWNED_NOT_ABSOLUTE);
}

} // namespace
