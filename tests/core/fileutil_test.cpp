#include "core/fileutil.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/tempdir.h"
#include "support/testdata.h"

namespace {

using zarntest::ReadFile;
using zarntest::TempDir;
using zarntest::WriteFile;

bool IsDir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(PathHelpers, IsAbsolutePath)
{
    struct Case {
        const char* path;
        bool absolute;
    } cases[] = {
        {"\\\\server\\share", true}, {"/x", true}, {"/", true},   {"c:x", true}, {"x:", true},
        {"Z:\\games", true},         {"1:", false}, {"\\x", false}, {"", false},   {"rel/x", false},
        {":", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.absolute, HLX::IsAbsolutePath(c.path)) << '"' << c.path << '"';
    EXPECT_FALSE(HLX::IsAbsolutePath(nullptr));
}

TEST(PathHelpers, StripLastPathComponent)
{
    struct Case {
        const char* path;
        const char* stripped;
        bool result;
    } cases[] = {
        {"dir/", "", false},   {"a\\b/c", "a\\b", true}, {"a/b\\c", "a/b", true}, {"a/b//", "a/b", true},
        {"a/b/", "a", true},   {"name", "", false},      {"/x", "", true},        {"", "", false},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(c.path, c.path + strlen(c.path) + 1);
        EXPECT_EQ(c.result, HLX::StripLastPathComponent(buffer.data())) << '"' << c.path << '"';
        EXPECT_STREQ(c.stripped, buffer.data()) << '"' << c.path << '"';
    }
}

TEST(PathHelpers, GetParentDirectoryNeverCuts)
{
    EXPECT_STREQ("a\\b", HLX::GetParentDirectory("a\\b/c").c_str());
    EXPECT_STREQ("", HLX::GetParentDirectory("name").c_str());
    EXPECT_STREQ("", HLX::GetParentDirectory("").c_str());

    // Longer than a path buffer: the parent is still the real one.
    std::string folder = "/" + std::string(1500, 'd');
    hlx::fixed_string parent = HLX::GetParentDirectory((folder + "/file").c_str());
    EXPECT_EQ(folder.size(), parent.size());
    EXPECT_STREQ(folder.c_str(), parent.c_str());
}

TEST(PathHelpers, GetFileName)
{
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"a/b\\c\\", "c"}, {"name", ""}, {"a/b", "b"}, {"dir\\file.bin", "file.bin"},
        {"dir/", ""},      {"", ""},     {"/", ""},    {"x//", ""},
    };
    for (const Case& c : cases) {
        hlx::string name = HLX::GetFileName(c.path);
        ASSERT_NE(nullptr, name.c_str()) << '"' << c.path << '"';
        EXPECT_STREQ(c.name, name.c_str()) << '"' << c.path << '"';
    }
    EXPECT_STREQ("", HLX::GetFileName(nullptr).c_str());
}

TEST(MakeDirectories, CreatesEveryMissingFolder)
{
    TempDir tmp;
    const std::string stored = tmp.path() + "\\a\\b/c";
    EXPECT_TRUE(HLX::MakeDirectories(stored.c_str()));
    EXPECT_TRUE(IsDir(tmp / "a/b/c"));
    EXPECT_TRUE(HLX::MakeDirectories(stored.c_str())) << "existing folders are fine";
    EXPECT_TRUE(HLX::MakeDirectories((tmp / "a//x/").c_str()));
    EXPECT_TRUE(IsDir(tmp / "a/x"));
}

TEST(MakeDirectories, FailsWhereAFileStandsOrThePathIsTooLong)
{
    TempDir tmp;
    WriteFile(tmp / "file", "x");
    EXPECT_FALSE(HLX::MakeDirectories((tmp / "file").c_str()));
    EXPECT_FALSE(HLX::MakeDirectories((tmp / "file/sub").c_str()));
    EXPECT_FALSE(HLX::MakeDirectories(""));
    EXPECT_FALSE(HLX::MakeDirectories(nullptr));

    EXPECT_FALSE(HLX::MakeDirectories((tmp / "made/" + std::string(HLX::kMaxPathLength, 'n')).c_str()));
    EXPECT_FALSE(IsDir(tmp / "made")) << "nothing is made for a path that does not fit";
}

// Records every progress call; cancels on the given call (1-based, 0 never).
class RecordingProgress : public HLX::CopyBytesCallback {
public:
    explicit RecordingProgress(size_t cancelOn = 0) : m_cancelOn(cancelOn) {}
    void Progress(uint64_t length, bool* cancel) override
    {
        EXPECT_FALSE(*cancel);
        blocks.push_back(length);
        if (blocks.size() == m_cancelOn)
            *cancel = true;
    }
    void Error(const char* message) override { errors.push_back(message); }

    std::vector<uint64_t> blocks;
    std::vector<std::string> errors;

private:
    size_t m_cancelOn;
};

class CopyRange : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = zarntest::Noise(700000, 3);
        WriteFile(tmp / "in", source);
        in = fopen((tmp / "in").c_str(), "rb");
        out = fopen((tmp / "out").c_str(), "wb");
        ASSERT_TRUE(in && out);
    }
    void TearDown() override
    {
        if (in)
            fclose(in);
        if (out)
            fclose(out);
    }
    std::string Output()
    {
        fclose(out);
        out = nullptr;
        return ReadFile(tmp / "out");
    }

    TempDir tmp;
    std::string source;
    FILE* in = nullptr;
    FILE* out = nullptr;
};

TEST_F(CopyRange, CopiesInBlocksAndReportsEach)
{
    RecordingProgress progress;
    ASSERT_EQ(0, fputs("head", out) < 0 ? 1 : 0);
    EXPECT_TRUE(HLX::CopyFileRange(in, 50000, 600000, out, &progress));
    EXPECT_EQ((std::vector<uint64_t>{262144, 262144, 75712}), progress.blocks);
    EXPECT_EQ("head" + source.substr(50000, 600000), Output());
}

TEST_F(CopyRange, CancelStopsAfterTheBlock)
{
    RecordingProgress progress(2);
    EXPECT_FALSE(HLX::CopyFileRange(in, 0, 600000, out, &progress));
    EXPECT_EQ(2u, progress.blocks.size());
    EXPECT_EQ(source.substr(0, 524288), Output());
}

TEST_F(CopyRange, ShortReadStopsWithoutWritingUnreadBytes)
{
    struct Case {
        uint64_t offset, length;
        size_t written;
    } cases[] = {
        {0, 800000, 524288}, // the third block runs past the end
        {699990, 20, 0},
        {900000, 10, 0}, // starts past the end
    };
    for (const Case& c : cases) {
        FILE* o = fopen((tmp / "short").c_str(), "wb");
        ASSERT_NE(nullptr, o);
        RecordingProgress progress;
        EXPECT_FALSE(HLX::CopyFileRange(in, c.offset, c.length, o, &progress)) << c.offset << "+" << c.length;
        fclose(o);
        EXPECT_EQ(source.substr(std::min<size_t>(c.offset, source.size()), c.written), ReadFile(tmp / "short"));
        EXPECT_EQ(c.written / 262144, progress.blocks.size());
    }
}

TEST_F(CopyRange, ShortWriteFails)
{
    FILE* readOnly = fopen((tmp / "in").c_str(), "rb");
    ASSERT_NE(nullptr, readOnly);
    EXPECT_FALSE(HLX::CopyFileRange(in, 0, 1000, readOnly, nullptr));
    fclose(readOnly);
}

TEST_F(CopyRange, ZeroLengthCopiesNothing)
{
    EXPECT_TRUE(HLX::CopyFileRange(in, 10, 0, out, nullptr));
    EXPECT_EQ("", Output());
}

TEST(CopyWholeFile, CopiesAndRefusesToCopyOntoItself)
{
    TempDir tmp;
    const std::string data = zarntest::Noise(300000, 9);
    WriteFile(tmp / "a", data);
    EXPECT_TRUE(HLX::CopyWholeFile((tmp.path() + "\\a").c_str(), (tmp / "b").c_str()));
    EXPECT_EQ(data, ReadFile(tmp / "b"));

    EXPECT_FALSE(HLX::CopyWholeFile((tmp / "a").c_str(), (tmp / "./a").c_str()));
    ASSERT_EQ(0, symlink((tmp / "a").c_str(), (tmp / "alias").c_str()));
    EXPECT_FALSE(HLX::CopyWholeFile((tmp / "a").c_str(), (tmp / "alias").c_str()));
    EXPECT_EQ(data, ReadFile(tmp / "a"));

    EXPECT_FALSE(HLX::CopyWholeFile((tmp / "missing").c_str(), (tmp / "c").c_str()));
    EXPECT_FALSE(HLX::CopyWholeFile((tmp / "a").c_str(), (tmp / "nofolder/c").c_str()));
    EXPECT_FALSE(HLX::CopyWholeFile(tmp.path().c_str(), (tmp / "d").c_str())) << "a folder is not copied";
    WriteFile(tmp / "empty", "");
    EXPECT_TRUE(HLX::CopyWholeFile((tmp / "empty").c_str(), (tmp / "e").c_str()));
    EXPECT_EQ("", ReadFile(tmp / "e"));
}

TEST(CopyWholeFile, NeverWritesThroughALinkAtTheTarget)
{
    TempDir tmp;
    WriteFile(tmp / "a", "new bytes");
    WriteFile(tmp / "victim", "victim");
    ASSERT_EQ(0, symlink((tmp / "victim").c_str(), (tmp / "planted").c_str()));
    EXPECT_FALSE(HLX::CopyWholeFile((tmp / "a").c_str(), (tmp / "planted").c_str()));
    EXPECT_EQ("victim", ReadFile(tmp / "victim"));
}

TEST(CompareFiles, ReportsTheFirstDifference)
{
    TempDir tmp;
    const std::string base = zarntest::Noise(200000, 1);
    WriteFile(tmp / "base", base);
    struct Case {
        size_t at; // where the copy is changed
        bool same;
    } cases[] = {{70000, false}, {0, false}, {65535, false}, {65536, false}, {199999, false}, {SIZE_MAX, true}};
    for (const Case& c : cases) {
        std::string other = base;
        if (c.at != SIZE_MAX)
            other[c.at] = static_cast<char>(other[c.at] ^ 0x40);
        WriteFile(tmp / "other", other);
        uint64_t offset = 12345;
        EXPECT_EQ(c.same, HLX::CompareFiles((tmp / "base").c_str(), (tmp / "other").c_str(), &offset));
        EXPECT_EQ(c.same ? 12345u : c.at, offset);
    }
}

TEST(CompareFiles, FailsOnSizeMissingOrFolder)
{
    TempDir tmp;
    WriteFile(tmp / "a", "abc");
    WriteFile(tmp / "b", "abcd");
    WriteFile(tmp / "e1", "");
    WriteFile(tmp / "e2", "");
    zarntest::MakeDirs(tmp / "d1");
    zarntest::MakeDirs(tmp / "d2");
    EXPECT_FALSE(HLX::CompareFiles((tmp / "a").c_str(), (tmp / "b").c_str(), nullptr));
    EXPECT_FALSE(HLX::CompareFiles((tmp / "a").c_str(), (tmp / "none").c_str(), nullptr));
    EXPECT_FALSE(HLX::CompareFiles((tmp / "d1").c_str(), (tmp / "d2").c_str(), nullptr));
    EXPECT_TRUE(HLX::CompareFiles((tmp / "e1").c_str(), (tmp / "e2").c_str(), nullptr));
    EXPECT_TRUE(HLX::CompareFiles((tmp.path() + "\\a").c_str(), (tmp / "a").c_str(), nullptr));
}

TEST(FileQueries, ExistsAndSixtyFourBitSize)
{
    TempDir tmp;
    const std::string big = tmp / "big";
    WriteFile(big, "");
    ASSERT_EQ(0, truncate(big.c_str(), 5ll << 30)); // sparse: takes no space
    EXPECT_TRUE(HLX::PathExists(big.c_str()));
    EXPECT_EQ(5ull << 30, HLX::GetFileSize((tmp.path() + "\\big").c_str()));
    EXPECT_FALSE(HLX::PathExists((tmp / "none").c_str()));
    EXPECT_EQ(UINT64_MAX, HLX::GetFileSize((tmp / "none").c_str()));
    EXPECT_TRUE(HLX::PathExists(tmp.path().c_str()));
}

TEST(RemoveFile, RemovesReadOnlyFilesAndLinksAsLinks)
{
    TempDir tmp;
    WriteFile(tmp / "ro", "x");
    ASSERT_EQ(0, chmod((tmp / "ro").c_str(), 0444));
    EXPECT_TRUE(HLX::RemoveFile((tmp.path() + "\\ro").c_str()));
    EXPECT_FALSE(HLX::PathExists((tmp / "ro").c_str()));

    WriteFile(tmp / "target", "keep");
    ASSERT_EQ(0, chmod((tmp / "target").c_str(), 0444));
    ASSERT_EQ(0, symlink((tmp / "target").c_str(), (tmp / "link").c_str()));
    EXPECT_TRUE(HLX::RemoveFile((tmp / "link").c_str()));
    struct stat st;
    EXPECT_NE(0, lstat((tmp / "link").c_str(), &st));
    ASSERT_EQ(0, stat((tmp / "target").c_str(), &st));
    EXPECT_EQ(0444u, st.st_mode & 07777) << "the link's target keeps its mode";
    EXPECT_EQ("keep", ReadFile(tmp / "target"));

    EXPECT_FALSE(HLX::RemoveFile((tmp / "none").c_str()));
    zarntest::MakeDirs(tmp / "dir");
    EXPECT_FALSE(HLX::RemoveFile((tmp / "dir").c_str()));
}

TEST(RemoveFile, NeverChangesTheModeOfTheFileRemoved)
{
    // Another name of the same file (a hard link planted beside a victim) keeps its mode.
    TempDir tmp;
    WriteFile(tmp / "victim", "victim");
    ASSERT_EQ(0, chmod((tmp / "victim").c_str(), 0400));
    ASSERT_EQ(0, link((tmp / "victim").c_str(), (tmp / "planted").c_str()));
    EXPECT_TRUE(HLX::RemoveFile((tmp / "planted").c_str()));
    EXPECT_EQ(0400u, zarntest::ModeOf(tmp / "victim"));
}

int FakeStatvfs(const char*, struct statvfs* out)
{
    memset(out, 0, sizeof(*out));
    out->f_frsize = 4096;
    out->f_bavail = 2000000000ul;
    return 0;
}

int FailingStatvfs(const char*, struct statvfs*)
{
    errno = EIO;
    return -1;
}

TEST(GetFreeDiskSpace, SixtyFourBitsAndAllOnesOnFailure)
{
    TempDir tmp;
    EXPECT_NE(UINT64_MAX, HLX::GetFreeDiskSpace((tmp / "new/install/folder").c_str()));

    HLX::fs::SetStatvfsFunction(FakeStatvfs);
    EXPECT_EQ(2000000000ull * 4096, HLX::GetFreeDiskSpace((tmp.path() + "\\new\\folder").c_str()));
    HLX::fs::SetStatvfsFunction(FailingStatvfs);
    EXPECT_EQ(UINT64_MAX, HLX::GetFreeDiskSpace(tmp.path().c_str()));
    HLX::fs::SetStatvfsFunction(nullptr);

    EXPECT_EQ(UINT64_MAX, HLX::GetFreeDiskSpace((tmp / std::string(HLX::kMaxPathLength, 'x')).c_str()));
    EXPECT_EQ(UINT64_MAX, HLX::GetFreeDiskSpace(nullptr));
}

TEST(TruncateFile, CutsAndLeavesTheStreamAtTheNewEnd)
{
    TempDir tmp;
    FILE* f = fopen((tmp / "t").c_str(), "w+b");
    ASSERT_NE(nullptr, f);
    fputs("0123456789", f); // still buffered: must reach the file before the cut
    EXPECT_TRUE(HLX::TruncateFile(f, 4));
    fputs("xy", f);
    EXPECT_TRUE(HLX::TruncateFile(f, 8));
    fputs("z", f);
    fclose(f);
    EXPECT_EQ(std::string("0123xy\0\0z", 9), ReadFile(tmp / "t"));
    EXPECT_FALSE(HLX::TruncateFile(nullptr, 0));
}

TEST(Min, SmallerOfTwo)
{
    EXPECT_EQ(3u, hlx::min(3, 7));
    EXPECT_EQ(3u, hlx::min(7, 3));
    EXPECT_EQ(1ull << 40, hlx::min(1ull << 40, UINT64_MAX));
}

} // namespace
