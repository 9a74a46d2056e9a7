// The platform layer under the game registration: wide paths, XDG folders, desktop
// entries in place of shell links, and the COM stand-ins.
#include "gdffixture.h"
#include "platform/desktopentry.h"
#include "platform/gameexplorer.h"
#include "platform/knownfolders.h"
#include "platform/widepath.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <set>

using namespace HLX;

namespace {

std::wstring W(const std::string& s) { return Utf8ToWide(s); }

TEST(WidePath, Utf8RoundTripsAndMarksBrokenInput)
{
    std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xB2";
    std::wstring wide;
    EXPECT_TRUE(Utf8ToWide(text.data(), text.size(), &wide));
    EXPECT_EQ(L"a\u00e4\u20ac\U0001F3B2", wide);
    EXPECT_EQ(text, WideToUtf8(wide));
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
        EXPECT_FALSE(Utf8ToWide(bad, strlen(bad), &wide)) << bad;
        EXPECT_EQ(std::wstring::npos, wide.find_first_not_of(L'\uFFFD')) << "replaced, never passed through";
    }
    EXPECT_EQ("/games/zarn/bin/zarn.exe", WidePathToNative(L"/games/zarn\\bin\\zarn.exe"));
}

TEST(WidePath, FullPathNameResolvesByText)
{
    std::wstring full;
    size_t filePart = 0;
    ASSERT_TRUE(FullPathName(L"/games/./zarn/../zarn\\bin//zarn.exe", &full, &filePart));
    EXPECT_EQ(L"\\games\\zarn\\bin\\zarn.exe", full);
    EXPECT_EQ(L"zarn.exe", full.substr(filePart));
    ASSERT_TRUE(FullPathName(L"/../..", &full, &filePart));
    EXPECT_EQ(L"\\", full);
    char cwd[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_TRUE(FullPathName(L"rel\\file", &full, nullptr));
    EXPECT_EQ(std::string(cwd) + "/rel/file", WidePathToNative(full.c_str()));
    EXPECT_FALSE(FullPathName(L"", &full, nullptr));
}

TEST(WidePath, WideToIntReadsLikeTheRuntime)
{
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {{L"42", 42},          {L"  -7x", -7},         {L"+3", 3},
                 {L"", 0},             {L"abc", 0},            {L"99999999999", INT_MAX},
                 {L"-99999999999", INT_MIN}, {L"2147483647", INT_MAX}, {L"-2147483648", INT_MIN}};
    for (const Case& c : cases)
        EXPECT_EQ(c.value, WideToInt(c.text)) << WideToUtf8(c.text);
    EXPECT_EQ(0, WideToInt(nullptr));
}

TEST(WidePath, CopyWideNeverCuts)
{
    wchar_t buffer[4] = L"zz";
    EXPECT_FALSE(CopyWide(buffer, 4, L"abcd"));
    EXPECT_STREQ(L"", buffer);
    EXPECT_TRUE(CopyWide(buffer, 4, L"abc"));
    EXPECT_STREQ(L"abc", buffer);
}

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

TEST(DesktopEntry, ApplicationAndLinkEntries)
{
    ShellLink app;
    app.SetPath(L"/games/zarn\\bin\\zarn \"x\".exe");
    app.SetArguments(L"-safe 100%");
    app.SetWorkingDirectory(L"\\games\\zarn\\bin");
    EXPECT_EQ("[Desktop Entry]\n"
              "Name=Safe Mode\n"
              "Type=Application\n"
              "Exec=\"/games/zarn/bin/zarn \\\\\"x\\\\\".exe\" -safe 100%%\n"
              "Path=/games/zarn/bin\n",
              app.Text(L"\\tasks\\1\\Safe Mode.desktop"));

    ShellLink web;
    web.SetPath(L"https://zarn.example/a\\b");
    EXPECT_EQ("[Desktop Entry]\nName=Website\nType=Link\nURL=https://zarn.example/a\\\\b\n",
              web.Text(L"/tasks/0/Website.desktop"));

    ShellLink drive;
    drive.SetPath(L"C:\\game.exe");
    EXPECT_NE(std::string::npos, drive.Text(L"x.desktop").find("Type=Application")) << "a drive is no scheme";
}

TEST(DesktopEntry, SaveReplacesTheFileWhole)
{
    zarntest::TempDir dir;
    std::wstring link = W(dir / "Play.desktop");
    ShellLink entry;
    entry.SetPath(L"/games/zarn.exe");
    EXPECT_EQ(S_OK, entry.Save(link.c_str()));
    EXPECT_EQ(entry.Text(link.c_str()), zarntest::ReadFile(dir / "Play.desktop"));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), entry.Save(W(dir / "absent/Play.desktop").c_str()));
    zarntest::WriteFile(dir / "file", "x");
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), entry.Save(W(dir / "file/Play.desktop").c_str()));
    EXPECT_EQ(E_INVALIDARG, entry.Save(L""));
}

TEST(GameExplorerLayer, TheSystemHasNoGameServices)
{
    std::unique_ptr<IGameExplorer2> explorer2;
    std::unique_ptr<IGameExplorer> explorer;
    std::unique_ptr<IWbemServices> wbem;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, ComGetFactory()->CreateGameExplorer2(&explorer2));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, ComGetFactory()->CreateGameExplorer(&explorer));
    EXPECT_EQ(REGDB_E_CLASSNOTREG, ComGetFactory()->ConnectWbem(L"\\\\.\\root", &wbem));
    EXPECT_FALSE(explorer2 || explorer || wbem);
    EXPECT_EQ(static_cast<HRESULT>(0x80040154u), REGDB_E_CLASSNOTREG);
}

TEST(GameExplorerLayer, ApartmentsNestPerThread)
{
    EXPECT_EQ(S_OK, ComInitialize());
    EXPECT_EQ(S_FALSE, ComInitialize());
    EXPECT_EQ(2, ComApartmentDepth());
    ComUninitialize();
    ComUninitialize();
    ComUninitialize();
    EXPECT_EQ(0, ComApartmentDepth());
}

TEST(GameExplorerLayer, CreatedGuidsAreRandomVersionFour)
{
    std::set<uint32_t> seen;
    for (int i = 0; i < 8; i++) {
        GUID guid;
        ASSERT_EQ(S_OK, ComCreateGuid(&guid));
        EXPECT_EQ(0x4000, guid.Data3 & 0xF000);
        EXPECT_EQ(0x80, guid.Data4[0] & 0xC0);
        seen.insert(guid.Data1);
    }
    EXPECT_GT(seen.size(), 4u);
}

} // namespace
