// The launcher's numbered boxes: each number with the title and text the player reads, and each text
// found in the catalogues under the context and comment it was extracted with.
#include "quickmendui/messages/launchermessages.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

#include "support/uitestapp.h"

using namespace HLX;

namespace {

// Each row pairs an error number with the integer it must equal and the exact English title and
// text expected; the %1 and %2 placeholders stay unfilled in what FindLauncherMessage returns.
const struct {
    LauncherErrorNumber number;
    int shown;
    const char* title;
    const char* text;
} kMessages[] = {
    {LAUNCHER_ERROR_LOW_DISK_SPACE, 1017, "Low Disk Space",
     "Patching requires %1GB of disk space. You only have %2GB. (Error #1017)"},
    {LAUNCHER_ERROR_LOGIN_CLIENT_START, 1018, "Launch Failed", "Zarn has failed to launch. (Error #1018)"},
    {LAUNCHER_ERROR_CLIENT_START, 1019, "Launch Failed", "Zarn has failed to launch. (Error #1019)"},
    {LAUNCHER_ERROR_TOKEN_FILE, 1020, "Launch Failed", "Zarn has failed to launch. (Error #1020)"},
    {LAUNCHER_ERROR_NO_SELF_VERSION, 1021, "Error!",
     "Unable to connect with the patch server, please try again later. (Error #1021)"},
    {LAUNCHER_ERROR_DIRECTX_DOWNLOAD, 4001, "Download Failed", "Unable to download DirectX web setup. (Error #4001)"},
    {LAUNCHER_ERROR_DIRECTX_SETUP_START, 4002, "Setup Failed", "DirectX Web Setup Failed to start. (Error #4002)"},
};

TEST(LauncherMessages, EachNumberHasItsOwnBox)
{
    for (const auto& m : kMessages) {
        SCOPED_TRACE(m.text);
        // The enum's value must be the number printed in its own text, so renumbering an
        // enumerator fails here before the text comparison.
        EXPECT_EQ(m.shown, int(m.number));
        const LauncherMessage message = FindLauncherMessage(m.number);
        EXPECT_EQ(QString::fromLatin1(m.title), message.title);
        EXPECT_EQ(QString::fromLatin1(m.text), message.text);
    }
}

TEST(LauncherMessages, NoNumberHasNoBox)
{
    // With no error there is no message at all, not a generic box.
    const LauncherMessage message = FindLauncherMessage(LAUNCHER_ERROR_NONE);
    EXPECT_TRUE(message.title.isEmpty());
    EXPECT_TRUE(message.text.isEmpty());
}

// A context or comment other than the catalogue's would leave the box in English.
TEST(LauncherMessages, EachBoxIsTranslatedAndKeepsItsNumber)
{
    // Each catalogue is paired with its translated number suffix; for row 1017 the German check
    // looks for "(Fehler #1017)".
    const struct {
        const char* catalogue;
        const char* error;
    } languages[] = {{":/zarnpatchui/zarnpatch_de.qm", "(Fehler #%1)"},
                     {":/zarnpatchui/zarnpatch_fr.qm", "(Erreur #%1)"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.catalogue);
        QTranslator translator;
        ASSERT_TRUE(translator.load(QString::fromLatin1(language.catalogue)));
        // The lookups below only see this catalogue while the translator is installed.
        ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
        for (const auto& m : kMessages) {
            SCOPED_TRACE(m.text);
            const LauncherMessage message = FindLauncherMessage(m.number);
            // Both must differ from the English, so an entry the catalogue lacks fails here.
            EXPECT_NE(QString::fromLatin1(m.title), message.title);
            EXPECT_NE(QString::fromLatin1(m.text), message.text);
            EXPECT_TRUE(message.text.contains(QString::fromLatin1(language.error).arg(m.shown)))
                << message.text.toStdString();
        }
        // The translator is local to this iteration, so it is removed before it is destroyed and
        // before the next language's catalogue is installed.
        QCoreApplication::removeTranslator(&translator);
    }
}

} // namespace
