/*
 * Exercises the HLX::fs layer, where callers pass stored paths that may use backslashes and each
 * call turns them into system paths first. Calls return an errno value rather than -1, and
 * anything longer than the system path limit is refused instead of cut. Two injection points,
 * SetStatvfsFunction and SetCallHook, replace the free-space query and observe or fail the sync
 * calls; each test that sets one resets it to nullptr. The Planted fixture opens a Folder on a
 * tree holding links, a folder and a FIFO, and checks that the calls ending in In act only on
 * names inside that Folder and never follow a link in the last name.
 */
#include "platform/fs.h"
#include "platform/tempfolder.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>
#include <string>

#include "support/tempdir.h"

namespace {

using zarntest::TempDir;

TEST(FsLayer, ToSystemPathTurnsBackslashesAndNeverCuts)
{
    // Eight bytes hold seven characters and the terminator, so "1234567" fits and "12345678" does
    // not.
    char out[8];
    EXPECT_TRUE(HLX::fs::ToSystemPath("a\\b/c\\", out, sizeof(out)));
    EXPECT_STREQ("a/b/c/", out);
    EXPECT_TRUE(HLX::fs::ToSystemPath("1234567", out, sizeof(out)));
    EXPECT_STREQ("1234567", out);
    EXPECT_FALSE(HLX::fs::ToSystemPath("12345678", out, sizeof(out)));
    // A path that does not fit leaves an empty string rather than a cut one.
    EXPECT_STREQ("", out);
    EXPECT_FALSE(HLX::fs::ToSystemPath(nullptr, out, sizeof(out)));
}

TEST(FsLayer, CallsTakeStoredPaths)
{
    TempDir tmp;
    // The stored form uses a backslash separator, which MakeDir turns into "/".
    const std::string stored = tmp.path() + "\\sub";
    ASSERT_EQ(0, HLX::fs::MakeDir(stored.c_str()));
    struct stat st;
    EXPECT_EQ(0, stat((tmp / "sub").c_str(), &st));
    EXPECT_NE(0, stat((tmp.path() + "\\sub").c_str(), &st)) << "no file named with a backslash";

    zarntest::WriteFile(tmp / "sub/f", "xyz");
    FILE* f = HLX::fs::OpenFile((stored + "\\f").c_str(), "rb");
    ASSERT_NE(nullptr, f);
    fclose(f);
    HLX::fs::FileInfo info;
    ASSERT_EQ(0, HLX::fs::Stat((stored + "\\f").c_str(), &info));
    EXPECT_EQ(3u, info.size);
    EXPECT_FALSE(info.isDirectory);
    EXPECT_EQ(0, HLX::fs::ChangeMode((stored + "\\f").c_str(), 0400));
    EXPECT_EQ(0, HLX::fs::Unlink((stored + "\\f").c_str()));
    // A second Unlink gets ENOENT back as its return value, not through errno.
    EXPECT_EQ(ENOENT, HLX::fs::Unlink((stored + "\\f").c_str()));
    EXPECT_EQ(0, HLX::fs::RemoveDir(stored.c_str()));
    EXPECT_EQ(EEXIST, HLX::fs::MakeDir(tmp.path().c_str()));
}

TEST(FsLayer, OverlongPathIsRefused)
{
    // kSystemPathMax characters plus the terminator are one byte more than the limit allows, so
    // every call refuses with ENAMETOOLONG.
    std::string path(HLX::fs::kSystemPathMax, 'a');
    HLX::fs::FileInfo info;
    EXPECT_EQ(ENAMETOOLONG, HLX::fs::Stat(path.c_str(), &info));
    EXPECT_EQ(ENAMETOOLONG, HLX::fs::MakeDir(path.c_str()));
    errno = 0;
    // OpenFile returns a FILE pointer, so its refusal comes back as nullptr with errno set.
    EXPECT_EQ(nullptr, HLX::fs::OpenFile(path.c_str(), "rb"));
    EXPECT_EQ(ENAMETOOLONG, errno);
}

TEST(FsLayer, LinksAreDescribedAsLinks)
{
    TempDir tmp;
    zarntest::MakeDirs(tmp / "target");
    ASSERT_EQ(0, symlink((tmp / "target").c_str(), (tmp / "link").c_str()));

    HLX::fs::FileInfo info;
    // LinkStat describes the link itself, so isDirectory is false; Stat below follows it to the
    // folder.
    ASSERT_EQ(0, HLX::fs::LinkStat((tmp / "link").c_str(), &info));
    EXPECT_TRUE(info.isSymlink);
    EXPECT_FALSE(info.isDirectory);
    ASSERT_EQ(0, HLX::fs::Stat((tmp / "link").c_str(), &info));
    EXPECT_TRUE(info.isDirectory);
}

TEST(FsLayer, DirReaderListsEntriesWithoutFollowingLinks)
{
    TempDir tmp;
    zarntest::MakeDirs(tmp / "d");
    zarntest::WriteFile(tmp / "f", "12345");
    ASSERT_EQ(0, symlink((tmp / "d").c_str(), (tmp / "l").c_str()));

    HLX::fs::DirReader reader;
    ASSERT_EQ(0, reader.Open(tmp.path().c_str()));
    std::map<std::string, HLX::fs::DirEntry> seen;
    HLX::fs::DirEntry entry;
    int rc;
    // Next returns a positive value for each entry, 0 at the end and a negative errno on failure.
    while ((rc = reader.Next(&entry)) > 0)
        seen[entry.name] = entry;
    EXPECT_EQ(0, rc);
    // "." and ".." are listed too, so the three made entries give five.
    ASSERT_EQ(5u, seen.size()); // ".", "..", d, f, l
    EXPECT_TRUE(seen["d"].isDirectory);
    EXPECT_FALSE(seen["f"].isDirectory);
    EXPECT_EQ(5u, seen["f"].size);
    EXPECT_TRUE(S_ISREG(seen["f"].mode));
    // The link is reported as a link and not as the folder it points to, so the reader does not
    // follow links.
    EXPECT_TRUE(seen["l"].isSymlink);
    EXPECT_FALSE(seen["l"].isDirectory);

    HLX::fs::DirReader missing;
    EXPECT_EQ(ENOENT, missing.Open((tmp / "none").c_str()));
    // Next on a reader whose Open failed returns -EBADF, negated, while Open returns positive
    // codes.
    EXPECT_EQ(-EBADF, missing.Next(&entry));
    EXPECT_EQ(ENOTDIR, missing.Open((tmp / "f").c_str()));
}

uint32_t PermissionsOf(const std::string& path)
{
    struct stat st;
    // The 07777 mask keeps set-user-id, set-group-id and sticky bits so the test can see them
    // dropped. 0xffffffff marks a failed lstat and can never equal a masked mode.
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xffffffffu;
}

TEST(FsLayer, SetFilePermissionsTouchesOnlyTheRegularFileNamed)
{
    TempDir tmp;
    zarntest::WriteFile(tmp / "f", "x");
    zarntest::MakeDirs(tmp / "d");
    ASSERT_EQ(0, chmod((tmp / "d").c_str(), 0700));
    zarntest::WriteFile(tmp / "target", "t");
    ASSERT_EQ(0, chmod((tmp / "target").c_str(), 0600));
    ASSERT_EQ(0, symlink((tmp / "target").c_str(), (tmp / "link").c_str()));
    ASSERT_EQ(0, mkfifo((tmp / "fifo").c_str(), 0600));

    // The backslash form is accepted here as in the other calls.
    EXPECT_EQ(0, HLX::fs::SetFilePermissions((tmp.path() + "\\f").c_str(), 0750));
    EXPECT_EQ(0750u, PermissionsOf(tmp / "f"));
    // Set-user-id, set-group-id and sticky never come through.
    EXPECT_EQ(0, HLX::fs::SetFilePermissions((tmp / "f").c_str(), 07755));
    EXPECT_EQ(0755u, PermissionsOf(tmp / "f"));

    // A link is refused with ELOOP, and the mode of the file it points to stays 0600.
    EXPECT_EQ(ELOOP, HLX::fs::SetFilePermissions((tmp / "link").c_str(), 0777));
    EXPECT_EQ(0600u, PermissionsOf(tmp / "target"));
    // A folder and a FIFO are refused with EINVAL and keep their modes.
    EXPECT_EQ(EINVAL, HLX::fs::SetFilePermissions((tmp / "d").c_str(), 0777));
    EXPECT_EQ(0700u, PermissionsOf(tmp / "d"));
    EXPECT_EQ(EINVAL, HLX::fs::SetFilePermissions((tmp / "fifo").c_str(), 0777));
    EXPECT_EQ(0600u, PermissionsOf(tmp / "fifo"));
    EXPECT_EQ(ENOENT, HLX::fs::SetFilePermissions((tmp / "none").c_str(), 0644));
}

TEST(FsLayer, NewFilePermissionsApplyTheUmask)
{
    // NewFilePermissions gives asked & ~umask with the special bits dropped. For example, umask
    // 027 and 0755 give 0750; umask 002 and 04755 give 0755.
    const struct Case {
        mode_t umask;
        uint32_t asked;
        uint32_t expected;
    } cases[] = {{022, 0644, 0644}, {022, 0755, 0755}, {027, 0755, 0750}, {077, 0644, 0600}, {002, 04755, 0755}};
    // Saves the process umask, which is restored after the loop.
    mode_t saved = umask(022);
    for (const Case& c : cases) {
        umask(c.umask);
        EXPECT_EQ(c.expected, HLX::fs::NewFilePermissions(c.asked)) << std::oct << c.umask << " " << c.asked;
        // umask returns the previous value, so getting c.umask back shows that NewFilePermissions
        // only read the mask.
        EXPECT_EQ(c.umask, umask(c.umask)) << "the umask was changed";
    }
    umask(saved);
}

TEST(FsLayer, TruncateDescriptorShrinksAndGrows)
{
    TempDir tmp;
    zarntest::WriteFile(tmp / "t", "0123456789");
    FILE* f = fopen((tmp / "t").c_str(), "r+b");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(0, HLX::fs::TruncateDescriptor(fileno(f), 4));
    // The file was opened at offset 0, yet the offset is 4 afterwards: TruncateDescriptor leaves
    // it at the new length.
    EXPECT_EQ(4, lseek(fileno(f), 0, SEEK_CUR));
    EXPECT_EQ(0, HLX::fs::TruncateDescriptor(fileno(f), 6));
    EXPECT_EQ(EFBIG, HLX::fs::TruncateDescriptor(fileno(f), UINT64_MAX));
    fclose(f);
    // Growing from 4 to 6 bytes fills the gap with zero bytes.
    EXPECT_EQ(std::string("0123\0\0", 6), zarntest::ReadFile(tmp / "t"));
}

// A statvfs stand-in: records where it was asked and answers with fixed numbers.
std::string g_asked;
// When g_fail is non-zero, the fake sets errno to it and returns -1.
int g_fail;
bool g_absurd;
int FakeStatvfs(const char* path, struct statvfs* out)
{
    g_asked = path;
    if (g_fail) {
        errno = g_fail;
        return -1;
    }
    memset(out, 0, sizeof(*out));
    // f_bsize differs from f_frsize, so the expected 3000000000 * 4096 = 12288000000000 bytes
    // proves f_frsize is the unit used.
    out->f_bsize = 1 << 20;
    out->f_frsize = 4096;
    // With g_absurd set, UINT64_MAX / 2 blocks of 4096 bytes cannot fit in 64 bits.
    out->f_bavail = g_absurd ? UINT64_MAX / 2 : 3000000000ul; // about 11 TiB: beyond 32 bits
    // f_bfree is larger than f_bavail, so the expected result also proves f_bavail is the count
    // used.
    out->f_bfree = 3100000000ul;
    return 0;
}

class FreeSpace : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_asked.clear();
        g_fail = 0;
        g_absurd = false;
        // Every test of this fixture queries the fake instead of the system.
        HLX::fs::SetStatvfsFunction(FakeStatvfs);
    }
    // nullptr restores the real query, which RealFreeSpaceIsMeasured relies on.
    void TearDown() override { HLX::fs::SetStatvfsFunction(nullptr); }
    TempDir tmp;
};

TEST_F(FreeSpace, MeasuresTheNearestExistingAncestor)
{
    zarntest::MakeDirs(tmp / "games");
    zarntest::WriteFile(tmp / "file", "x");
    struct Case {
        std::string path;
        std::string asked;
    } cases[] = {
        {tmp / "games", tmp / "games"},
        {tmp / "games/new/deeper/", tmp / "games"},
        {tmp.path() + "\\games\\new", tmp / "games"},
        {tmp / "file/under/a/file", tmp / "file"},
        {tmp / "missing", tmp.path()},
        {"/no-such-top-folder/x", "/"},
        {"no-such-relative-folder/x", "."},
    };
    // Missing parts are dropped until a path exists, even when that path is a regular file. A
    // missing absolute path ends at "/", and a missing relative one ends at ".".
    for (const Case& c : cases) {
        uint64_t bytes = 0;
        ASSERT_EQ(0, HLX::fs::FreeDiskSpace(c.path.c_str(), &bytes)) << c.path;
        EXPECT_EQ(c.asked, g_asked) << c.path;
        EXPECT_EQ(3000000000ull * 4096ull, bytes) << c.path;
    }
}

TEST_F(FreeSpace, FailuresAreReported)
{
    // 7 is a marker: a failure must leave bytes untouched.
    uint64_t bytes = 7;
    g_fail = EIO;
    EXPECT_EQ(EIO, HLX::fs::FreeDiskSpace(tmp.path().c_str(), &bytes));
    g_fail = 0;
    // An empty path fails even though the fake would succeed.
    EXPECT_NE(0, HLX::fs::FreeDiskSpace("", &bytes));
    EXPECT_EQ(7u, bytes);

    // A product beyond 64 bits saturates below the all-ones "unknown".
    g_absurd = true;
    ASSERT_EQ(0, HLX::fs::FreeDiskSpace(tmp.path().c_str(), &bytes));
    // The overflowing product gives UINT64_MAX - 1, never UINT64_MAX itself.
    EXPECT_EQ(UINT64_MAX - 1, bytes);
}

TEST(FsLayer, RealFreeSpaceIsMeasured)
{
    TempDir tmp;
    uint64_t bytes = 0;
    // With the real query, a path that does not yet exist is still measured through its existing
    // ancestor.
    ASSERT_EQ(0, HLX::fs::FreeDiskSpace((tmp / "not/yet").c_str(), &bytes));
    EXPECT_GT(bytes, 0u);
    EXPECT_LT(bytes, UINT64_MAX);
}

TEST(FsLayer, ResolvePath)
{
    char out[HLX::fs::kSystemPathMax];
    ASSERT_EQ(0, HLX::fs::ResolvePath("/tmp/..", out, sizeof(out)));
    EXPECT_STREQ("/", out);
    // A two-byte buffer holds "/" but not "/tmp", so the call refuses instead of cutting the path.
    EXPECT_EQ(ENAMETOOLONG, HLX::fs::ResolvePath("/tmp", out, 2));
}

TEST(FsLayer, CurrentFolderIsNeverCut)
{
    char out[HLX::fs::kSystemPathMax];
    ASSERT_EQ(0, HLX::fs::CurrentFolder(out, sizeof(out)));
    char expected[HLX::fs::kSystemPathMax];
    ASSERT_NE(nullptr, getcwd(expected, sizeof(expected)));
    EXPECT_STREQ(expected, out);
    char small[2] = "x";
    EXPECT_EQ(ENAMETOOLONG, HLX::fs::CurrentFolder(small, sizeof(small)));
    // The failed call empties the buffer, which held "x", instead of leaving part of a path in it.
    EXPECT_STREQ("", small);
}

} // namespace

namespace {

TEST(FsLayer, FileSystemRootInEveryForm)
{
    TempDir tmp;
    ASSERT_EQ(0, symlink("/", (tmp / "toroot").c_str()));
    // A doubled slash, a backslash, dot forms, a link to "/" and a path that does not exist are
    // all judged to be the root.
    for (const std::string& root : {std::string("/"), std::string("//"), std::string("\\"), std::string("/tmp/.."),
                                    std::string("/./"), tmp / "toroot", tmp / "missing"})
        EXPECT_TRUE(HLX::fs::IsFileSystemRoot(root.c_str())) << root;
    EXPECT_FALSE(HLX::fs::IsFileSystemRoot(tmp.path().c_str()));
    EXPECT_FALSE(HLX::fs::IsFileSystemRoot("/tmp"));
}

TEST(FsLayer, TempFolderIsTmpdirElseTmp)
{
    // Copied into old because a pointer returned by getenv may not survive the setenv calls below.
    const char* saved = getenv("TMPDIR");
    std::string old = saved ? saved : "";
    const struct {
        const char* value;  // null: unset
        const char* folder;
    } cases[] = {{"/var/tmp/zarn", "/var/tmp/zarn"}, {"", "/tmp"}, {nullptr, "/tmp"}};
    for (const auto& c : cases) {
        if (c.value)
            setenv("TMPDIR", c.value, 1);
        else
            unsetenv("TMPDIR");
        EXPECT_STREQ(c.folder, HLX::fs::TempFolder()) << (c.value ? c.value : "unset");
    }
    if (saved)
        setenv("TMPDIR", old.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

} // namespace

namespace {

std::vector<std::string> g_hooked;
int g_hookError = 0;

int RecordCall(const char* call, const char* path, const char* other)
{
    // The other path is appended only when non-empty, so one-path calls record "call path" with no
    // trailing space.
    g_hooked.push_back(std::string(call) + " " + path + (*other ? std::string(" ") + other : ""));
    // Returning g_hookError lets a test make the hooked call fail with that code.
    return g_hookError;
}

// Each flush on what it is made for, on what is missing, and on the wrong kind of thing.
TEST(FsLayer, FlushesReportWhatStoppedThem)
{
    TempDir tmp;
    zarntest::WriteFile(tmp / "file", "bytes");
    ASSERT_EQ(0, HLX::fs::MakeDir((tmp / "dir").c_str()));
    const struct {
        int (*sync)(const char*);
        std::string path;
        int error;
    } cases[] = {
        {HLX::fs::SyncFile, tmp / "file", 0},
        {HLX::fs::SyncFile, tmp.path() + "\\file", 0},
        {HLX::fs::SyncFile, tmp / "missing", ENOENT},
        {HLX::fs::SyncDirectory, tmp / "dir", 0},
        {HLX::fs::SyncDirectory, tmp / "file", ENOTDIR},
        {HLX::fs::SyncDirectory, tmp / "missing", ENOENT},
        {HLX::fs::SyncFileSystem, tmp / "dir", 0},
        {HLX::fs::SyncFileSystem, tmp / "missing", ENOENT},
        {HLX::fs::SyncFile, std::string(HLX::fs::kSystemPathMax, 'a'), ENAMETOOLONG},
    };
    // The path is cut to 80 characters in the message so the overlong case stays readable.
    for (const auto& c : cases)
        EXPECT_EQ(c.error, c.sync(c.path.c_str())) << c.path.substr(0, 80);
}

TEST(FsLayer, TheCallHookSeesOrderingCallsAndCanFailThem)
{
    TempDir tmp;
    zarntest::WriteFile(tmp / "a", "x");
    g_hooked.clear();
    g_hookError = 0;
    // From here until SetCallHook(nullptr), each sync call is recorded.
    HLX::fs::SetCallHook(RecordCall);
    EXPECT_EQ(0, HLX::fs::SyncFile((tmp.path() + "\\a").c_str()));
    EXPECT_EQ(0, HLX::fs::SyncDirectory(tmp.path().c_str()));
    EXPECT_EQ(0, HLX::fs::SyncFileSystem(tmp.path().c_str()));
    g_hookError = EIO;
    // The hook's EIO becomes SyncFile's result, and the call is still recorded.
    EXPECT_EQ(EIO, HLX::fs::SyncFile((tmp / "a").c_str()));
    HLX::fs::SetCallHook(nullptr);
    EXPECT_EQ(0, HLX::fs::SyncFile((tmp / "a").c_str()));
    // The hook sees the converted path, so the first call made with "\\a" is recorded as "/a". The
    // call after the hook is removed does not appear.
    const std::vector<std::string> expected = {"syncfile " + tmp / "a", "syncdir " + tmp.path(),
                                               "syncfs " + tmp.path(), "syncfile " + tmp / "a"};
    EXPECT_EQ(expected, g_hooked);
}

// Where an attacker plants a link: a victim file and a victim folder outside the tree, and in the
// tree a link to each, a file, a folder and a FIFO.
class Planted : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Under tree/ sit a folder, a plain file, links to the outside file and folder, and a
        // FIFO; victims/ stays outside tree/.
        zarntest::MakeDirs(tmp / "tree/dir");
        zarntest::MakeDirs(tmp / "victims");
        zarntest::WriteFile(tmp / "victims/file", "victim");
        zarntest::WriteFile(tmp / "tree/file", "kept");
        ASSERT_EQ(0, symlink((tmp / "victims/file").c_str(), (tmp / "tree/filelink").c_str()));
        ASSERT_EQ(0, symlink((tmp / "victims").c_str(), (tmp / "tree/dirlink").c_str()));
        ASSERT_EQ(0, mkfifo((tmp / "tree/fifo").c_str(), 0600));
        // false here, unlike the true at the end of
        // FoldersAreOpenedInTheirParentNeverThroughALink, means a link given as the path would be
        // refused.
        ASSERT_EQ(0, tree.Open((tmp / "tree").c_str(), false));
    }
    void TearDown() override
    {
        // Run after every test: the outside file must keep its bytes, and victims/ must hold
        // nothing but that file.
        EXPECT_EQ("victim", zarntest::ReadFile(tmp / "victims/file"));
        EXPECT_EQ(std::vector<std::string>{"file"}, Names(tmp / "victims"));
    }
    static std::vector<std::string> Names(const std::string& folder)
    {
        std::vector<std::string> names;
        HLX::fs::DirReader reader;
        HLX::fs::DirEntry entry;
        // An unreadable folder gives an empty list, which would fail the comparison in TearDown.
        if (reader.Open(folder.c_str()) == 0)
            while (reader.Next(&entry) > 0)
                if (strcmp(entry.name, ".") != 0 && strcmp(entry.name, "..") != 0)
                    names.push_back(entry.name);
        return names;
    }
    TempDir tmp;
    HLX::fs::Folder tree;
};

TEST_F(Planted, FoldersAreOpenedInTheirParentNeverThroughALink)
{
    const struct Case {
        const char* name;
        bool make;
        int error;
    } cases[] = {
        {"dir", false, 0},       {"new", true, 0},          {"missing", false, ENOENT},
        {"dirlink", false, ENOTDIR}, {"dirlink", true, ENOTDIR}, {"file", true, ENOTDIR},
        {"dir/..", false, EINVAL}, {"..", false, EINVAL},   {"", false, EINVAL},
    };
    for (const Case& c : cases) {
        HLX::fs::Folder folder;
        EXPECT_EQ(c.error, folder.OpenIn(tree, c.name, c.make)) << c.name;
        EXPECT_EQ(c.error == 0, folder.IsOpen()) << c.name;
    }
    HLX::fs::Folder viaLink;
    // A trailing slash or the backslash form still does not get past the link.
    for (const std::string& link : {tmp / "tree/dirlink", tmp / "tree/dirlink/", tmp.path() + "\\tree\\dirlink\\"})
        EXPECT_EQ(ENOTDIR, viaLink.Open(link.c_str(), false)) << link;
    EXPECT_EQ(0, viaLink.Open((tmp / "tree/dir/").c_str(), false));
    // With true, the folder the link points to is opened; this link leads to victims/.
    EXPECT_EQ(0, viaLink.Open((tmp / "tree/dirlink").c_str(), true)) << "a caller's own path is followed when asked";
}

TEST_F(Planted, FilesAreWrittenInTheirFolderNeverThroughALink)
{
    const struct Case {
        const char* name;
        int error;
    } cases[] = {{"filelink", ELOOP}, {"dirlink", ELOOP}, {"dir", EISDIR}, {"fifo", EINVAL}, {"a/b", EINVAL}};
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(nullptr, HLX::fs::OpenFileIn(tree, c.name)) << c.name;
        EXPECT_EQ(c.error, errno) << c.name;
    }
    // A file that is there keeps its bytes until the caller cuts them; a new one is made.
    for (const char* name : {"file", "made"}) {
        FILE* file = HLX::fs::OpenFileIn(tree, name);
        ASSERT_NE(nullptr, file) << name;
        fputs("NEW", file);
        fclose(file);
    }
    // "kept" is not truncated: writing "NEW" over its start leaves "NEWt".
    EXPECT_EQ("NEWt", zarntest::ReadFile(tmp / "tree/file"));
    EXPECT_EQ("NEW", zarntest::ReadFile(tmp / "tree/made"));
}

TEST_F(Planted, UnlinksRemoveTheLinkNotWhatItPointsTo)
{
    EXPECT_EQ(0, HLX::fs::UnlinkIn(tree, "filelink"));
    // The link to a folder is removed as a link, not refused as a folder.
    EXPECT_EQ(0, HLX::fs::UnlinkIn(tree, "dirlink"));
    EXPECT_EQ(ENOTDIR, HLX::fs::RemoveDirIn(tree, "file"));
    EXPECT_EQ(0, HLX::fs::RemoveDirIn(tree, "dir"));
    EXPECT_EQ(ENOENT, HLX::fs::UnlinkIn(tree, "filelink"));
    // A name with a slash is refused, so the call never reaches into victims/ through dirlink.
    EXPECT_EQ(EINVAL, HLX::fs::UnlinkIn(tree, "dirlink/file"));
    struct stat st;
    EXPECT_NE(0, lstat((tmp / "tree/filelink").c_str(), &st));
}

TEST_F(Planted, PathWritesNeverFollowALinkInTheFilesPlace)
{
    // Every mode that writes, including "r+", is refused with ELOOP when a link stands at the
    // path.
    for (const char* mode : {"w", "wb", "a", "ab", "r+", "w+"}) {
        errno = 0;
        EXPECT_EQ(nullptr, HLX::fs::OpenFile((tmp / "tree/filelink").c_str(), mode)) << mode;
        EXPECT_EQ(ELOOP, errno) << mode;
    }
    FILE* read = HLX::fs::OpenFile((tmp / "tree/filelink").c_str(), "r");
    ASSERT_NE(nullptr, read) << "reading keeps following";
    fclose(read);
    // Appending through the backslash form extends the real file in place: "kept" becomes "kept+".
    FILE* written = HLX::fs::OpenFile((tmp.path() + "\\tree\\file").c_str(), "ab");
    ASSERT_NE(nullptr, written);
    fputs("+", written);
    fclose(written);
    EXPECT_EQ("kept+", zarntest::ReadFile(tmp / "tree/file"));
}

TEST_F(Planted, DirReaderReadsAnOpenFolder)
{
    HLX::fs::Folder dir;
    ASSERT_EQ(0, dir.OpenIn(tree, "dir", false));
    // Written after the Folder was opened, and still listed, so the reader reads the folder as it
    // is now.
    zarntest::WriteFile(tmp / "tree/dir/inside", "x");
    HLX::fs::DirReader reader;
    ASSERT_EQ(0, reader.Open(dir));
    std::vector<std::string> names;
    HLX::fs::DirEntry entry;
    while (reader.Next(&entry) > 0)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{".", "..", "inside"}), names);
    EXPECT_TRUE(dir.IsOpen()) << "the folder stays the caller's";
    HLX::fs::Folder closed;
    // A Folder that was never opened gives EBADF.
    EXPECT_EQ(EBADF, reader.Open(closed));
}

} // namespace
