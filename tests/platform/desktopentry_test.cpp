// Desktop entries in place of shell links.
#include "platform/desktopentry.h"
#include "platform/widepath.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace HLX;

namespace {

std::wstring W(const std::string& s) { return Utf8ToWide(s); }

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

} // namespace
