// Replacing a whole file: the old or the new content, never a part, and nothing left behind.
#include "platform/replacefile.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "support/tempdir.h"

namespace {

using zarntest::TempDir;

// FileWriter taking a std::string as context; it succeeds only when fwrite takes every byte.
bool WriteText(FILE* file, void* context)
{
    const std::string* text = static_cast<const std::string*>(context);
    return fwrite(text->data(), 1, text->size(), file) == text->size();
}

// Writes a partial line, then fails with errno ENOSPC. The first failure case expects ReplaceFile
// to return exactly this errno.
bool FailHalfway(FILE* file, void*)
{
    fputs("half", file);
    errno = ENOSPC;
    return false;
}

// Lists the entries of dir without "." and "..". A folder that cannot be opened gives an empty
// set.
std::set<std::string> Names(const std::string& dir)
{
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.insert(name);
    }
    if (d)
        closedir(d);
    return names;
}

TEST(ReplaceFile, ReplacesTheContentWholeAndLeavesNoTemporary)
{
    TempDir dir;
    std::string path = dir / "manifest.txt";
    // The old content (10000 bytes) is longer than the new, so a replacement that kept the old
    // tail would fail the next check.
    zarntest::WriteFile(path, std::string(10000, 'o'));
    std::string text = "version 2\nf\n";
    ASSERT_EQ(0, HLX::fs::ReplaceFile(path.c_str(), 0600, WriteText, &text));
    EXPECT_EQ(text, zarntest::ReadFile(path));
    // Only the target is left, so no temporary file stays behind.
    EXPECT_EQ(std::set<std::string>{"manifest.txt"}, Names(dir.path()));

    // A new file is made as well, with the mode asked for.
    std::string fresh = dir / "fresh";
    ASSERT_EQ(0, HLX::fs::ReplaceFile(fresh.c_str(), 0600, WriteText, &text));
    struct stat st;
    ASSERT_EQ(0, stat(fresh.c_str(), &st));
    // Only the permission bits are compared; st_mode also carries the file type.
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST(ReplaceFile, FailuresLeaveTheOldFileUntouched)
{
    TempDir dir;
    std::string path = dir / "target";
    zarntest::WriteFile(path, "old");
    zarntest::MakeDirs(dir / "folder");
    zarntest::WriteFile(dir / "file", "in the way");
    std::string text = "new";
    const struct {
        const char* what;
        std::string path;
        HLX::fs::FileWriter writer;
        int err;
    } cases[] = {
        {"the writer fails", path, FailHalfway, ENOSPC},
        {"a folder stands where the file goes", dir / "folder", WriteText, EISDIR},
        {"a file stands where the folder goes", dir / "file/target", WriteText, ENOTDIR},
        {"the folder is missing", dir / "absent/target", WriteText, ENOENT},
        {"the path does not fit", dir / std::string(5000, 'n'), WriteText, ENAMETOOLONG},
        {"no path", std::string(), WriteText, EINVAL},
    };
    // After each failure the target still reads "old", the folder holds just its three original
    // entries, and "folder" stays empty, so no temporary file was left beside the target or inside
    // a folder in its way.
    for (const auto& c : cases) {
        EXPECT_EQ(c.err, HLX::fs::ReplaceFile(c.path.c_str(), 0600, c.writer, &text)) << c.what;
        EXPECT_EQ("old", zarntest::ReadFile(path)) << c.what;
        EXPECT_EQ(std::set<std::string>({"target", "folder", "file"}), Names(dir.path())) << c.what;
        EXPECT_TRUE(Names(dir / "folder").empty()) << c.what;
    }
}

} // namespace
