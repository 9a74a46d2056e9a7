// The settings page in the launcher window, used as a player does: SETTINGS, the three combos, SAVE,
// RESET ALL and BACK, with every question answered through the window's boxes; what lands in the
// settings files, the language the game client is started with, and the window speaking the new
// language (its texts checked against the shipped catalogues).
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QStackedWidget>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../launch/standinclient.h"
#include "quickmendui/config/settingsfiles.h"
#include "quickmendui/widgets/placeholderedit.h"
#include "quickmendui/window/settingsui.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "support/uitestapp.h"
#include "support/windowtesthelpers.h"

using HLX::MessageBoxes;
using HLX::ZarnPatchUI;
using namespace zarntest;

namespace {

const char kQuestion[] = "Are you sure you want to change languages?";

// The shipped catalogue's text for a source text; empty when the catalogue or the entry is missing.
QString Catalogue(const char* language, const char* context, const char* source, const char* comment = nullptr)
{
    QTranslator translator;
    if (!translator.load(QStringLiteral(":/zarnpatchui/zarnpatch_") + QLatin1String(language)))
        return QString();
    return translator.translate(context, source, comment);
}

QString German(const char* context, const char* source, const char* comment = nullptr)
{
    return Catalogue("de", context, source, comment);
}

class SettingsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeDirs(tmp / "client");
        MakeDirs(tmp / "game");
        client = tmp / "client/zarn.sh";
        record = tmp / "record";
        launchtest::WriteStandInClient(client, record);
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(tmp.path()));
        // The system's language decides only a first start; these tests start from English.
        Write(HLX::GetSettingsFilePath(), "Patcher/Language", QStringLiteral("English"));
    }
    void TearDown() override { QDir::setCurrent(oldCurrent); }

    std::string Config() const
    {
        return "<Config><Depots>"
               "<Depot Name=\"Live\"><DisplayName>Live Realm</DisplayName><LocalDir>" + (tmp / "game") + "</LocalDir>"
               "<Executable>" + client + "</Executable><Arguments>-l {language}</Arguments></Depot>"
               "<Depot Name=\"West\"><DisplayName>West Realm</DisplayName><LocalDir>" + (tmp / "game") + "</LocalDir>"
               "<Executable>" + client + "</Executable><Arguments>-l {language}</Arguments></Depot></Depots><Settings><DefaultDepot>Live</DefaultDepot>"
               "<Region Name=\"us\" Depot=\"West\"/></Settings></Config>";
    }

    // A window as the application object builds it: configuration, settings, Init, shown.
    std::unique_ptr<ZarnPatchUI> Open()
    {
        auto window = std::make_unique<ZarnPatchUI>();
        window->SetMessageBoxes(&boxes);
        window->SetTaskbarProgress(std::make_unique<RecordingTaskbar>());
        EXPECT_TRUE(window->LoadConfigString(Config().c_str()));
        window->LoadSettings();
        window->Init();
        window->show();
        return window;
    }

    static SettingsUI* Page(ZarnPatchUI& window) { return window.findChild<SettingsUI*>(QStringLiteral("settingsWidget")); }
    static int Screen(ZarnPatchUI& window) { return Widget<QStackedWidget>(window, "screens")->currentIndex(); }

    // SETTINGS on the login page, then the combos set to the given item data.
    void Choose(ZarnPatchUI& window, QLocale::Language language, int windowMode, const QString& region)
    {
        Button(window, "settingsButton")->click();
        ASSERT_EQ(Screen(window), 2);
        SettingsUI* page = Page(window);
        page->ui.comboLanguage->setCurrentIndex(page->ui.comboLanguage->findData(int(language)));
        page->ui.comboWindowMode->setCurrentIndex(page->ui.comboWindowMode->findData(windowMode));
        page->ui.comboRegion->setCurrentIndex(page->ui.comboRegion->findData(region));
    }

    static void Write(const QString& path, const char* key, const QVariant& value)
    {
        QSettings(path, QSettings::IniFormat).setValue(QLatin1String(key), value);
    }
    static QVariant Value(const QString& path, const char* key)
    {
        return QSettings(path, QSettings::IniFormat).value(QLatin1String(key));
    }

    // PLAY and the language argument the stand-in client received.
    std::string PlayedLanguage(ZarnPatchUI& window)
    {
        std::remove(record.c_str());
        Button(window, "playButton")->click();
        if (!launchtest::WaitForFile(record)) {
            std::string shown;
            for (const ShownBox& box : boxes.boxes)
                shown += " [" + box.title.toStdString() + ": " + box.text.toStdString() + "]";
            return "<client not started>" + shown;
        }
        const launchtest::Record started = launchtest::ReadRecord(record);
        return started.arguments.size() == 2 ? started.arguments[1] : "<arguments>";
    }


    TempDir tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").c_str()};
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", tmp.path().c_str()};
    std::string client;
    std::string record;
    QString oldCurrent;
    RecordingMessageBoxes boxes;
};

} // namespace

TEST_F(SettingsWindow, ApplyGermanSavesItAndStartsTheGameInGerman)
{
    {
        std::unique_ptr<ZarnPatchUI> window = Open();
        EXPECT_EQ(PlayedLanguage(*window), "English");
        Choose(*window, QLocale::German, 0, QStringLiteral("us"));
        Page(*window)->ui.applyButton->click();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].kind, MessageBoxes::Question);
        EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Change Language?"));
        EXPECT_EQ(Value(HLX::GetSettingsFilePath(), "Patcher/Language").toString(), QStringLiteral("German"));
        EXPECT_EQ(Value(HLX::GetSettingsFilePath(), "Patcher/Region").toString(), QStringLiteral("us"));
        EXPECT_EQ(Value(HLX::GetGameSettingsFilePath(), "Video/WindowMode").toInt(), 0);
        EXPECT_EQ(PlayedLanguage(*window), "German");
    }
    // A restart reads it back: the page shows it, and the game is started in it.
    std::unique_ptr<ZarnPatchUI> window = Open();
    Button(*window, "settingsButton")->click();
    SettingsUI* page = Page(*window);
    EXPECT_EQ(page->ui.comboLanguage->currentData().toInt(), int(QLocale::German));
    EXPECT_EQ(page->ui.comboWindowMode->currentData().toInt(), 0);
    EXPECT_EQ(page->ui.comboRegion->currentData().toString(), QStringLiteral("us"));
    EXPECT_EQ(PlayedLanguage(*window), "German");
}

TEST_F(SettingsWindow, ApplyGermanRetranslatesTheWholeWindow)
{
    const QString login = German("zarnpatchuiClass", "LOGIN");
    ASSERT_FALSE(login.isEmpty()) << "the German catalogue is not in the program";
    ASSERT_NE(login, QStringLiteral("LOGIN"));
    {
        std::unique_ptr<ZarnPatchUI> window = Open();
        ReportVersions(*window, {"1", "2", "3"});
        QComboBox* versions = Widget<QComboBox>(*window, "combo_versions");
        versions->setCurrentIndex(1);
        Choose(*window, QLocale::German, 0, QStringLiteral("us"));
        Page(*window)->ui.applyButton->click();
        ASSERT_TRUE(ProcessEventsUntil([&] { return Button(*window, "loginButton")->text() == login; }, 10000));

        const struct {
            const char* name;
            const char* text;
        } buttons[] = {{"settingsButton", "SETTINGS"}, {"playButton", "LAUNCH"}, {"recoverButton", "RECOVER"},
                       {"supportButton", "SUPPORT"}, {"backButton", "BACK"}};
        for (const auto& b : buttons)
            EXPECT_EQ(Button(*window, b.name)->text(), German("zarnpatchuiClass", b.text)) << b.name;
        EXPECT_EQ(LabelText(*window, "accountNameLabel"), German("zarnpatchuiClass", "Email Address:"));
        EXPECT_EQ(Widget<PlaceholderEdit>(*window, "username")->placeholderText(),
                  German("HLX::ZarnPatchUI", "player@example.com", "placeholder email"));
        // The versions keep their entries and the selection.
        ASSERT_EQ(versions->count(), 3);
        EXPECT_EQ(versions->itemText(2), QStringLiteral("Version 3"));
        EXPECT_EQ(versions->currentIndex(), 1);

        // The page's combos read German and keep their positions.
        SettingsUI* page = Page(*window);
        EXPECT_EQ(page->ui.comboLanguage->itemText(0), German("SettingsUI", "English"));
        EXPECT_EQ(page->ui.comboLanguage->currentText(), German("SettingsUI", "German"));
        EXPECT_EQ(page->ui.comboWindowMode->currentText(),
                  German("SettingsUI", "Windowed", "Window Select ComboItem"));
        EXPECT_EQ(page->ui.comboRegion->currentText(),
                  German("SettingsUI", "United States", "Region Select ComboItem"));
        EXPECT_EQ(page->ui.applyButton->text(), German("settingsuiClass", "SAVE"));
        // The longer heading is not cut off.
        EXPECT_EQ(page->ui.label_2->text(), German("settingsuiClass", "SETTINGS"));
        EXPECT_GE(page->ui.label_2->width(), page->ui.label_2->sizeHint().width());
        // A refill after a language change does not count as a change of the player's.
        boxes.boxes.clear();
        Page(*window)->ui.backSettingsButton->click();
        EXPECT_TRUE(boxes.boxes.empty());

        // A result box speaks German too.
        emit window->signal_patchFinished(10);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.boxes.empty(); }, 10000));
        EXPECT_EQ(boxes.boxes.back().title, German("HLX::ZarnPatchUI", "Patch Complete"));
        EXPECT_EQ(boxes.boxes.back().text, German("HLX::ZarnPatchUI", "Patch Successful."));
    }
    std::unique_ptr<ZarnPatchUI> window = Open();
    EXPECT_TRUE(ProcessEventsUntil([&] { return Button(*window, "loginButton")->text() == login; }, 10000));
}

TEST_F(SettingsWindow, LanguageQuestionInBothLanguagesAndCancelSavesNothing)
{
    const struct {
        const char* stored;
        QLocale::Language chosen;
        QString firstLine;
        QString secondLine;
        QString applyTitle;
    } cases[] = {
        {"English", QLocale::French, QLatin1String(kQuestion), Catalogue("fr", "SettingsUI", kQuestion),
         QStringLiteral("Apply Changes?")},
        // English has no entries of its own: its line is the source text.
        {"German", QLocale::English, German("SettingsUI", kQuestion, "Change Language"), QLatin1String(kQuestion),
         German("SettingsUI", "Apply Changes?")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.firstLine.isEmpty() || c.secondLine.isEmpty()) << "catalogue entry missing";
        Write(HLX::GetSettingsFilePath(), "Patcher/Language", QLatin1String(c.stored));
        boxes.boxes.clear();
        boxes.answer = QMessageBox::Cancel;
        std::unique_ptr<ZarnPatchUI> window = Open();
        Choose(*window, c.chosen, 0, QStringLiteral("us"));
        Page(*window)->ui.applyButton->click();
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.stored;
        EXPECT_EQ(boxes.boxes[0].kind, MessageBoxes::Question);
        EXPECT_EQ(boxes.boxes[0].text, c.firstLine + QLatin1Char('\n') + c.secondLine) << c.stored;

        // Nothing applied: language, window mode and region stay unsaved...
        EXPECT_EQ(Value(HLX::GetSettingsFilePath(), "Patcher/Language").toString(), QLatin1String(c.stored));
        EXPECT_FALSE(Value(HLX::GetSettingsFilePath(), "Patcher/Region").isValid());
        EXPECT_FALSE(Value(HLX::GetGameSettingsFilePath(), "Video/WindowMode").isValid());
        EXPECT_EQ(PlayedLanguage(*window), c.stored);
        // ...and the page still counts as changed: BACK asks.
        Page(*window)->ui.backSettingsButton->click();
        ASSERT_EQ(boxes.boxes.size(), 2u) << c.stored;
        EXPECT_EQ(boxes.boxes[1].title, c.applyTitle) << c.stored;
    }
}

TEST_F(SettingsWindow, TheSameLanguageAsksNothingAndSavesModeAndRegion)
{
    std::unique_ptr<ZarnPatchUI> window = Open();
    Choose(*window, QLocale::English, 0, QStringLiteral("us"));
    Page(*window)->ui.applyButton->click();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(Value(HLX::GetGameSettingsFilePath(), "Video/WindowMode").toInt(), 0);
    EXPECT_EQ(Value(HLX::GetSettingsFilePath(), "Patcher/Region").toString(), QStringLiteral("us"));
    EXPECT_EQ(Value(HLX::GetSettingsFilePath(), "Patcher/Language").toString(), QStringLiteral("English"));
    // Applied: BACK has nothing to ask.
    Page(*window)->ui.backSettingsButton->click();
    EXPECT_TRUE(boxes.boxes.empty());
}

// A stored window mode or region that no item carries shows an empty combo; saving another choice
// must not write the empty combo over it.
TEST_F(SettingsWindow, ValuesNoItemCarriesSurviveAnApply)
{
    Write(HLX::GetGameSettingsFilePath(), "Video/WindowMode", 2);
    Write(HLX::GetSettingsFilePath(), "Patcher/Region", QStringLiteral("eu"));
    std::unique_ptr<ZarnPatchUI> window = Open();
    Button(*window, "settingsButton")->click();
    SettingsUI* page = Page(*window);
    EXPECT_EQ(page->ui.comboWindowMode->currentIndex(), -1);
    EXPECT_EQ(page->ui.comboRegion->currentIndex(), -1);
    page->ui.comboLanguage->setCurrentIndex(page->ui.comboLanguage->findData(int(QLocale::French)));
    Page(*window)->ui.applyButton->click();
    EXPECT_EQ(Value(HLX::GetSettingsFilePath(), "Patcher/Language").toString(), QStringLiteral("French"));
    EXPECT_EQ(Value(HLX::GetGameSettingsFilePath(), "Video/WindowMode").toInt(), 2);
    EXPECT_EQ(Value(HLX::GetSettingsFilePath(), "Patcher/Region").toString(), QStringLiteral("eu"));
}

TEST_F(SettingsWindow, ResetEmptiesTheLauncherFileAndKeepsTheGameFile)
{
    for (QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Yes}) {
        Write(HLX::GetSettingsFilePath(), "Patcher/Login", QStringLiteral("player@example.com"));
        Write(HLX::GetSettingsFilePath(), "Patcher/Language", QStringLiteral("English"));
        Write(HLX::GetSettingsFilePath(), "Patcher/Region", QStringLiteral("us"));
        Write(HLX::GetGameSettingsFilePath(), "Video/WindowMode", 0);
        boxes.boxes.clear();
        boxes.answer = answer;
        std::unique_ptr<ZarnPatchUI> window = Open();
        Button(*window, "settingsButton")->click();
        Page(*window)->ui.resetButton->click();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].kind, MessageBoxes::Question);
        EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Reset Settings?"));
        EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Are you sure you would like to reset all of your settings?"));

        QSettings launcher(HLX::GetSettingsFilePath(), QSettings::IniFormat);
        const QString system = SettingsUI::LanguageEntry::LanguageName(QLocale::system().language());
        if (answer == QMessageBox::Yes) {
            EXPECT_EQ(launcher.allKeys(), QStringList{QStringLiteral("Patcher/Language")});
            EXPECT_EQ(launcher.value(QStringLiteral("Patcher/Language")).toString(), system);
            EXPECT_EQ(PlayedLanguage(*window), system.toStdString());
        } else {
            EXPECT_EQ(launcher.allKeys().size(), 3);
        }
        EXPECT_EQ(Value(HLX::GetGameSettingsFilePath(), "Video/WindowMode").toInt(), 0);
        // The page shows the record: the kept window mode and region, nothing left to apply.
        SettingsUI* page = Page(*window);
        EXPECT_EQ(page->ui.comboWindowMode->currentData().toInt(), 0);
        EXPECT_EQ(page->ui.comboRegion->currentData().toString(), QStringLiteral("us"));
        boxes.boxes.clear();
        Page(*window)->ui.backSettingsButton->click();
        EXPECT_TRUE(boxes.boxes.empty());
        // The e-mail goes from the login page too, so closing the launcher does not store it again.
        EXPECT_EQ(Widget<QLineEdit>(*window, "username")->text().isEmpty(), answer == QMessageBox::Yes);
        window.reset();
        EXPECT_EQ(Value(HLX::GetSettingsFilePath(), "Patcher/Login").toString(),
                  answer == QMessageBox::Yes ? QString() : QStringLiteral("player@example.com"));
    }
}

TEST_F(SettingsWindow, BackAsksOnlyAfterChangesAndReturnsToTheLoginPage)
{
    const struct {
        bool change;
        QMessageBox::StandardButton answer;
        bool saved;
    } cases[] = {{false, QMessageBox::Yes, false}, {true, QMessageBox::No, false}, {true, QMessageBox::Yes, true}};
    for (const auto& c : cases) {
        QSettings(HLX::GetGameSettingsFilePath(), QSettings::IniFormat).clear();
        QSettings(HLX::GetSettingsFilePath(), QSettings::IniFormat).remove(QStringLiteral("Patcher/Region"));
        boxes.boxes.clear();
        boxes.answer = c.answer;
        std::unique_ptr<ZarnPatchUI> window = Open();
        QComboBox* depots = Widget<QComboBox>(*window, "combo_depots");
        EXPECT_EQ(depots->currentText(), QStringLiteral("Live Realm"));
        if (c.change)
            Choose(*window, QLocale::English, 0, QStringLiteral("us"));
        else
            Button(*window, "settingsButton")->click();
        Page(*window)->ui.backSettingsButton->click();

        if (c.change) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].kind, MessageBoxes::Question);
            EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Apply Changes?"));
            EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("You've made changes to the settings without saving. "
                                                          "Would you like to apply these settings?"));
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
        }
        EXPECT_EQ(Screen(*window), 0);
        EXPECT_EQ(Value(HLX::GetGameSettingsFilePath(), "Video/WindowMode").isValid(), c.saved);
        EXPECT_EQ(Value(HLX::GetSettingsFilePath(), "Patcher/Region").isValid(), c.saved);
        // The applied region chooses its depot on the way back.
        EXPECT_EQ(depots->currentText(), c.saved ? QStringLiteral("West Realm") : QStringLiteral("Live Realm"));
    }
}
