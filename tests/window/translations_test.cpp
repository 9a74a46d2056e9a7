// The catalogues travel inside the window library: each loads from its resource path and turns the
// window's texts (form, result table, free texts) and Qt's buttons into the chosen language.
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/tempdir.h"
#include "support/uitestapp.h"
#include "support/windowtesthelpers.h"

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
     "Patch erfolgreich installiert.", "ANMELDEN", "Noch 2 Minuten", "Dateien werden heruntergeladen"},
    {":/zarnpatchui/zarnpatch_fr.qm", ":/zarnpatchui/Resources/qt_fr.qm", "&Oui", "Succès", "Patch terminé",
     "Le patch a été appliqué avec succès.", "CONNEXION", "Il reste 2 minutes", "Téléchargement des fichiers"},
};

struct Entry {
    QString context;
    QString source;
    QString translation;
};

// The translations of a committed catalogue still in use (vanished ones are left out), as written.
std::vector<Entry> ReadCatalogue(const char* language)
{
    std::vector<Entry> entries;
    QFile file(QStringLiteral(ZARN_TS_DIR "/zarnpatch_%1.ts").arg(QLatin1String(language)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QXmlStreamReader xml(&file);
    QString context;
    Entry entry;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            entry = {context, xml.readElementText(), QString()};
        } else if (xml.name() == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            entry.translation = xml.readElementText();
            if (type != QLatin1String("vanished") && type != QLatin1String("obsolete"))
                entries.push_back(entry);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(entries.size(), 100u);
    return entries;
}

// A translation as the player reads it: without its markup. Names and addresses kept as they are
// (the translation is the source) are no sentences of the language.
QString PlainText(const Entry& e)
{
    if (e.translation == e.source)
        return QString();
    return QString(e.translation).remove(QRegularExpression(QStringLiteral("<[^>]*>")));
}

bool NoBreakSpace(QChar c)
{
    return c == QChar(0x00a0) || c == QChar(0x202f);
}

// Texts the players had to read wrongly: each in the sense and form of its language.
const struct {
    const char* catalogue;
    const char* context;
    const char* source;
    const char* comment;
    const char* text;
} kCorrected[] = {
    // The launcher updating itself, not an automatic update.
    {"fr", "HLX::ZarnPatchUI", "Self Update Failed", nullptr, "Échec de la mise à jour du lanceur"},
    {"de", "HLX::ZarnPatchUI", "Self Update Failed", nullptr, "Aktualisierung von ZarnPatch fehlgeschlagen"},
    // The game's window mode, not "window".
    {"de", "SettingsUI", "Windowed", "Window Select ComboItem", "Im Fenster"},
    {"fr", "HLX::ZarnPatchUI", "Unable to patch data!", nullptr, "Impossible de mettre à jour les données\u00a0!"},
    {"de", "QObject", "A version of the DirectX 9.0c (June 2010) redistributable or later was not detected.\n", nullptr,
     "Es wurde weder das DirectX 9.0c Redistributable (Juni 2010) noch eine neuere Version gefunden.\n"},
    {"de", "QObject", "MSVC++ 2008 Redist not found <br> <a href=\"%1\">Click here to download</a><br>\n", nullptr,
     "MSVC++ 2008 Redist nicht gefunden <br> <a href=\"%1\">Zum Herunterladen hier klicken</a><br>\n"},
    {"fr", "HLX::ZarnPatchUI",
     "You don't have the necessary permissions to patch. Please restart the patcher with administrator privileges. "
     "(Error #1022)",
     nullptr,
     "Vous n'avez pas les autorisations nécessaires pour appliquer le patch. Veuillez relancer le lanceur avec les "
     "droits d'administrateur. (Erreur #1022)"},
    // The six phases, each named so that it tells itself apart from the others.
    {"de", "HLX::ZarnPatchUI", "Waiting", "Phase", "Bitte warten"},
    {"de", "HLX::ZarnPatchUI", "Checking Local Files", "Phase", "Lokale Dateien werden überprüft"},
    {"de", "HLX::ZarnPatchUI", "Downloading", "Phase", "Dateien werden heruntergeladen"},
    {"de", "HLX::ZarnPatchUI", "Verifying", "Phase", "Downloads werden überprüft"},
    {"de", "HLX::ZarnPatchUI", "Applying", "Phase", "Patch wird angewendet"},
    {"de", "HLX::ZarnPatchUI", "Replacing", "Phase", "Dateien werden ersetzt"},
    {"fr", "HLX::ZarnPatchUI", "Waiting", "Phase", "En attente"},
    {"fr", "HLX::ZarnPatchUI", "Checking Local Files", "Phase", "Vérification des fichiers locaux"},
    {"fr", "HLX::ZarnPatchUI", "Downloading", "Phase", "Téléchargement des fichiers"},
    {"fr", "HLX::ZarnPatchUI", "Verifying", "Phase", "Vérification des téléchargements"},
    {"fr", "HLX::ZarnPatchUI", "Applying", "Phase", "Application du patch"},
    {"fr", "HLX::ZarnPatchUI", "Replacing", "Phase", "Remplacement des fichiers"},
};

} // namespace

TEST(Translations, CorrectedTextsAreWhatTheProgramShips)
{
    for (const auto& c : kCorrected) {
        SCOPED_TRACE(c.source);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/zarnpatchui/zarnpatch_") + QLatin1String(c.catalogue)));
        EXPECT_EQ(translator.translate(c.context, c.source, c.comment), QString::fromUtf8(c.text)) << c.catalogue;
    }
}

// A no-break space before "?", "!" and ":", quotes as « », and an apostrophe only inside a word.
TEST(Translations, FrenchFollowsFrenchTypography)
{
    for (const Entry& e : ReadCatalogue("fr")) {
        const QString text = PlainText(e);
        SCOPED_TRACE(text.toStdString());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if ((c == u'?' || c == u'!' || c == u':' || c == u'»') && text.mid(i, 3) != QLatin1String("://")) {
                EXPECT_TRUE(i > 0 && NoBreakSpace(text[i - 1])) << "before " << i;
            }
            if (c == u'«') {
                EXPECT_TRUE(i + 1 < text.size() && NoBreakSpace(text[i + 1])) << "after " << i;
            }
            if (c == u'\'') {
                EXPECT_TRUE(i > 0 && i + 1 < text.size() && text[i - 1].isLetter() && text[i + 1].isLetter())
                    << "quote at " << i;
            }
            EXPECT_TRUE(c != u'"') << "at " << i;
        }
    }
}

// One word for an update ("Aktualisierung", "aktualisieren"), and German quotes.
TEST(Translations, GermanSaysUpdateOneWayAndQuotesTheGermanWay)
{
    for (const Entry& e : ReadCatalogue("de")) {
        const QString text = PlainText(e);
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.contains(QLatin1String("update"), Qt::CaseInsensitive));
        EXPECT_FALSE(text.contains(u'"'));
        EXPECT_FALSE(text.contains(u'\''));
    }
}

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
