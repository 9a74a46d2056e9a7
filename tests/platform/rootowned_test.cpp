// The check a process running as root makes before it relies on a file: root's alone, up to "/".
#include "platform/rootowned.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "support/tempdir.h"

using namespace HLX;

namespace {

const uid_t kOtherUser = 65534;

TEST(RootOwned, EachWayAnotherUserCouldChangeTheFileIsFound)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "files of root and of another user can only be made by root";
    struct Case {
        const char* name;
        // Changes the layout "dir/bin/zarnpatch" (all root's, 0755); returns the path to check.
        std::function<std::string(const std::string& dir)> arrange;
        RootOwnedResult expected;
        const char* where; // where the finding is, below dir; null: not looked at
    };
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
             chmod(program(dir).c_str(), 0775);
             return program(dir);
         },
         ROOT_OWNED_GROUP_WRITABLE, "/bin/zarnpatch"},
        {"the file is world-writable",
         [&](const std::string& dir) {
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
             chmod(dir.c_str(), 0757);
             return program(dir);
         },
         ROOT_OWNED_WORLD_WRITABLE, ""},
        {"sticky folders of root's above, as /tmp",
         [&](const std::string& dir) {
             chmod(dir.c_str(), 01777);
             chmod((dir + "/bin").c_str(), 01775);
             return program(dir);
         },
         ROOT_OWNED, "/bin/zarnpatch"},
        {"the path itself is a sticky world-writable folder",
         [&](const std::string& dir) {
             chmod((dir + "/bin").c_str(), 01757);
             return dir + "/bin";
         },
         ROOT_OWNED_WORLD_WRITABLE, "/bin"},
        {"a sticky folder above belongs to another user",
         [&](const std::string& dir) {
             EXPECT_EQ(chown(dir.c_str(), kOtherUser, kOtherUser), 0);
             chmod(dir.c_str(), 01777);
             return program(dir);
         },
         ROOT_OWNED_OTHER_OWNER, ""},
        {"the entry below a sticky folder belongs to another user",
         [&](const std::string& dir) {
             chmod(dir.c_str(), 01777);
             EXPECT_EQ(chown((dir + "/bin").c_str(), kOtherUser, kOtherUser), 0);
             return program(dir);
         },
         ROOT_OWNED_OTHER_OWNER, "/bin"},
        {"the file is a link to root's file",
         [&](const std::string& dir) {
             rename(program(dir).c_str(), (dir + "/bin/real").c_str());
             EXPECT_EQ(symlink("real", program(dir).c_str()), 0);
             return program(dir);
         },
         ROOT_OWNED_LINK, "/bin/zarnpatch"},
        {"a link in the chain of folders",
         [&](const std::string& dir) {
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
        if (CheckRootOwned(tmp.path(), &base) != ROOT_OWNED)
            GTEST_SKIP() << "the build folder is not root's alone: " << DescribeRootOwnedFinding(base);
        zarntest::MakeDirs(tmp / "bin");
        chmod((tmp / "bin").c_str(), 0755);
        zarntest::WriteFile(tmp / "bin/zarnpatch", "program");
        chmod((tmp / "bin/zarnpatch").c_str(), 0755);

        const std::string path = c.arrange(tmp.path());
        RootOwnedFinding finding;
        EXPECT_EQ(CheckRootOwned(path, &finding), c.expected) << DescribeRootOwnedFinding(finding);
        EXPECT_EQ(finding.result, c.expected);
        if (c.where) {
            EXPECT_EQ(finding.path, tmp.path() + c.where);
        }
        if (c.expected == ROOT_OWNED_OTHER_OWNER) {
            EXPECT_EQ(finding.owner, kOtherUser);
        }
        // Put back what the removal needs.
        chmod(tmp.path().c_str(), 0700);
    }
}

TEST(RootOwned, DescriptionsNameThePathAndTheReason)
{
    RootOwnedFinding f;
    f.path = "/opt/zarn";
    f.result = ROOT_OWNED_GROUP_WRITABLE;
    EXPECT_EQ(DescribeRootOwnedFinding(f), "/opt/zarn is writable by its group");
    f.result = ROOT_OWNED_OTHER_OWNER;
    f.owner = 1000;
    EXPECT_EQ(DescribeRootOwnedFinding(f), "/opt/zarn belongs to user 1000, not to root");
    EXPECT_EQ(CheckRootOwned("relative/path"), ROOT_OWNED_NOT_ABSOLUTE);
    EXPECT_EQ(CheckRootOwned(""), ROOT_OWNED_NOT_ABSOLUTE);
}

} // namespace
