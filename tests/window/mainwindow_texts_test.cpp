// The main window's texts and small rules: sizes, time left, phases, the progress throttle, the log
// files and which controls a player can use.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <stdlib.h>

#include "core/hlxstring.h"
#include "quickmendui/app/buildversiontext.h"
#include "support/tempdir.h"
#include "support/uitestapp.h"
#include "windowtesthelpers.h"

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

std::string Size(int64_t bytes)
{
    hlx::string out;
    ZarnPatchUI::FormatSize(bytes, out);
    return out.c_str();
}

} // namespace

TEST(MainWindowFormat, SizesChangeUnitAtEachThreshold)
{
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.0KB"},           {1023, "1.0KB"},          {1048575, "1024.0KB"},     {1048576, "1.00MB"},
        {10485759, "10.00MB"},  {10485760, "10.0MB"},     {1073741823, "1024.0MB"},  {1073741824, "1.00GB"},
        {10737418240LL, "10.0GB"}, {5368709120LL, "5.00GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Size(c.bytes), c.text) << c.bytes;
}

TEST(MainWindowFormat, TimeRemainingByRange)
{
    const struct {
        int seconds;
        const char* text;
    } cases[] = {
        {-5, "Less than 15 seconds remaining"}, {0, "Less than 15 seconds remaining"},
        {14, "Less than 15 seconds remaining"}, {15, "Less than a minute remaining"},
        {59, "Less than a minute remaining"},   {60, "2 minutes remaining"},
        {3599, "60 minutes remaining"},         {3600, "About an hour remaining"},
        {7199, "About an hour remaining"},      {7200, "2 hours remaining"},
        {36000, "10 hours remaining"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZarnPatchUI::FormatTimeRemaining(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(MainWindowFormat, PhaseNames)
{
    const char* names[] = {"Waiting", "Checking Local Files", "Downloading", "Verifying", "Applying", "Replacing"};
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(ZarnPatchUI::PhaseName(p), QString::fromLatin1(names[p]));
    EXPECT_EQ(ZarnPatchUI::PhaseName(6), QString());
    EXPECT_EQ(ZarnPatchUI::PhaseName(-1), QString());
}

TEST(MainWindowFormat, ThrottleDropsTheSameBarValueWithin200ms)
{
    const QTime t0(10, 0, 0, 0);
    const struct {
        int value;
        int atMs;
        bool passes;
    } steps[] = {
        {150, 0, true},     // the first report of a task always passes
        {150, 150, false},  // same value 150 ms later
        {150, 200, false},  // 200 ms is still within
        {150, 201, true},   // 201 ms is not
        {151, 202, true},   // a new value passes at once
        {10000, 300, true}, // the end
        {10000, 450, false},
    };
    HLX::ProgressThrottle throttle;
    for (const auto& s : steps)
        EXPECT_EQ(throttle.Pass(s.value, t0.addMSecs(s.atMs)), s.passes) << s.value << " at " << s.atMs;

    // After PatchFinished the bar value is 10000: a late 100% report soon after is dropped.
    HLX::ProgressThrottle finished;
    EXPECT_TRUE(finished.Pass(9000, t0));
    finished.lastBarValue = 10000;
    EXPECT_FALSE(finished.Pass(10000, t0.addMSecs(100)));

    throttle.Reset();
    EXPECT_TRUE(throttle.Pass(10000, t0.addMSecs(460)));
}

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
        EXPECT_TRUE(text.contains("] Log opened\r\n\r\n")) << n;
        EXPECT_TRUE(text.contains("] ZarnPatch version " + HLX::GetBuildVersionText().toLatin1() + "\r\n\r\n")) << n;
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("zarnpatch.11.log")));
    EXPECT_EQ(QDir().entryList({QStringLiteral("zarnpatch.*.log")}, QDir::Files).size(), 11);
    EXPECT_TRUE(boxes.boxes.empty());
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
