// The catalogues travel inside the window library: each loads from its resource path and turns the
// window's texts (form, result table, free texts) and Qt's buttons into the chosen language.
#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

#include "support/tempdir.h"
#include "support/uitestapp.h"
#include "windowtesthelpers.h"

using HLX::ZarnPatchUI;
using namespace zarntest;

namespace {

// Installed for one test, removed again so that the other tests keep English.
class InstalledTranslator {
public:
    explicit InstalledTranslator(const char* path) { loaded = translator.load(QString::fromLatin1(path)); }
    ~InstalledTranslator() { QCoreApplication::removeTranslator(&translator); }
    bool Install() { return QCoreApplication::installTranslator(&translator); }

    QTranslator translator;
    bool loaded = false;
};

struct LanguageCase {
    const char* launcherFile;
    const char* qtFile;
    const char* yes;
    const char* status;
    const char* title;
    const char* text;
    const char* loginButton;
    const char* twoMinutes;
    const char* phase;
};

const LanguageCase kLanguages[] = {
    {":/zarnpatchui/zarnpatch_de.qm", ":/zarnpatchui/Resources/qt_de.qm", "&Ja", "Erfolgreich", "Patch abgeschlossen",
     "Patch erfolgreich installiert.", "ANMELDEN", "Noch 2 Minuten", "Wird heruntergeladen"},
    {":/zarnpatchui/zarnpatch_fr.qm", ":/zarnpatchui/Resources/qt_fr.qm", "&Oui", "Succès", "Patch terminé",
     "Le patch a été appliqué avec succès.", "CONNEXION", "2 minutes restantes", "Téléchargement"},
};

} // namespace

TEST(Translations, EachCatalogueLoadsAndTranslatesAWindowText)
{
    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(c.launcherFile);
        QTranslator launcher;
        ASSERT_TRUE(launcher.load(QString::fromLatin1(c.launcherFile)));
        EXPECT_EQ(launcher.translate("HLX::ZarnPatchUI", "Patch Successful."), QString::fromUtf8(c.text));
        EXPECT_EQ(launcher.translate("HLX::ZarnPatchUI", "Success", "Patch Result"), QString::fromUtf8(c.status));

        QTranslator qt;
        ASSERT_TRUE(qt.load(QString::fromLatin1(c.qtFile)));
        EXPECT_EQ(qt.translate("QPlatformTheme", "&Yes"), QString::fromUtf8(c.yes));
    }
}

TEST(Translations, EnglishCatalogueLoadsWithoutTexts)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/zarnpatchui/zarnpatch_en.qm")));
    EXPECT_TRUE(english.isEmpty());
    EXPECT_EQ(english.translate("HLX::ZarnPatchUI", "Patch Successful."), QString());
}

// The lookups in the window use the contexts the catalogues were extracted with.
TEST(Translations, WindowShowsTheInstalledLanguage)
{
    TempDir tmp;
    setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(c.launcherFile);
        InstalledTranslator launcher(c.launcherFile);
        ASSERT_TRUE(launcher.loaded);
        ASSERT_TRUE(launcher.Install());

        EXPECT_EQ(HLX::FormatTimeRemaining(60), QString::fromUtf8(c.twoMinutes));
        EXPECT_EQ(HLX::PhaseName(2), QString::fromUtf8(c.phase));

        RecordingMessageBoxes boxes;
        ZarnPatchUI window;
        window.SetMessageBoxes(&boxes);
        window.SetTaskbarProgress(std::make_unique<RecordingTaskbar>());
        window.Init();
        EXPECT_EQ(Button(window, "loginButton")->text(), QString::fromUtf8(c.loginButton));

        window.PatchFinished(10);
        ASSERT_TRUE(ProcessEventsUntil([&] { return LabelText(window, "statusLabel") == QString::fromUtf8(c.status); }));
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8(c.text));
    }
}
