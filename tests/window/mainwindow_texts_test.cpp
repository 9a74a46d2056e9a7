// The main window's small rules: the log files, the application id it keeps, which controls a player
// can use, the depots shown and where the keyboard goes, and the simple interface's watch of the started
// client.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <stdlib.h>

#include "quickmendui/task/buildversiontext.h"
#include "support/tempdir.h"
#include "support/uitestapp.h"
#include "support/windowtesthelpers.h"
#include "zarnappid.h"

using HLX::ZarnPatchUI;
using namespace zarntest;

namespace {

class MainWindowTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(tmp.path()));
    }
    void TearDown() override { QDir::setCurrent(oldCurrent); }

    TempDir tmp;
    QString oldCurrent;
};

} // namespace

TEST_F(MainWindowTexts, ElevenLogFilesAfterTwelveRotations)
{
    ZarnPatchUI window;
    RecordingMessageBoxes boxes;
    window.SetMessageBoxes(&boxes);
    window.Init();
    // Without a listed version the update button only rotates the logs.
    for (int i = 0; i < 12; ++i)
        Button(window, "updateButton")->click();
    for (int n = 0; n <= 10; ++n) {
        QFile file(ZarnPatchUI::LogFileName(n));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << n;
        const QByteArray text = file.readAll();
        EXPECT_TRUE(text.startsWith("[")) << n;
        EXPECT_TRUE(text.contains("] Log opened\r\n[")) << n;
        EXPECT_TRUE(text.endsWith("] ZarnPatch version " + HLX::GetBuildVersionText().toLatin1() + "\r\n")) << n;
        // Those texts bring their own line end: it is not written twice.
        EXPECT_FALSE(text.contains("\n\r\n")) << n;
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("zarnpatch.11.log")));
    EXPECT_EQ(QDir().entryList({QStringLiteral("zarnpatch.*.log")}, QDir::Files).size(), 11);
    EXPECT_TRUE(boxes.boxes.empty());
}

// The desktop matches the window to its entry, icon and taskbar progress by the application's id, which
// the window keeps.
TEST_F(MainWindowTexts, TheWindowKeepsTheApplicationsDesktopFileName)
{
    const QString before = QGuiApplication::desktopFileName();
    QGuiApplication::setDesktopFileName(QStringLiteral(ZARN_APP_ID));
    {
        ZarnPatchUI window;
        window.Init();
        window.show();
        EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral(ZARN_APP_ID));
    }
    QGuiApplication::setDesktopFileName(before);
}

TEST_F(MainWindowTexts, IdleControlsFollowTheSimpleInterface)
{
    for (bool simple : {false, true}) {
        ZarnPatchUI window;
        if (simple)
            window.SetSimpleInterface(true);
        window.Init();
        EXPECT_EQ(Button(window, "playButton")->isEnabled(), !simple);
        EXPECT_EQ(Button(window, "updateButton")->isEnabled(), !simple);
        EXPECT_EQ(Button(window, "backButton")->isEnabled(), !simple);
        EXPECT_EQ(Button(window, "patchAndPlayButton")->isEnabled(), simple);
        // Shown or hidden by the window itself (the main page is not the current one yet).
        EXPECT_EQ(Button(window, "patchAndPlayButton")->isHidden(), !simple);
        EXPECT_EQ(Button(window, "updateButton")->isHidden(), simple);
        EXPECT_TRUE(Button(window, "cancelButton")->isHidden());
        EXPECT_TRUE(Widget<QLabel>(window, "statusLabel")->isHidden());
        EXPECT_EQ(Widget<QComboBox>(window, "combo_depots")->isHidden(), simple);
        EXPECT_EQ(Widget<QProgressBar>(window, "progressBar")->maximum(), 10000);
        EXPECT_EQ(LabelText(window, "versionLabel"), HLX::GetBuildVersionText());
        EXPECT_EQ(Widget<QStackedWidget>(window, "screens")->currentIndex(), 0);
    }
}

TEST_F(MainWindowTexts, DepotsAreSortedAndHiddenOnesNeverShownOrFound)
{
    const char* xml =
        "<Config><Depots>"
        "<Depot Name=\"zeta\"><DisplayName>Zeta Realm</DisplayName></Depot>"
        "<Depot Name=\"secret\"><DisplayName>Alpha Secret</DisplayName><Hidden>1</Hidden></Depot>"
        "<Depot Name=\"beta\"><DisplayName>Beta Realm</DisplayName></Depot>"
        "<Depot Name=\"live\"><DisplayName>Live Realm</DisplayName></Depot>"
        "</Depots><Settings><DefaultDepot>%1</DefaultDepot></Settings></Config>";
    const struct {
        const char* requested;
        const char* defaultDepot;
        const char* shown;
    } cases[] = {
        {"", "live", "Live Realm"},
        {"zeta", "live", "Zeta Realm"},
        {"secret", "live", "Live Realm"}, // a hidden depot is not found by name
        {"", "secret", "Beta Realm"},     // nor as the default: the first in display order stays
        {"nothing", "", "Beta Realm"},
    };
    for (const auto& c : cases) {
        ZarnPatchUI window;
        ASSERT_TRUE(window.LoadConfigString(QString::fromLatin1(xml).arg(QLatin1String(c.defaultDepot)).toLatin1().constData()));
        window.SetCommandLineDepot(c.requested);
        window.Init();
        QComboBox* depots = Widget<QComboBox>(window, "combo_depots");
        ASSERT_EQ(depots->count(), 3);
        EXPECT_EQ(depots->itemText(0), QStringLiteral("Beta Realm"));
        EXPECT_EQ(depots->itemText(1), QStringLiteral("Live Realm"));
        EXPECT_EQ(depots->itemText(2), QStringLiteral("Zeta Realm"));
        // The item data is the index into the sorted list, where the hidden depot comes first.
        EXPECT_EQ(depots->itemData(0).toInt(), 1);
        EXPECT_EQ(depots->currentText(), QString::fromLatin1(c.shown)) << c.requested << "/" << c.defaultDepot;
        // No authentication on these depots: the account fields give way to the notice.
        EXPECT_TRUE(Widget<QLabel>(window, "noUsername")->isVisibleTo(&window));
    }
}

TEST_F(MainWindowTexts, ADepotThatNeedsALoginTakesTheKeyboardToWhatIsMissing)
{
    const char* xml = "<Config><Depots>"
                      "<Depot Name=\"open\"><DisplayName>A Open Realm</DisplayName></Depot>"
                      "<Depot Name=\"patch\"><DisplayName>B Patch Realm</DisplayName>"
                      "<PatchAuthentication>1</PatchAuthentication></Depot>"
                      "<Depot Name=\"game\"><DisplayName>C Game Realm</DisplayName>"
                      "<GameAuthentication>1</GameAuthentication></Depot>"
                      "</Depots><Settings><DefaultDepot>open</DefaultDepot></Settings></Config>";
    const struct {
        const char* email;
        int depot;           // the item chosen
        const char* focused; // where the keyboard goes
    } cases[] = {
        {"", 1, "username"},
        {"", 2, "username"},
        {"player@example.com", 1, "password"},
        {"player@example.com", 2, "password"},
        {"player@example.com", 0, "combo_depots"}, // no login: the keyboard stays on the choice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focused);
        ZarnPatchUI window;
        ASSERT_TRUE(window.LoadConfigString(xml));
        window.Init();
        window.show();
        window.activateWindow();
        ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activeWindow() == &window; }));
        QComboBox* depots = Widget<QComboBox>(window, "combo_depots");
        ASSERT_EQ(depots->currentIndex(), 0);
        Widget<QLineEdit>(window, "username")->setText(QString::fromLatin1(c.email));
        // The player has the depots list in hand when choosing.
        depots->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), depots);
        depots->setCurrentIndex(c.depot);
        QWidget* focused = QApplication::focusWidget();
        EXPECT_EQ(focused ? focused->objectName() : QStringLiteral("<none>"), QString::fromLatin1(c.focused));
    }
}

TEST_F(MainWindowTexts, OnlyTheSimpleInterfaceWatchesTheStartedClient)
{
    for (bool simple : {false, true}) {
        SCOPED_TRACE(simple ? "simple" : "full");
        ZarnPatchUI window;
        window.SetSimpleInterface(simple);
        window.Init();
        window.show();
        // An id no process has: it cannot be waited on, so the first tick finds it ready.
        window.WatchLaunchedClient(0x3FFFFFFF);
        QTimer* watch = window.findChild<QTimer*>(QStringLiteral("clientWatchTimer"));
        if (!simple) {
            EXPECT_EQ(watch, nullptr);
            EXPECT_TRUE(window.isVisible());
            continue;
        }
        ASSERT_NE(watch, nullptr);
        EXPECT_EQ(watch->interval(), 1000);
        EXPECT_TRUE(watch->isActive());
        ASSERT_TRUE(ProcessEventsUntil([&] { return !window.isVisible(); }));
        EXPECT_FALSE(watch->isActive());
    }
}
