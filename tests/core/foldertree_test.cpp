#include "core/foldertree.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/tempdir.h"
#include "support/testdata.h"

namespace {

using zarntest::Exists;
using zarntest::ReadFile;
using zarntest::TempDir;

// root/{data/old.dat, file}; victims/{file} outside; links planted in the tree point at the victims.
class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = tmp / "root";
        zarntest::WriteTree(root, {{"data/old.dat", "old"}, {"file", "file"}});
        zarntest::WriteTree(tmp / "victims", {{"file", "victim"}});
    }
    void Plant(const std::string& at, const std::string& target)
    {
        ASSERT_EQ(0, symlink(target.c_str(), (root + "/" + at).c_str())) << at;
    }
    // Writes bytes to name through a freshly opened tree; the errno when it could not open.
    int Write(const char* name, const char* bytes)
    {
        HLX::FolderTree tree;
        if (int error = tree.Open(root.c_str(), false))
            return error;
        FILE* file = tree.OpenForWriting(name);
        if (!file)
            return errno;
        fputs(bytes, file);
        fclose(file);
        return 0;
    }
    TempDir tmp;
    std::string root;
};

TEST_F(FolderTreeTest, WritesBelowTheRootMakingItsFolders)
{
    EXPECT_EQ(0, Write("new\\deep/file.dat", "made"));
    EXPECT_EQ("made", ReadFile(root + "/new/deep/file.dat"));
    EXPECT_EQ(0, Write("file", "FI"));
    EXPECT_EQ("FIle", ReadFile(root + "/file")) << "the bytes stay until the caller cuts them";

    HLX::FolderTree made;
    EXPECT_EQ(0, made.Open((tmp / "fresh/tree").c_str(), false));
    EXPECT_STREQ((tmp / "fresh/tree").c_str(), made.Root());
    EXPECT_TRUE(zarntest::ModeOf(tmp / "fresh/tree") != 0) << "a missing root is made";
}

TEST_F(FolderTreeTest, LinksPlantedInTheTreeAreNeverFollowed)
{
    Plant("link.dat", tmp / "victims/file");
    Plant("linked", tmp / "victims");
    const struct Case {
        const char* name;
        int error;
    } cases[] = {
        {"link.dat", ELOOP},        // a link where the file goes
        {"linked\\file", ENOTDIR},  // a link where a folder goes
        {"linked\\new", ENOTDIR},   // ... also for a file not there yet
        {"file\\x", ENOTDIR},       // a file where a folder goes
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error, Write(c.name, "attacker's bytes")) << c.name;
    EXPECT_EQ("victim", ReadFile(tmp / "victims/file"));
    EXPECT_FALSE(Exists(tmp / "victims/new"));

    HLX::FolderTree tree;
    ASSERT_EQ(0, tree.Open(root.c_str(), false));
    EXPECT_EQ(ENOTDIR, tree.RemoveFile("linked/file"));
    EXPECT_EQ("victim", ReadFile(tmp / "victims/file"));
    EXPECT_EQ(0, tree.RemoveFile("link.dat")) << "a link itself can go";
    EXPECT_EQ("victim", ReadFile(tmp / "victims/file"));
    EXPECT_EQ(ENOENT, tree.RemoveFile("data\\none"));
    EXPECT_EQ(ENOENT, tree.RemoveFile("nofolder\\none"));
    EXPECT_EQ(0, tree.RemoveFile("data\\old.dat"));
    EXPECT_FALSE(Exists(root + "/data/old.dat"));
}

TEST_F(FolderTreeTest, TheRootItselfMayBeALinkOnlyWhenTheCallerSaysSo)
{
    ASSERT_EQ(0, symlink(root.c_str(), (tmp / "alias").c_str()));
    HLX::FolderTree tree;
    EXPECT_EQ(ENOTDIR, tree.Open((tmp / "alias").c_str(), false));
    EXPECT_EQ(nullptr, tree.OpenForWriting("x"));
    EXPECT_EQ(0, tree.Open((tmp / "alias").c_str(), true));
    EXPECT_EQ(0, tree.Open((tmp.path() + "/alias/data").c_str(), false)) << "links above the root are the caller's";
    EXPECT_EQ(EINVAL, tree.Open("", false));
}

TEST_F(FolderTreeTest, AFolderSwappedAfterItWasUsedKeepsWritesInIt)
{
    // The last folder stays open: a later swap of its name cannot redirect the next file.
    HLX::FolderTree tree;
    ASSERT_EQ(0, tree.Open(root.c_str(), false));
    FILE* first = tree.OpenForWriting("data\\one.dat");
    ASSERT_NE(nullptr, first);
    fclose(first);
    ASSERT_EQ(0, rename((root + "/data").c_str(), (root + "/away").c_str()));
    Plant("data", tmp / "victims");
    FILE* second = tree.OpenForWriting("data\\file");
    ASSERT_NE(nullptr, second);
    fputs("into the folder checked", second);
    fclose(second);
    EXPECT_EQ("victim", ReadFile(tmp / "victims/file"));
    EXPECT_EQ("into the folder checked", ReadFile(root + "/away/file"));
}

TEST_F(FolderTreeTest, OpenParentTakesTheCallersPathAsItIs)
{
    ASSERT_EQ(0, symlink((root + "/data").c_str(), (tmp / "datalink").c_str()));
    HLX::FolderTree tree;
    const char* name = nullptr;
    const std::string path = tmp.path() + "\\datalink\\new.dat";
    ASSERT_EQ(0, tree.OpenParent(path.c_str(), &name));
    EXPECT_STREQ("new.dat", name);
    FILE* file = tree.OpenForWriting(name);
    ASSERT_NE(nullptr, file);
    fclose(file);
    EXPECT_TRUE(Exists(root + "/data/new.dat"));
    const std::string folderOnly = tmp / "ends/";
    EXPECT_EQ(EINVAL, tree.OpenParent(folderOnly.c_str(), &name));
    EXPECT_EQ(EINVAL, tree.OpenParent(nullptr, &name));
}

} // namespace
