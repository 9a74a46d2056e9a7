// XDG folders in place of the shell's known folders.
#include "gameux/gdffixture.h"
#include "platform/knownfolders.h"
#include "platform/widepath.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace HLX;

namespace {

std::wstring W(const std::string& s) { return Utf8ToWide(s); }

TEST(KnownFolders, MapToTheXdgFolders)
{
    gameuxtest::XdgFolders xdg;
    const std::string home = xdg.dir() / "home";
    zarntest::MakeDirs(xdg.dir() / "config");
    zarntest::WriteFile(xdg.dir() / "config/user-dirs.dirs",
                        "# written by xdg-user-dirs-update\n"
                        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                        "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    struct Case {
        int csidl;
        std::string path;
    } cases[] = {
        {CSIDL_LOCAL_APPDATA, xdg.dir() / "data"},
        {CSIDL_COMMON_APPDATA, xdg.dir() / "common"},
        {CSIDL_DESKTOP, home + "/Schreibtisch"},
        {CSIDL_COMMON_DESKTOPDIRECTORY, home + "/Schreibtisch"},
        {CSIDL_PERSONAL, "/srv/docs"},
        {CSIDL_COMMON_DOCUMENTS, home + "/Public"},
        {CSIDL_PROGRAM_FILES, "/opt"},
        {CSIDL_WINDOWS, "/usr"},
    };
    for (const Case& c : cases) {
        wchar_t path[MAX_PATH];
        EXPECT_EQ(S_OK, GetFolderPath(c.csidl, path, MAX_PATH)) << c.csidl;
        EXPECT_EQ(W(c.path), path) << c.csidl;
    }
    wchar_t small[4];
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), GetFolderPath(CSIDL_LOCAL_APPDATA, small, 4));
    EXPECT_EQ(E_INVALIDARG, GetFolderPath(99, small, 4));

    unsetenv("XDG_DATA_HOME");
    wchar_t path[MAX_PATH];
    EXPECT_EQ(S_OK, GetFolderPath(CSIDL_LOCAL_APPDATA, path, MAX_PATH));
    EXPECT_EQ(W(home + "/.local/share"), path);
    unsetenv("HOME");
    EXPECT_EQ(E_FAIL, GetFolderPath(CSIDL_LOCAL_APPDATA, path, MAX_PATH)) << "no home: no folder, never an empty one";
    EXPECT_STREQ(L"", path);
}

TEST(KnownFolders, CreateDirectoryTreeReportsWhatItFound)
{
    zarntest::TempDir dir;
    std::wstring deep = W(dir / "a") + L"\\b\\c";
    EXPECT_EQ(ERROR_SUCCESS, CreateDirectoryTree(deep.c_str()));
    struct stat st;
    EXPECT_EQ(0, stat((dir / "a/b/c").c_str(), &st));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, CreateDirectoryTree(deep.c_str()));
    zarntest::WriteFile(dir / "file", "x");
    EXPECT_EQ(ERROR_FILE_EXISTS, CreateDirectoryTree(W(dir / "file").c_str()));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, CreateDirectoryTree(W(dir / "file/below").c_str()));
    EXPECT_EQ(ERROR_BAD_PATHNAME, CreateDirectoryTree(L"relative\\folder"));
    EXPECT_EQ(ERROR_BAD_PATHNAME, CreateDirectoryTree(L""));
}

TEST(KnownFolders, DeleteTreeRemovesLinksNotTheirTargets)
{
    zarntest::TempDir dir;
    zarntest::MakeDirs(dir / "tree/sub");
    zarntest::MakeDirs(dir / "keep");
    zarntest::WriteFile(dir / "keep/precious", "data");
    zarntest::WriteFile(dir / "tree/sub/file", "x");
    ASSERT_EQ(0, symlink((dir / "keep").c_str(), (dir / "tree/link").c_str()));
    EXPECT_EQ(ERROR_SUCCESS, DeleteTree(W(dir / "tree").c_str()));
    struct stat st;
    EXPECT_NE(0, lstat((dir / "tree").c_str(), &st));
    EXPECT_EQ("data", zarntest::ReadFile(dir / "keep/precious"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, DeleteTree(W(dir / "tree").c_str()));
    for (const wchar_t* refused : {L"", L"/", L"\\", L"//", L"relative\\tree"})
        EXPECT_EQ(ERROR_INVALID_PARAMETER, DeleteTree(refused)) << WideToUtf8(refused);
}

} // namespace
