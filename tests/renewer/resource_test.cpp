/*
 * Tests the update-file helpers: reading the update URL, taking a file name from a URL, and
 * judging whether a URL can be used. They also cover creating the cache folders with owner-only
 * modes and moving to the program's folder. Tests that change the environment or the working
 * folder put it back, through ScopedEnv or a chdir to the saved folder.
 */
#include "renewer/updatefile.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

using namespace std::string_literals;
using zarntest::TempDir;

// The test program itself has no URL section: the URL is then empty.
TEST(UpdateFile, NoUrlSectionGivesEmptyUrl)
{
    EXPECT_EQ(HLX::LoadUpdateUrl(), "");
}

TEST(UpdateFile, FileNameFromUrl)
{
    // The cases show that '/' and '\\' both separate parts and a trailing separator is dropped
    // first ("setup/" gives "setup"). A URL with no path gives the host name, and a bare name with
    // no scheme gives an empty result.
    const std::pair<const char*, const char*> cases[] = {
        {"http://dl.example.test/patcher/public/beta/zarn-beta.exe", "zarn-beta.exe"},
        {"http://dl.example.test/patcher/setup/", "setup"},
        {"http://dl.example.test/patcher\\win\\setup.exe", "setup.exe"},
        {"http://dl.example.test/a\\b/setup.exe", "setup.exe"},
        {"http://dl.example.test/a/b\\setup.exe\\", "setup.exe"},
        {"http://dl.example.test//", ""},
        {"http://dl.example.test", "dl.example.test"},
        {"zarn-setup.exe", ""},
        {"", ""},
        {"/", ""},
    };
    // Streaming c.first names the failing case in the report.
    for (const auto& c : cases)
        EXPECT_EQ(HLX::FileNameFromUrl(c.first), c.second) << c.first;
}

// Usable: the name comes from the path. Not usable: no name, the host's name, a name that is a folder,
// another scheme, bytes a URL cannot hold.
TEST(UpdateFile, IsUsableUpdateUrl)
{
    // The "\0x"s literal keeps the NUL byte and the "x" after it. Without the s suffix the string
    // would stop at the NUL and read as a usable URL.
    const std::pair<std::string, bool> cases[] = {
        {"https://dl.example.test/patcher/public/beta/zarn-beta.exe", true},
        {"HTTP://dl.example.test/zarnpatch.deb", true},
        {"http://127.0.0.1:8080/zarnpatch.deb", true},
        {"https://dl.example.test/patcher/setup/", true},
        {"https://dl.example.test/get?name=zarnpatch.deb", true},
        {"file:///opt/installers/zarnpatch.deb", true},
        {"FILE:///opt/installers/zarnpatch.deb", true},
        {"", false},
        {"https://dl.example.test/", false},
        {"https://dl.example.test", false},
        {"https://dl.example.test:8443", false},
        {"https://dl.example.test?zarnpatch.deb", false},
        {"https://dl.example.test//", false},
        {"https://dl.example.test/patcher//", false},
        {"https://dl.example.test/patcher/.", false},
        {"https://dl.example.test/patcher/../", false},
        {"https:///zarnpatch.deb", false},
        {"file://", false},
        {"ftp://dl.example.test/zarnpatch.deb", false},
        {"zarnpatch.deb", false},
        {"/opt/installers/zarnpatch.deb", false},
        {"https://dl.example.test/zarnpatch.deb\n", false},
        {"https://dl.example.test/zarn patch.deb", false},
        {"https://dl.example.test/zarnpatch.deb\0x"s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HLX::IsUsableUpdateUrl(c.first), c.second) << "\"" << c.first << "\"";
}

// The installer waits in the launcher's cache folder: the player's alone, also when an earlier version
// made it open. The cache folder itself is the user's.
TEST(UpdateFile, TheCacheFolderIsThePlayersAlone)
{
    TempDir tmp;
    // The cache root points at the temp folder, set to 0755, so the test can check that only the
    // folders MakeFolders owns are tightened.
    zarntest::ScopedEnv cache("XDG_CACHE_HOME", tmp.path().c_str());
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
    const std::string folder = HLX::UserCacheFolder();
    ASSERT_EQ(folder, tmp / "Corvath/Zarn");
    // The first pass starts with no folders. The second starts with folders already made 0755, and
    // both must end at 0700.
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "folders an earlier version made 0755" : "a first run");
        // This clears the folders left by the previous pass; on the first pass there is nothing to
        // remove.
        std::filesystem::remove_all(tmp / "Corvath");
        if (earlier) {
            zarntest::MakeDirs(folder);
            ASSERT_EQ(chmod((tmp / "Corvath").c_str(), 0755), 0);
            ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        }
        EXPECT_TRUE(HLX::MakeFolders(folder));
        EXPECT_EQ(zarntest::ModeOf(tmp / "Corvath"), 0700u);
        EXPECT_EQ(zarntest::ModeOf(folder), 0700u);
        // The user's cache folder itself keeps the mode it had.
        EXPECT_EQ(zarntest::ModeOf(tmp.path()), 0755u);
    }
}

TEST(UpdateFile, ChangeToProgramFolder)
{
    // The saved folder is restored at the end. The test first moves to a temp folder, so the check
    // shows that the call really changed folders.
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    TempDir dir;
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_TRUE(HLX::ChangeToProgramFolder());
    std::string exe;
    char link[4096];
    // readlink does not add a terminating NUL, so the length n is used to build the string.
    ssize_t n = readlink("/proc/self/exe", link, sizeof link - 1);
    ASSERT_GT(n, 0);
    exe.assign(link, (size_t)n);
    // The expected folder is the executable's path up to its last '/'.
    EXPECT_EQ(HLX::GetCurrentFolder(), exe.substr(0, exe.rfind('/')));
    ASSERT_EQ(chdir(before), 0);
}

} // namespace
