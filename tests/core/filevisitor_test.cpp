#include "core/filevisitor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "support/tempdir.h"
#include "support/testdata.h"

namespace {

using zarntest::Exists;
using zarntest::MakeDirs;
using zarntest::ReadFile;
using zarntest::TempDir;
using zarntest::WriteFile;

struct Seen {
    std::string full;
    bool isDirectory;
    bool isSymlink;
    uint64_t size;
};

class RecordingVisitor : public HLX::FileVisitor {
public:
    void Visit(const char* relativePath, const char* fullPath, const HLX::fs::DirEntry* info) override
    {
        seen[relativePath] = Seen{fullPath, info->isDirectory, info->isSymlink, info->size};
    }
    std::map<std::string, Seen> seen;
};

// root/{top.txt, d/{in.txt, e/}, link -> outside}, outside/{keep.txt}
class Tree : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = tmp / "root";
        MakeDirs(root + "/d/e");
        WriteFile(root + "/top.txt", "top");
        WriteFile(root + "/d/in.txt", "inner");
        MakeDirs(tmp / "outside");
        WriteFile(tmp / "outside/keep.txt", "keep");
        ASSERT_EQ(0, symlink((tmp / "outside").c_str(), (root + "/link").c_str()));
    }
    TempDir tmp;
    std::string root;
};

TEST_F(Tree, WalkVisitsOneLevelWithoutFollowingLinks)
{
    RecordingVisitor top;
    HLX::WalkDirectory(&top, root.c_str(), "");
    EXPECT_TRUE(top.m_success);
    ASSERT_EQ(3u, top.seen.size());
    EXPECT_EQ(root + "\\top.txt", top.seen["top.txt"].full);
    EXPECT_EQ(3u, top.seen["top.txt"].size);
    EXPECT_TRUE(top.seen["d"].isDirectory);
    EXPECT_TRUE(top.seen["link"].isSymlink);
    EXPECT_FALSE(top.seen["link"].isDirectory);

    RecordingVisitor inner;
    HLX::WalkDirectory(&inner, root.c_str(), "d");
    EXPECT_TRUE(inner.m_success);
    ASSERT_EQ(2u, inner.seen.size());
    EXPECT_EQ(root + "\\d\\in.txt", inner.seen["d\\in.txt"].full);
    EXPECT_TRUE(inner.seen["d\\e"].isDirectory);
}

TEST_F(Tree, WalkOfAMissingFolderSucceedsWithNothing)
{
    RecordingVisitor v;
    HLX::WalkDirectory(&v, (tmp / "none").c_str(), "");
    EXPECT_TRUE(v.m_success);
    EXPECT_TRUE(v.seen.empty());
}

TEST_F(Tree, WalkFailures)
{
    RecordingVisitor ofFile;
    HLX::WalkDirectory(&ofFile, (root + "/top.txt").c_str(), "");
    EXPECT_FALSE(ofFile.m_success) << "a file is not a folder";

    // A name holding '\' cannot be named through our paths: reported, not visited.
    WriteFile(root + "/d/e/odd\\name", "x");
    RecordingVisitor odd;
    HLX::WalkDirectory(&odd, root.c_str(), "d\\e");
    EXPECT_FALSE(odd.m_success);
    EXPECT_TRUE(odd.seen.empty());
}

TEST_F(Tree, WalkNeverCutsAPath)
{
    // A folder whose own path fits but whose entries' paths do not.
    std::string deep = tmp.path();
    while (deep.size() < HLX::kMaxPathLength - 60)
        deep.append("/").append(std::min<size_t>(200, HLX::kMaxPathLength - 60 - deep.size()) + 1, 'p');
    MakeDirs(deep);
    WriteFile(deep + "/" + std::string(100, 'f'), "x");
    WriteFile(deep + "/short", "x");
    RecordingVisitor v;
    HLX::WalkDirectory(&v, deep.c_str(), "");
    EXPECT_FALSE(v.m_success);
    ASSERT_EQ(1u, v.seen.size());
    EXPECT_EQ(1u, v.seen.count("short"));

    // The removal names every entry in its folder's descriptor: no path is composed, none cut.
    EXPECT_TRUE(HLX::RemoveDirectoryTree(deep.c_str()));
    EXPECT_FALSE(Exists(deep));
}

TEST_F(Tree, RemoveDirectoryTreeRemovesEverythingButWhatLinksPointTo)
{
    ASSERT_EQ(0, chmod((root + "/d/in.txt").c_str(), 0444));
    ASSERT_EQ(0, symlink((tmp / "outside/keep.txt").c_str(), (root + "/d/filelink").c_str()));
    ASSERT_EQ(0, chmod((tmp / "outside/keep.txt").c_str(), 0444));

    EXPECT_TRUE(HLX::RemoveDirectoryTree(root.c_str()));
    EXPECT_FALSE(Exists(root));
    EXPECT_EQ("keep", ReadFile(tmp / "outside/keep.txt"));
    struct stat st;
    ASSERT_EQ(0, stat((tmp / "outside/keep.txt").c_str(), &st));
    EXPECT_EQ(0444u, st.st_mode & 07777);
}

TEST_F(Tree, RemoveDirectoryTreeTakesStoredPaths)
{
    EXPECT_TRUE(HLX::RemoveDirectoryTree((tmp.path() + "\\root\\").c_str()));
    EXPECT_FALSE(Exists(root));
    EXPECT_TRUE(Exists(tmp / "outside/keep.txt"));
}

TEST_F(Tree, RemoveDirectoryTreeRefusals)
{
    EXPECT_TRUE(HLX::RemoveDirectoryTree((tmp / "none").c_str())) << "nothing to remove";
    EXPECT_FALSE(HLX::RemoveDirectoryTree(""));
    EXPECT_FALSE(HLX::RemoveDirectoryTree(nullptr));

    // A tree named through a link (with or without a trailing separator) is not followed.
    for (const std::string& viaLink : {root + "/link", root + "/link/", root + "\\link\\"}) {
        EXPECT_FALSE(HLX::RemoveDirectoryTree(viaLink.c_str())) << viaLink;
        EXPECT_EQ("keep", ReadFile(tmp / "outside/keep.txt"));
    }

    // Something that cannot be removed keeps the folder, and the result says so.
    EXPECT_FALSE(HLX::RemoveDirectoryTree((root + "/top.txt").c_str()));
    EXPECT_TRUE(Exists(root + "/top.txt"));
}

TEST_F(Tree, RemoveDirectoryTreeNeverChangesAModeAnotherNameShares)
{
    // A hard link in the tree to a read-only file outside: removing it must not touch the file.
    ASSERT_EQ(0, chmod((tmp / "outside/keep.txt").c_str(), 0444));
    ASSERT_EQ(0, link((tmp / "outside/keep.txt").c_str(), (root + "/d/hard").c_str()));

    EXPECT_TRUE(HLX::RemoveDirectoryTree(root.c_str()));
    EXPECT_FALSE(Exists(root));
    EXPECT_EQ(0444u, zarntest::ModeOf(tmp / "outside/keep.txt"));
}

// Swaps the folder named g_swap for a link to g_victim the moment a walk is about to enter it,
// after the walk saw it as a folder: the race made certain.
std::string g_swap;
std::string g_victim;

void SwapForLink(int parent, const char* name)
{
    if (g_swap != name)
        return;
    g_swap.clear();
    ASSERT_EQ(0, renameat(parent, name, parent, "swapped-away"));
    ASSERT_EQ(0, symlinkat(g_victim.c_str(), parent, name));
}

class SwappedMidWalk : public Tree {
protected:
    void SetUp() override
    {
        Tree::SetUp();
        g_swap = "d";
        g_victim = tmp / "outside";
        HLX::fs::SetOpenFolderHook(SwapForLink);
    }
    void TearDown() override
    {
        HLX::fs::SetOpenFolderHook(nullptr);
        EXPECT_TRUE(g_swap.empty()) << "the walk never entered the folder";
        EXPECT_EQ("keep", ReadFile(tmp / "outside/keep.txt"));
    }
};

TEST_F(SwappedMidWalk, TreeRemovalRefusesToEnter)
{
    EXPECT_FALSE(HLX::RemoveDirectoryTree(root.c_str()));
    EXPECT_TRUE(Exists(root + "/d")) << "the link is left for the caller to see";
}

TEST_F(SwappedMidWalk, WalkBelowTheRootRefusesToEnter)
{
    RecordingVisitor v;
    HLX::WalkDirectory(&v, root.c_str(), "d");
    EXPECT_FALSE(v.m_success);
    EXPECT_TRUE(v.seen.empty());
}

TEST_F(SwappedMidWalk, ComparisonRefusesToEnter)
{
    MakeDirs(tmp / "b/d");
    WriteFile(tmp / "b/top.txt", "top");
    WriteFile(tmp / "b/outside-copy", "keep");
    HLX::ComparisonWalker walker(root.c_str(), (tmp / "b").c_str());
    ::testing::internal::CaptureStderr();
    HLX::WalkDirectory(&walker, root.c_str(), "");
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(walker.m_success);
    EXPECT_EQ(std::string::npos, errors.find("keep.txt")) << errors;
}

class Compare : public ::testing::Test {
protected:
    void SetUp() override
    {
        a = tmp / "a";
        b = tmp / "b";
        std::string big(100000, 'q');
        for (const std::string& r : {a, b}) {
            MakeDirs(r + "/sub");
            WriteFile(r + "/same", "same");
            WriteFile(r + "/sub/big", big);
        }
        WriteFile(b + "/onlyB", "b");
    }
    // Walks a against b; returns the walker's result and what it wrote to standard error.
    bool Run(bool contents, std::string* errors)
    {
        HLX::ComparisonWalker walker(a.c_str(), b.c_str());
        walker.m_compareContents = contents;
        ::testing::internal::CaptureStderr();
        HLX::WalkDirectory(&walker, a.c_str(), "");
        *errors = ::testing::internal::GetCapturedStderr();
        return walker.m_success;
    }
    TempDir tmp;
    std::string a, b;
};

TEST_F(Compare, EqualTreesAndFilesOnlyUnderB)
{
    std::string errors;
    EXPECT_TRUE(Run(true, &errors));
    EXPECT_EQ("", errors);
}

TEST_F(Compare, ReportsMissingAndDifferingFiles)
{
    std::string big(100000, 'q');
    big[70000] = 'x';
    WriteFile(b + "/sub/big", big);
    WriteFile(a + "/sub/onlyA", "a");

    std::string errors;
    EXPECT_FALSE(Run(true, &errors));
    EXPECT_NE(std::string::npos, errors.find("File sub\\onlyA only exists in " + a + "\n")) << errors;
    EXPECT_NE(std::string::npos, errors.find("Contents of sub\\big differs at offset 70000\n")) << errors;

    EXPECT_FALSE(Run(false, &errors));
    EXPECT_EQ("File sub\\onlyA only exists in " + a + "\n", errors);
}

TEST_F(Compare, LinksInTheTreeAreNotEntered)
{
    MakeDirs(tmp / "elsewhere");
    WriteFile(tmp / "elsewhere/x", "x");
    ASSERT_EQ(0, symlink((tmp / "elsewhere").c_str(), (a + "/linked").c_str()));
    std::string errors;
    EXPECT_FALSE(Run(true, &errors));
    EXPECT_EQ("File linked only exists in " + a + "\n", errors) << "not linked\\x";
}

TEST(ComparisonWalker, RootThatDoesNotFitFails)
{
    std::string longRoot(HLX::kMaxPathLength, 'r');
    HLX::ComparisonWalker walker(longRoot.c_str(), "/b");
    EXPECT_FALSE(walker.m_success);
    EXPECT_TRUE(walker.m_compareContents);
}

} // namespace
