// The depot's protected files and folders, as a served name joined to a folder meets them: the shipped
// layout (the local folder is the program's, ".\"), with paths given in every form a configuration or
// the process has them.
#include "protectedpaths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/tempdir.h"

namespace {

struct CoverCase {
    const char* base; // the folder the name is joined to, relative to the program's folder
    const char* name;
    bool covered;
};

const CoverCase kCases[] = {
    {".\\", "zarnpatch", true},
    {".\\", "renewer", true},
    {".\\", "zarnpatch.xml", true},
    {".\\", "manifest.txt", true},
    {".\\", "manifest.txt.journal", true},
    {".\\", "manifest.txt.lock", true},
    // A folder in a file's place would keep the file from being made.
    {".\\", "manifest.txt.journal\\x", true},
    {".\\", "zarnpatch\\x", true},
    {".\\", "New", true},
    {".\\", "New\\zarn.exe", true},
    {".\\", "Download/2/1-2.patch", true},
    {".\\", "Old\\data\\a.dat", true},
    // The local folder written another way is the same folder.
    {".", "zarnpatch", true},
    {"./", "renewer", true},
    {".\\.\\", "Old", true},
    {"data\\..", "zarnpatch.xml", true},
    // Other files: names differ by case, by a suffix, or lie in another folder.
    {".\\", "Zarnpatch", false},
    {".\\", "zarnpatch.exe", false},
    {".\\", "zarnpatch.xml.bak", false},
    {".\\", "manifest.txt.old", false},
    {".\\", "Newer\\a.dat", false},
    {".\\", "data\\zarnpatch", false},
    {".\\", "data\\Old\\a.dat", false},
    {".\\", "zarn.exe", false},
    // Joined to a working folder, a name belongs there; the other folders and the files stay out of reach.
    {".\\Download\\2", "1-2.patch", false},
    {".\\Download", "2", false},
    {".\\Download\\2", "..\\..\\Old\\a.dat", true},
    {".\\Download\\2", "..\\..\\zarnpatch", true},
};

class ProtectedPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Added as the patching process and the director add them: the program by its absolute path,
        // the configuration as the launcher reads it, the depot's paths as configured.
        ASSERT_TRUE(paths.AddFile((folder + "/zarnpatch").c_str()));
        ASSERT_TRUE(paths.AddFile((folder + "//renewer").c_str()));
        ASSERT_TRUE(paths.AddFile("zarnpatch.xml"));
        ASSERT_TRUE(paths.AddFile(".\\/manifest.txt"));
        ASSERT_TRUE(paths.AddFile(".\\/manifest.txt.journal"));
        ASSERT_TRUE(paths.AddFile(".\\/manifest.txt.lock"));
        ASSERT_TRUE(paths.AddFolder(".\\New"));
        ASSERT_TRUE(paths.AddFolder(".\\Download\\"));
        ASSERT_TRUE(paths.AddFolder("./Old/."));
    }

    zarntest::TempDir tmp;
    zarntest::InFolder here {tmp.path()};
    std::string folder = std::filesystem::canonical(tmp.path()).string(); // as the program finds itself
    HLX::ProtectedPaths paths;
};

TEST_F(ProtectedPathsTest, ServedNamesInTheShippedLayout)
{
    for (const CoverCase& c : kCases)
        EXPECT_EQ(c.covered, paths.Covers(c.base, c.name)) << c.base << " + " << c.name;
}

TEST_F(ProtectedPathsTest, AbsoluteBaseIsTheSameFolder)
{
    EXPECT_TRUE(paths.Covers(folder.c_str(), "zarnpatch"));
    EXPECT_TRUE(paths.Covers((folder + "/").c_str(), "Old\\x"));
    EXPECT_FALSE(paths.Covers(folder.c_str(), "readme.txt"));
    // Resolved once for a whole list, the local folder is the same.
    char resolved[4096];
    EXPECT_TRUE(paths.Covers(HLX::ResolveFolderOnce(".\\", resolved, sizeof resolved), "zarnpatch"));
    EXPECT_EQ(folder, resolved);
    EXPECT_STREQ("", HLX::ResolveFolderOnce("", resolved, sizeof resolved));
}

TEST(ProtectedPaths, NothingProtectedCoversNothing)
{
    HLX::ProtectedPaths paths;
    EXPECT_TRUE(paths.IsEmpty());
    EXPECT_FALSE(paths.Covers(".", "zarnpatch"));
    EXPECT_FALSE(paths.Covers("", "zarnpatch"));
    // An empty path adds nothing.
    EXPECT_TRUE(paths.AddFile(""));
    EXPECT_TRUE(paths.AddFolder(nullptr));
    EXPECT_TRUE(paths.IsEmpty());
}

TEST(ProtectedPaths, WhatCannotBeResolvedRefusesEveryName)
{
    HLX::ProtectedPaths paths;
    ASSERT_TRUE(paths.AddFile("/opt/zarn/zarnpatch"));
    // A folder the name would be joined to that cannot be told.
    EXPECT_TRUE(paths.Covers("", "readme.txt"));
    EXPECT_TRUE(paths.Covers(("/" + std::string(5000, 'a')).c_str(), "readme.txt"));
    EXPECT_FALSE(paths.Covers("/opt/zarn", "readme.txt"));
    // A protected path that does not fit.
    EXPECT_FALSE(paths.AddFile(("/" + std::string(5000, 'a')).c_str()));
    EXPECT_TRUE(paths.Covers("/opt/zarn", "readme.txt"));
    paths.Clear();
    EXPECT_FALSE(paths.Covers("/opt/zarn", "readme.txt"));
    paths.AddUnnamedFile();
    EXPECT_TRUE(paths.Covers("/opt/zarn", "readme.txt"));
}

TEST(ProtectedPaths, ResolvesByTextAlone)
{
    char out[4096];
    ASSERT_TRUE(HLX::ResolvePathText("/opt/zarn/./bin\\..\\\\zarnpatch/", out, sizeof out));
    EXPECT_STREQ("/opt/zarn/zarnpatch", out);
    ASSERT_TRUE(HLX::ResolvePathText("/..\\..", out, sizeof out));
    EXPECT_STREQ("/", out);
    EXPECT_FALSE(HLX::ResolvePathText("/opt/zarn", out, 5));
    EXPECT_STREQ("", out);

    // A link is text like any other name: it is not followed.
    zarntest::TempDir tmp;
    ASSERT_EQ(0, symlink("/", (tmp / "link").c_str()));
    zarntest::InFolder here(tmp.path());
    ASSERT_TRUE(HLX::ResolvePathText(".\\link\\zarnpatch", out, sizeof out));
    EXPECT_EQ(std::filesystem::canonical(tmp.path()).string() + "/link/zarnpatch", out);
}

} // namespace
