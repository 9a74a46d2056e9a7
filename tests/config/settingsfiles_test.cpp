// The per-user settings files live in Corvath/Zarn under the XDG configuration folder, in INI format.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "quickmendui/config/settingsfiles.h"
#include "support/tempdir.h"
#include "support/testdata.h"

using namespace HLX;

class SettingsFilesTest : public ::testing::Test {
protected:
    // Points XDG_CONFIG_HOME at a fresh temporary folder before each test, so every path and file
    // below lands there and not in the user's real configuration; tmp is constructed before SetUp
    // runs.
    void SetUp() override { setenv("XDG_CONFIG_HOME", tmp.path().c_str(), 1); }
    zarntest::TempDir tmp;
};

TEST_F(SettingsFilesTest, PathsUnderTheConfigurationFolder)
{
    const QString base = QString::fromStdString(tmp.path());
    // All three paths are built from XDG_CONFIG_HOME plus the same fixed subfolder; the patcher
    // settings and the game settings are separate files side by side.
    EXPECT_EQ(GetSettingsFilePath(), base + "/Corvath/Zarn/zarnpatch.cfg");
    EXPECT_EQ(GetGameSettingsFilePath(), base + "/Corvath/Zarn/zarn.cfg");
    EXPECT_EQ(GetWebCacheDirectory(), base + "/Corvath/Zarn/patcher_cache");
}

TEST_F(SettingsFilesTest, ValuesAreWrittenAsIniAndReadBack)
{
    // Before anything is written, a missing key reads as empty and the window mode reads as its
    // default, 1.
    EXPECT_EQ(ReadPatcherSetting(SETTINGS_KEY_LOGIN), "");
    EXPECT_EQ(ReadGameWindowMode(), 1);

    WritePatcherSetting(SETTINGS_KEY_LOGIN, "player@example.com");
    WritePatcherSetting(SETTINGS_KEY_REGION, "EU");
    WriteGameWindowMode(3);
    EXPECT_EQ(ReadPatcherSetting(SETTINGS_KEY_LOGIN), "player@example.com");
    EXPECT_EQ(ReadPatcherSetting(SETTINGS_KEY_REGION), "EU");
    EXPECT_EQ(ReadPatcherSetting(SETTINGS_KEY_LANGUAGE), "");
    EXPECT_EQ(ReadGameWindowMode(), 3);

    // The files are read back raw to pin the INI layout: patcher keys go under [Patcher], and the
    // window mode goes under [Video] in the game file.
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
    // A value that is not a number falls back to the default 1, not to 0.
    EXPECT_EQ(ReadGameWindowMode(), 1);
}

// The file holds the player's login: it and the folders the launcher names are the player's alone,
// also when an earlier version made them open. The configuration folder itself is the user's.
TEST_F(SettingsFilesTest, SavedSettingsAreThePlayersAlone)
{
    using zarntest::ModeOf;
    const std::string zarn = tmp / "Corvath/Zarn";
    const std::string file = zarn + "/zarnpatch.cfg";
    struct Case {
        const char* what;
        bool earlier; // an earlier version left the folders 0755 and the file 0644
        bool login;   // the login is saved, else only the game's window mode
    };
    const Case cases[] = {
        {"a first run saves the login", false, true},
        {"after an earlier version", true, true},
        {"a first run saves the window mode", false, false},
        {"the window mode after an earlier version", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(tmp / "Corvath");
        // The configuration folder is reset to 0755 in each round, so finding it still 0755
        // afterwards shows the writes change only the launcher's own folders.
        ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
        // Recreates the layout an earlier version left: folders 0755, file 0644 and a Region value
        // already saved.
        if (c.earlier) {
            zarntest::MakeDirs(zarn);
            zarntest::WriteFile(file, "[Patcher]\nRegion=EU\n");
            ASSERT_EQ(chmod((tmp / "Corvath").c_str(), 0755), 0);
            ASSERT_EQ(chmod(zarn.c_str(), 0755), 0);
            ASSERT_EQ(chmod(file.c_str(), 0644), 0);
        }
        if (c.login)
            WritePatcherSetting(SETTINGS_KEY_LOGIN, "player@example.com");
        else
            WriteGameWindowMode(2);
        // Either kind of write tightens both folders to 0700, whether it created them or they
        // already existed.
        EXPECT_EQ(ModeOf(tmp / "Corvath"), 0700u);
        EXPECT_EQ(ModeOf(zarn), 0700u);
        EXPECT_EQ(ModeOf(tmp.path()), 0755u) << "the configuration folder is the user's";
        if (c.login) {
            // The settings file becomes 0600, and the Region saved beforehand is still read back,
            // so tightening the mode does not discard existing contents.
            EXPECT_EQ(ModeOf(file), 0600u);
            EXPECT_EQ(ReadPatcherSetting(SETTINGS_KEY_LOGIN), "player@example.com");
            EXPECT_EQ(ReadPatcherSetting(SETTINGS_KEY_REGION), c.earlier ? "EU" : "");
        } else {
            EXPECT_EQ(ReadGameWindowMode(), 2);
        }
    }
}
