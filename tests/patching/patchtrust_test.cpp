// What a patching process of root's trusts: its program, its configuration (a file or built in) and
// the depot's folders, each checked up to "/" so that no other user could steer it.
#include "quickmendui/patching/patchtrust.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "depotconfig.h"
#include "platform/rootowned.h"
#include "support/tempdir.h"

using namespace HLX;

namespace {

std::string g_builtIn;

} // namespace

// What a build with a configuration compiled in provides; the test sets the bytes.
extern "C" const char* ZarnEmbeddedConfig(unsigned long* size)
{
    *size = (unsigned long)g_builtIn.size();
    return g_builtIn.data();
}

namespace {

const uid_t kOtherUser = 65534;
const char kRefusal[] = "Refusing to patch as root: ";

// "dir/bin/zarnpatch" with its configuration beside it, all root's (0755, the file 0644), in a
// folder root alone can change.
struct Layout {
    Layout()
    {
        Folder("bin", 0755);
        zarntest::WriteFile(program(), "program");
        chmod(program().c_str(), 0755);
        zarntest::WriteFile(tmp / "bin/zarnpatch.xml", "<Config/>");
        chmod((tmp / "bin/zarnpatch.xml").c_str(), 0644);
    }

    std::string program() const { return tmp / "bin/zarnpatch"; }
    void Folder(const std::string& name, unsigned mode)
    {
        zarntest::MakeDirs(tmp / name);
        chmod((tmp / name).c_str(), mode);
    }
    void Owner(const std::string& name) { EXPECT_EQ(lchown((tmp / name).c_str(), kOtherUser, kOtherUser), 0); }
    void Link(const std::string& name, const std::string& target)
    {
        EXPECT_EQ(symlink((tmp / target).c_str(), (tmp / name).c_str()), 0);
    }

    zarntest::RootOwnedTempDir tmp;
};

class PatchTrustTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "files of root and of another user can only be made by root";
        Layout probe;
        RootOwnedFinding base;
        if (CheckRootOwned(probe.tmp.path(), &base) != ROOT_OWNED)
            GTEST_SKIP() << "the test folder is not root's alone: " << DescribeRootOwnedFinding(base);
    }
    void TearDown() override { g_builtIn.clear(); }
};

TEST_F(PatchTrustTest, ProgramAndConfigurationWithAndWithoutABuiltInConfiguration)
{
    struct Case {
        const char* name;
        std::function<void(Layout&)> arrange;
        // What each finds, and below the test folder where: with the file beside the program, and
        // with a configuration built in (no file is read).
        PatchTrust withFile;
        PatchTrust builtIn;
        const char* where;
    };
    const Case cases[] = {
        {"all root's", [](Layout&) {}, PATCH_TRUSTED, PATCH_TRUSTED, ""},
        {"the program's folder is group-writable", [](Layout& t) { chmod((t.tmp / "bin").c_str(), 0775); },
         PATCH_TRUST_REFUSED, PATCH_TRUST_REFUSED, "/bin is writable by its group"},
        {"the program's folder is a link",
         [](Layout& t) {
             rename((t.tmp / "bin").c_str(), (t.tmp / "real").c_str());
             t.Link("bin", "real");
         },
         PATCH_TRUST_REFUSED, PATCH_TRUST_REFUSED, "/bin is a symbolic link"},
        {"a folder above the program belongs to another user",
         [](Layout& t) { EXPECT_EQ(chown(t.tmp.path().c_str(), kOtherUser, kOtherUser), 0); }, PATCH_TRUST_REFUSED,
         PATCH_TRUST_REFUSED, " belongs to user 65534, not to root"},
        {"the program belongs to another user", [](Layout& t) { t.Owner("bin/zarnpatch"); }, PATCH_TRUST_REFUSED,
         PATCH_TRUST_REFUSED, "/bin/zarnpatch belongs to user 65534, not to root"},
        {"the configuration is writable by others",
         [](Layout& t) { chmod((t.tmp / "bin/zarnpatch.xml").c_str(), 0646); }, PATCH_TRUST_REFUSED, PATCH_TRUSTED,
         "/bin/zarnpatch.xml is writable by others"},
        {"the configuration belongs to another user", [](Layout& t) { t.Owner("bin/zarnpatch.xml"); },
         PATCH_TRUST_REFUSED, PATCH_TRUSTED, "/bin/zarnpatch.xml belongs to user 65534, not to root"},
        {"no configuration in a folder of root's alone",
         [](Layout& t) { unlink((t.tmp / "bin/zarnpatch.xml").c_str()); }, PATCH_TRUSTED, PATCH_TRUSTED, ""},
        // Others may add to a sticky folder: one could put a configuration there after the check.
        {"no configuration in a sticky folder that others may write",
         [](Layout& t) {
             unlink((t.tmp / "bin/zarnpatch.xml").c_str());
             chmod((t.tmp / "bin").c_str(), 01757);
         },
         PATCH_TRUST_REFUSED, PATCH_TRUSTED, "/bin is writable by others"},
        {"root's configuration in a sticky folder", [](Layout& t) { chmod((t.tmp / "bin").c_str(), 01757); },
         PATCH_TRUSTED, PATCH_TRUSTED, ""},
        {"no program", [](Layout& t) { unlink(t.program().c_str()); }, PATCH_TRUST_NO_PROGRAM, PATCH_TRUST_NO_PROGRAM,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout fresh;
        c.arrange(fresh);
        for (bool builtIn : {false, true}) {
            SCOPED_TRACE(builtIn ? "built in" : "beside the program");
            const PatchTrust expected = builtIn ? c.builtIn : c.withFile;
            std::string reason;
            EXPECT_EQ(CheckPatchProgramTrust(fresh.program(), builtIn, &reason), expected) << reason;
            if (expected == PATCH_TRUST_REFUSED) {
                EXPECT_EQ(reason, kRefusal + fresh.tmp.path() + c.where);
            }
        }
    }
}

TEST_F(PatchTrustTest, EachDepotFolderAndEveryFolderAboveIt)
{
    struct Case {
        const char* name;
        std::function<void(Layout&)> arrange;
        // LocalDir, ApplyDir, DownloadDir, OldDir as configured; "@" stands for the test folder.
        const char* folders[4];
        const char* refused; // null: trusted; else the finding, after the test folder
    };
    const Case cases[] = {
        {"the shipped layout below the program's folder, not made yet",
         [](Layout&) {},
         {".\\", ".\\New", ".\\Download", ".\\Old"},
         nullptr},
        {"the same with the program's folder group-writable",
         [](Layout& t) { chmod((t.tmp / "bin").c_str(), 0775); },
         {".\\", ".\\New", ".\\Download", ".\\Old"},
         "/bin is writable by its group"},
        {"folders of root's, named with either separator",
         [](Layout& t) { t.Folder("game/New", 0755); },
         {"@/game", "@\\game\\New", "@/game//Download/", "@/game/./Old"},
         nullptr},
        {"the local folder belongs to another user",
         [](Layout& t) {
             t.Folder("game", 0755);
             t.Owner("game");
         },
         {"@/game", "@/game/New", "@/game/Download", "@/game/Old"},
         "/game belongs to user 65534, not to root"},
        {"the apply folder is a link into a folder of root's",
         [](Layout& t) {
             t.Folder("game", 0755);
             t.Folder("root-only", 0700);
             t.Link("game/New", "root-only");
         },
         {"@/game", "@/game/New", "@/game/Download", "@/game/Old"},
         "/game/New is a symbolic link"},
        {"the download folder is group-writable",
         [](Layout& t) { t.Folder("game/Download", 0775); },
         {"@/game", "@/game/New", "@/game/Download", "@/game/Old"},
         "/game/Download is writable by its group"},
        {"the old folder is writable by others",
         [](Layout& t) { t.Folder("game/Old", 0757); },
         {"@/game", "@/game/New", "@/game/Download", "@/game/Old"},
         "/game/Old is writable by others"},
        {"a missing folder: the nearest folder that would hold it is checked",
         [](Layout& t) { t.Folder("games", 0775); },
         {"", "", "@/games/live/cache/Download", ""},
         "/games is writable by its group"},
        {"a missing folder in a sticky folder others may write (others could make it first)",
         [](Layout& t) { t.Folder("shared", 01777); },
         {"@/shared/game", "", "", ""},
         "/shared is writable by its group"},
        {"a folder of root's in a sticky folder, as one under /tmp",
         [](Layout& t) {
             t.Folder("shared", 01777);
             t.Folder("shared/game", 0755);
         },
         {"@/shared/game", "@/shared/game/New", "@/shared/game/Download", "@/shared/game/Old"},
         nullptr},
        {"a folder of another user's in a sticky folder",
         [](Layout& t) {
             t.Folder("shared", 01777);
             t.Folder("shared/game", 0755);
             t.Owner("shared/game");
         },
         {"@/shared/game", "", "", ""},
         "/shared/game belongs to user 65534, not to root"},
        {"\"..\" from the program's folder to a sibling of root's",
         [](Layout& t) { t.Folder("game", 0755); },
         {"..\\game", "..\\game\\New", "", ""},
         nullptr},
        {"\"..\" from the program's folder to a sibling of another user's",
         [](Layout& t) {
             t.Folder("game", 0755);
             t.Owner("game");
         },
         {"..\\game", "", "", ""},
         "/game belongs to user 65534, not to root"},
        // Through a link ".." leads elsewhere than the text says: the link is refused.
        {"\"..\" out of a link",
         [](Layout& t) {
             t.Folder("elsewhere/deep", 0755);
             t.Folder("elsewhere/game", 0755);
             t.Owner("elsewhere/game");
             t.Folder("game", 0755);
             t.Link("link", "elsewhere/deep");
         },
         {"@/link/../game", "", "", ""},
         "/link is a symbolic link"},
        {"no folders configured", [](Layout&) {}, {"", "", "", ""}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout fresh;
        c.arrange(fresh);
        DepotConfig depot;
        const char* keys[] = {"LocalDir", "ApplyDir", "DownloadDir", "OldDir"};
        for (int i = 0; i < 4; ++i) {
            std::string folder = c.folders[i];
            if (!folder.empty() && folder[0] == '@')
                folder = fresh.tmp.path() + folder.substr(1);
            depot.SetValue(keys[i], folder.c_str());
        }
        std::string reason;
        const PatchTrust trust = CheckDepotFoldersTrust(depot, fresh.tmp / "bin", &reason);
        if (!c.refused) {
            EXPECT_EQ(trust, PATCH_TRUSTED) << reason;
        } else {
            EXPECT_EQ(trust, PATCH_TRUST_REFUSED);
            EXPECT_EQ(reason, kRefusal + fresh.tmp.path() + c.refused);
        }
    }
}

// The depot checked is the one the patching process would patch: the first of its name in the
// configuration it reads, built in before the file beside the program.
TEST_F(PatchTrustTest, TheDepotIsLookedUpInTheConfigurationTheProcessReads)
{
    Layout t;
    t.Folder("theirs", 0755);
    t.Owner("theirs");
    t.Folder("ours", 0755);
    const std::string config = "<Config><Depots>"
                               "<Depot Name=\"Live\"><LocalDir>" +
                               t.tmp / "theirs" +
                               "</LocalDir></Depot>"
                               "<Depot Name=\"Test\"><LocalDir>..\\ours</LocalDir></Depot>"
                               "<Depot Name=\"Live\"><LocalDir>" +
                               t.tmp / "ours" +
                               "</LocalDir></Depot>"
                               "</Depots></Config>";
    const std::string refusal = kRefusal + t.tmp / "theirs" + " belongs to user 65534, not to root";
    zarntest::WriteFile(t.tmp / "bin/zarnpatch.xml", config);
    std::string reason;
    EXPECT_EQ(CheckPatchDepotTrust(t.program(), "Live", false, &reason), PATCH_TRUST_REFUSED);
    EXPECT_EQ(reason, refusal);
    EXPECT_EQ(CheckPatchDepotTrust(t.program(), "Test", false, &reason), PATCH_TRUSTED) << reason;
    // No such depot, or no configuration: the process patches nothing.
    EXPECT_EQ(CheckPatchDepotTrust(t.program(), "Other", false, &reason), PATCH_TRUSTED) << reason;
    unlink((t.tmp / "bin/zarnpatch.xml").c_str());
    EXPECT_EQ(CheckPatchDepotTrust(t.program(), "Live", false, &reason), PATCH_TRUSTED) << reason;

    // Built in, the file beside the program is not what counts.
    zarntest::WriteFile(t.tmp / "bin/zarnpatch.xml", "<Config><Depots><Depot Name=\"Live\"><LocalDir>" +
                                                         t.tmp / "ours" + "</LocalDir></Depot></Depots></Config>");
    g_builtIn = config;
    ASSERT_TRUE(HasBuiltInConfig());
    reason.clear();
    EXPECT_EQ(CheckPatchDepotTrust(t.program(), "Live", true, &reason), PATCH_TRUST_REFUSED);
    EXPECT_EQ(reason, refusal);
    EXPECT_EQ(CheckPatchDepotTrust(t.program(), "Live", false, &reason), PATCH_TRUSTED) << reason;
    g_builtIn.clear();
    EXPECT_FALSE(HasBuiltInConfig());
}

} // namespace
