// The settings record: language names, reading and writing the launcher's and the game's settings
// files, and the first start, which takes the system's language (run in a child process, since the
// system locale is read once from the environment when Qt starts).
#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>

#include "quickmendui/config/settingsfiles.h"
#include "quickmendui/window/settingsui.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "support/uitestapp.h"

using Entry = SettingsUI::LanguageEntry;
using zarntest::ScopedEnv;
using zarntest::TempDir;

namespace {

class SettingsRecord : public ::testing::Test {
protected:
    // Keys of a settings file, sorted.
    static QStringList Keys(const QString& path)
    {
        QSettings settings(path, QSettings::IniFormat);
        QStringList keys = settings.allKeys();
        keys.sort();
        return keys;
    }
    static QVariant Value(const QString& path, const char* key)
    {
        return QSettings(path, QSettings::IniFormat).value(QLatin1String(key));
    }
    static void Write(const QString& path, const char* key, const QVariant& value)
    {
        QSettings(path, QSettings::IniFormat).setValue(QLatin1String(key), value);
    }

    TempDir tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").c_str()};
};

} // namespace

TEST(SettingsRecordNames, NamesAndLanguages)
{
    const struct {
        QLocale::Language language;
        const char* name;
    } names[] = {{QLocale::English, "English"}, {QLocale::German, "German"}, {QLocale::French, "French"},
                 {QLocale::Spanish, "English"}, {QLocale::C, "English"}, {QLocale::AnyLanguage, "English"}};
    for (const auto& n : names)
        EXPECT_EQ(Entry::LanguageName(n.language), QLatin1String(n.name)) << n.language;

    const struct {
        const char* name;
        QLocale::Language language;
    } stored[] = {{"English", QLocale::English}, {"german", QLocale::German}, {"FRENCH", QLocale::French},
                  {"Deutsch", QLocale::English}, {"", QLocale::English},      {"42", QLocale::English}};
    for (const auto& s : stored)
        EXPECT_EQ(Entry::LanguageFromName(QLatin1String(s.name)), s.language) << s.name;
}

TEST_F(SettingsRecord, StartsEnglishFullScreenDefaultRegion)
{
    Entry entry;
    EXPECT_EQ(entry.Language(), QLocale::English);
    EXPECT_EQ(entry.GetLanguageName(), QStringLiteral("English"));
    EXPECT_EQ(entry.WindowMode(), 1);
    EXPECT_TRUE(entry.Region().isEmpty());
}

TEST_F(SettingsRecord, LoadsWhatWasSaved)
{
    {
        Entry entry;
        entry.LoadSettings();
        entry.InstallLanguageById(QLocale::French);
        entry.SetWindowMode(0);
        entry.SetRegion(QStringLiteral("us"));
        entry.SaveSettings();
    }
    EXPECT_EQ(Value(HLX::GetSettingsFilePath(), "Patcher/Language").toString(), QStringLiteral("French"));
    EXPECT_EQ(Value(HLX::GetSettingsFilePath(), "Patcher/Region").toString(), QStringLiteral("us"));
    EXPECT_EQ(Value(HLX::GetGameSettingsFilePath(), "Video/WindowMode").toString(), QStringLiteral("0"));

    Entry again;
    again.LoadSettings();
    EXPECT_EQ(again.Language(), QLocale::French);
    EXPECT_EQ(again.WindowMode(), 0);
    EXPECT_EQ(again.Region(), QStringLiteral("us"));
}

TEST_F(SettingsRecord, ReadsStoredTextsLeniently)
{
    const struct {
        const char* language;
        const char* windowMode;
        QLocale::Language expectLanguage;
        int expectMode;
    } cases[] = {
        {"gErMaN", "0", QLocale::German, 0},
        {"Klingon", "1", QLocale::English, 1},
        {"French", "2", QLocale::French, 2},      // a mode no combo item carries is kept as it is
        {"English", "windowed", QLocale::English, 1}, // not a number: the default, never 0
    };
    for (const auto& c : cases) {
        Write(HLX::GetSettingsFilePath(), "Patcher/Language", QString::fromLatin1(c.language));
        Write(HLX::GetGameSettingsFilePath(), "Video/WindowMode", QString::fromLatin1(c.windowMode));
        Entry entry;
        entry.LoadSettings();
        EXPECT_EQ(entry.Language(), c.expectLanguage) << c.language;
        EXPECT_EQ(entry.WindowMode(), c.expectMode) << c.windowMode;
        // Loading writes nothing back over a stored language.
        EXPECT_EQ(Value(HLX::GetSettingsFilePath(), "Patcher/Language").toString(), QLatin1String(c.language));
    }
}

TEST_F(SettingsRecord, ResetEmptiesTheLauncherFileOnly)
{
    Write(HLX::GetSettingsFilePath(), "Patcher/Login", QStringLiteral("player@example.com"));
    Write(HLX::GetSettingsFilePath(), "Patcher/Language", QStringLiteral("French"));
    Write(HLX::GetSettingsFilePath(), "Patcher/Region", QStringLiteral("us"));
    Write(HLX::GetGameSettingsFilePath(), "Video/WindowMode", 0);
    Write(HLX::GetGameSettingsFilePath(), "Video/Resolution", QStringLiteral("1920x1080"));

    Entry entry;
    entry.LoadSettings();
    entry.ResetSettings();
    const QString system = Entry::LanguageName(QLocale::system().language());
    EXPECT_EQ(entry.GetLanguageName(), system);
    EXPECT_EQ(Keys(HLX::GetSettingsFilePath()), QStringList{QStringLiteral("Patcher/Language")});
    EXPECT_EQ(Value(HLX::GetSettingsFilePath(), "Patcher/Language").toString(), system);
    EXPECT_EQ(Keys(HLX::GetGameSettingsFilePath()),
              (QStringList{QStringLiteral("Video/Resolution"), QStringLiteral("Video/WindowMode")}));
    // What the record holds beside the language stays for the page to show and the next apply to write.
    EXPECT_EQ(entry.WindowMode(), 0);
    EXPECT_EQ(entry.Region(), QStringLiteral("us"));
}

// Run by FirstStartTakesTheSystemLanguage in a child whose locale comes from its environment.
TEST(SettingsRecordChild, FirstStart)
{
    const char* locale = getenv("ZARN_TEST_SETTINGS_LOCALE");
    if (!locale)
        GTEST_SKIP() << "helper of FirstStartTakesTheSystemLanguage";
    // The environment really reached Qt's idea of the system locale.
    ASSERT_EQ(QLocale::system().name(), QString::fromLatin1(locale).section(QLatin1Char('.'), 0, 0));
    Entry entry;
    entry.LoadSettings();
    EXPECT_EQ(entry.GetLanguageName(), Entry::LanguageName(QLocale::system().language()));
}

TEST_F(SettingsRecord, FirstStartTakesTheSystemLanguage)
{
    const struct {
        const char* locale;
        const char* stored;
    } cases[] = {{"es_ES.UTF-8", "English"}, {"de_DE.UTF-8", "German"}, {"fr_CA.UTF-8", "French"},
                 {"C", "English"}};
    for (const auto& c : cases) {
        TempDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANGUAGE", "LC_MESSAGES", "LANG"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("LC_ALL"), QLatin1String(c.locale));
        env.insert(QStringLiteral("ZARN_TEST_SETTINGS_LOCALE"), QLatin1String(c.locale));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(home / "config"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SettingsRecordChild.FirstStart")});
        ASSERT_TRUE(child.waitForFinished(120000)) << c.locale;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << c.locale;
        EXPECT_EQ(child.exitCode(), 0) << c.locale;

        // The name is written at once, and nothing else is.
        const QString launcher = QString::fromStdString(home / "config/Corvath/Zarn/zarnpatch.cfg");
        EXPECT_EQ(Keys(launcher), QStringList{QStringLiteral("Patcher/Language")}) << c.locale;
        EXPECT_EQ(Value(launcher, "Patcher/Language").toString(), QLatin1String(c.stored)) << c.locale;
        EXPECT_FALSE(zarntest::Exists(home / "config/Corvath/Zarn/zarn.cfg")) << c.locale;
    }
}
