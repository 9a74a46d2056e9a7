// The per-user settings files live in Corvath/Zarn under the XDG configuration folder, in INI format.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "quickmendui/config/settingsfiles.h"
#include "support/tempdir.h"

using namespace HLX;

class SettingsFilesTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", tmp.path().c_str(), 1); }
    zarntest::TempDir tmp;
};

TEST_F(SettingsFilesTest, PathsUnderTheConfigurationFolder)
{
    const QString base = QString::fromStdString(tmp.path());
    EXPECT_EQ(GetSettingsFilePath(), base + "/Corvath/Zarn/zarnpatch.cfg");
    EXPECT_EQ(GetGameSettingsFilePath(), base + "/Corvath/Zarn/zarn.cfg");
    EXPECT_EQ(GetWebCacheDirectory(), base + "/Corvath/Zarn/patcher_cache");
}

TEST_F(SettingsFilesTest, ValuesAreWrittenAsIniAndReadBack)
{
    EXPECT_EQ(ReadPatcherSetting(SETTINGS_KEY_LOGIN), "");
    EXPECT_EQ(ReadGameWindowMode(), 1);

    WritePatcherSetting(SETTINGS_KEY_LOGIN, "player@example.com");
    WritePatcherSetting(SETTINGS_KEY_REGION, "EU");
    WriteGameWindowMode(3);
    EXPECT_EQ(ReadPatcherSetting(SETTINGS_KEY_LOGIN), "player@example.com");
    EXPECT_EQ(ReadPatcherSetting(SETTINGS_KEY_REGION), "EU");
    EXPECT_EQ(ReadPatcherSetting(SETTINGS_KEY_LANGUAGE), "");
    EXPECT_EQ(ReadGameWindowMode(), 3);

    std::string patcher = zarntest::ReadFile(tmp / "Corvath/Zarn/zarnpatch.cfg");
    EXPECT_NE(patcher.find("[Patcher]"), std::string::npos);
    EXPECT_NE(patcher.find("Login=player@example.com"), std::string::npos);
    EXPECT_NE(patcher.find("Region=EU"), std::string::npos);
    std::string game = zarntest::ReadFile(tmp / "Corvath/Zarn/zarn.cfg");
    EXPECT_NE(game.find("[Video]"), std::string::npos);
    EXPECT_NE(game.find("WindowMode=3"), std::string::npos);
}

TEST_F(SettingsFilesTest, UnreadableWindowModeFallsBackToTheDefault)
{
    zarntest::MakeDirs(tmp / "Corvath/Zarn");
    zarntest::WriteFile(tmp / "Corvath/Zarn/zarn.cfg", "[Video]\nWindowMode=full\n");
    EXPECT_EQ(ReadGameWindowMode(), 1);
}
