// What the player reads when a task reports its end: the status word, the box's kind, title and text
// for every patch result, the version-list failures, the disk-space box and the login results; and
// when the login renews itself.
#include <QDateTime>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <thread>

#include "quickmendui/config/settingsfiles.h"
#include "support/tempdir.h"
#include "support/uitestapp.h"
#include "support/windowtesthelpers.h"

using HLX::MessageBoxes;
using HLX::TaskbarProgress;
using HLX::ZarnPatchUI;
using namespace zarntest;

namespace {

// Fixture for the tests that drive a single window; the table test below builds its own windows
// instead.
class MainWindowResults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings folder is the temporary one, under the XDG rule, so settings written by one
        // test never reach another.
        setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
        window = std::make_unique<ZarnPatchUI>();
        window->SetMessageBoxes(&boxes);
        // The raw pointer is kept before ownership moves into the window. It stays usable for as
        // long as the window lives.
        auto recording = std::make_unique<RecordingTaskbar>();
        taskbar = recording.get();
        window->SetTaskbarProgress(std::move(recording));
        // The recording boxes and taskbar are both in place before Init runs.
        window->Init();
    }

    TempDir tmp;
    RecordingMessageBoxes boxes;
    RecordingTaskbar* taskbar = nullptr;
    // This is held by pointer so SetUp can build it after XDG_CONFIG_HOME is set. A plain member
    // would be built before SetUp runs.
    std::unique_ptr<ZarnPatchUI> window;
};

// Short names for the box kinds used in the tables.
const MessageBoxes::Kind Info = MessageBoxes::Information;
const MessageBoxes::Kind Critical = MessageBoxes::Critical;
const MessageBoxes::Kind Question = MessageBoxes::Question;

// The shared start of the two permission texts. Rows 200 and 201 append their own code and the
// closing parenthesis, giving for example "(Error #1022)".
const char kPermissions[] = "You don't have the necessary permissions to patch. Please restart the patcher with "
                            "administrator privileges. (Error #";

// One row: the code given to PatchFinished, the expected status word, and whether a box appears.
// Kind, title and text are checked only when box is true.
struct ResultCase {
    int result;
    const char* status;
    bool box;
    MessageBoxes::Kind kind;
    const char* title;
    // This is a std::string so rows can be built by joining kPermissions with a code.
    std::string text;
};

} // namespace

TEST_F(MainWindowResults, EveryPatchResultHasItsWordAndBox)
{
    // Rows without a box (101 and 110) leave title and text empty.
    const ResultCase cases[] = {
        {10, "Success", true, Info, "Patch Complete", "Patch Successful."},
        {11, "No Patch Needed", true, Info, "No Patch Needed", "Already up to date."},
        {100, "Failure", true, Critical, "Patch Failed", "Patching has failed. (Error #1001)\nLast Message: first error"},
        {101, "Low Disk Space", false, Info, "", ""},
        {102, "Full Recovery", true, Question, "Perform Full Recovery?",
         "A full-redownload is necessary to patch.\nWould you like to proceed?"},
        {103, "Failure", true, Info, "Patch Failed",
         "Cannot download the update list at this time. Please try again in a few minutes. (Error #1002)"},
        {104, "Failure", true, Info, "Patch Failed", "Downloading failed. (Error #1003)"},
        {105, "Failure", true, Info, "Patch Failed", "Downloaded files are corrupted. (Error #1004)\nLast Message: first error"},
        {106, "Failure", true, Info, "Patch Failed", "Unable to apply patch. (Error #1005)\nLast Message: first error"},
        {107, "Failure", true, Info, "Patch Failed", "Failed to download remote manifest. (Error #1006)"},
        {108, "Failure", true, Info, "Patch Failed", "New version doesn't match expected result. (Error #1007)"},
        {109, "Failure", true, Info, "Patch Failed", "Failed to install new files. (Error #1008)"},
        {110, "Cancelled", false, Info, "", ""},
        {111, "Failure", true, Info, "Patch Failed",
         "Could not connect to update server. Please check your network settings. (Error #1009)"},
        {112, "Failure", true, Info, "Patch Failed",
         "Cannot connect to update server. Please try again in a few minutes. (Error #1010)"},
        {113, "Failure", true, Info, "Patch Failed",
         "Cannot download the update files at this time. Please try again in a few minutes. (Error #1011)"},
        {114, "Failure", true, Info, "Recovery Failed",
         "Cannot recover at this time. Please try again in a few minutes. (Error #1012)"},
        {200, "Failure", true, Info, "Patch Failed", std::string(kPermissions) + "1022)"},
        {201, "Failure", true, Info, "Patch Failed", std::string(kPermissions) + "1023)"},
        {202, "Failure", true, Info, "Patch Failed", "Could not start patching process. (Error #1024)\nLast Message: first error"},
        {203, "Failure", true, Info, "Patch Failed",
         "Could not initiate communication with the patching process. (Error #1025)\nLast Message: first error"},
        {204, "Failure", true, Info, "Patch Failed",
         "Error communicating with the patching process. (Error #1026)\nLast Message: first error"},
        {205, "Failure", true, Info, "Update Already Running",
         "Another update of this game is already running. Please wait until it has finished."},
    };
    // Each row gets a fresh window with its own recorders, so the boxes and taskbar states of one
    // result never mix with another's.
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.result);
        RecordingMessageBoxes rowBoxes;
        // No is the answer to the one question, asked for 102, so the final IsTaskRunning check
        // also covers declining the full recovery.
        rowBoxes.answer = QMessageBox::No;
        ZarnPatchUI w;
        w.SetMessageBoxes(&rowBoxes);
        auto recording = std::make_unique<RecordingTaskbar>();
        RecordingTaskbar* rowTaskbar = recording.get();
        w.SetTaskbarProgress(std::move(recording));
        w.Init();
        // Two errors in the task: the first is the one quoted.
        w.AddError("first error");
        w.AddError("second error");
        w.PatchFinished(c.result);
        // Events are handled until the status word shows, so changes made through the event loop
        // are in place before the checks.
        ASSERT_TRUE(ProcessEventsUntil([&] { return LabelText(w, "statusLabel") == QString::fromLatin1(c.status); }));
        if (c.box) {
            ASSERT_EQ(rowBoxes.boxes.size(), 1u);
            EXPECT_EQ(rowBoxes.boxes[0].kind, c.kind);
            EXPECT_EQ(rowBoxes.boxes[0].title, QString::fromLatin1(c.title));
            EXPECT_EQ(rowBoxes.boxes[0].text, QString::fromStdString(c.text));
        } else {
            EXPECT_TRUE(rowBoxes.boxes.empty());
        }
        // Only 10 and 11 count as success. For example, 101 records Error and then NoProgress,
        // while 10 records Normal and then NoProgress.
        const bool success = c.result == 10 || c.result == 11;
        const std::vector<TaskbarProgress::State> states = {success ? TaskbarProgress::Normal : TaskbarProgress::Error,
                                                            TaskbarProgress::NoProgress};
        EXPECT_EQ(rowTaskbar->States(), states);
        // Only a full success is expected to turn the button into PLAY.
        if (c.result == 10) {
            EXPECT_EQ(Button(w, "patchAndPlayButton")->text(), QStringLiteral("PLAY"));
        }
        // Answering No to the full recovery starts nothing.
        EXPECT_FALSE(w.IsTaskRunning());
    }
}

// A run that found another run of the game's depot under way says so in the player's language.
TEST_F(MainWindowResults, AnotherRunningUpdateIsNamedInEachLanguage)
{
    const struct {
        const char* language;
        const char* title;
        const char* text;
    } cases[] = {
        {"English", "Update Already Running",
         "Another update of this game is already running. Please wait until it has finished."},
        {"German", "Aktualisierung läuft bereits",
         "Eine andere Aktualisierung dieses Spiels läuft bereits. Bitte warten Sie, bis sie abgeschlossen ist."},
        {"French", "Mise à jour déjà en cours",
         "Une autre mise à jour de ce jeu est déjà en cours. Veuillez patienter jusqu'à ce qu'elle soit terminée."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // The temporary QSettings writes the language when it is destroyed at the end of the
        // statement, so the file holds it before the window is made.
        QSettings(HLX::GetSettingsFilePath(), QSettings::IniFormat)
            .setValue(QLatin1String(HLX::SETTINGS_KEY_LANGUAGE), QLatin1String(c.language));
        RecordingMessageBoxes rowBoxes;
        ZarnPatchUI w;
        w.SetMessageBoxes(&rowBoxes);
        w.SetTaskbarProgress(std::make_unique<RecordingTaskbar>());
        // The settings are loaded before Init, so the box for 205 is built in the chosen language.
        w.LoadSettings();
        w.Init();
        w.PatchFinished(205);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !rowBoxes.boxes.empty(); }));
        ASSERT_EQ(rowBoxes.boxes.size(), 1u);
        EXPECT_EQ(rowBoxes.boxes[0].kind, Info);
        EXPECT_EQ(rowBoxes.boxes[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(rowBoxes.boxes[0].text, QString::fromUtf8(c.text));
    }
}

// Codes 0 and 1 are not in the table of results. Only 11 leaves its word and its one box.
TEST_F(MainWindowResults, UnknownResultsChangeNothing)
{
    window->PatchFinished(0);
    window->PatchFinished(1);
    window->PatchFinished(11);
    // Calls queued to the window are delivered here, so all three reports are handled before the
    // checks.
    QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
    EXPECT_EQ(LabelText(*window, "statusLabel"), QStringLiteral("No Patch Needed"));
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(MainWindowResults, VersionListFailuresWaitForTheirBox)
{
    const struct {
        int result;
        const char* title;
        const char* text;
    } cases[] = {
        {111, "Update List Failed",
         "Could not connect to update server. Please check your network settings. (Error #1013)."},
        {112, "Update List Failed", "Cannot connect to update server. Please try again in a few minutes. (Error #1014)."},
        {113, "Update List Failed",
         "Cannot download the update list at this time. Please try again in a few minutes. (Error #1015)."},
        {103, "Version Download Failed",
         "Cannot update to the current version at this time. Please try again in a few minutes. (Error #1016)"},
    };
    for (const auto& c : cases) {
        // Only the boxes are cleared for each row. The taskbar states keep growing across rows.
        boxes.boxes.clear();
        // The listing worker reports from its own thread and waits until the window has answered.
        bool returned = false;
        // NewVersions is called off the main thread, as the listing worker calls it.
        std::thread worker([&] {
            window->NewVersions(c.result);
            returned = true;
        });
        // The main thread keeps handling events until the worker's call has returned, and joins
        // only after that.
        ASSERT_TRUE(ProcessEventsUntil([&] { return returned; }));
        worker.join();
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.result;
        EXPECT_EQ(boxes.boxes[0].kind, Critical);
        EXPECT_EQ(boxes.boxes[0].title, QString::fromLatin1(c.title));
        EXPECT_EQ(boxes.boxes[0].text, QString::fromLatin1(c.text));
    }
    const std::vector<TaskbarProgress::State> states = taskbar->States();
    // Four rows of two states each give 8 states; the first row records Error and then NoProgress.
    ASSERT_EQ(states.size(), 8u);
    EXPECT_EQ(states[0], TaskbarProgress::Error);
    EXPECT_EQ(states[1], TaskbarProgress::NoProgress);
}

TEST_F(MainWindowResults, LowDiskSpaceBoxGivesBothSizesInGigabytes)
{
    // The sizes are 5.5 and 1.25 times 1073741824 bytes, so a gigabyte here is 2^30 bytes, shown
    // with two decimals.
    window->LowDiskSpace(5905580032ull, 1342177280ull);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.boxes.empty(); }));
    EXPECT_EQ(boxes.boxes[0].kind, Critical);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Low Disk Space"));
    EXPECT_EQ(boxes.boxes[0].text,
              QStringLiteral("Patching requires 5.50GB of disk space. You only have 1.25GB. (Error #1017)"));
}

// Codes 2 to 5 each have their own text. Code 0 falls back on the same text as 5.
TEST_F(MainWindowResults, LoginResultsAndTheirBoxes)
{
    const struct {
        int result;
        const char* text;
    } cases[] = {
        {2, "Failed to connect to the authentication server. (Error #2005)"},
        {3, "Authentication Failed. Please check your email address and password. (Error #2001)"},
        {4, "An Invalid Response was received from the server. (Error #2004)"},
        {5, "Unknown error during authentication. (Error #2006)"},
        {0, "Unknown error during authentication. (Error #2006)"},
    };
    QLineEdit* password = Widget<QLineEdit>(*window, "password");
    for (const auto& c : cases) {
        boxes.boxes.clear();
        // The password is filled in again before each row, so the clearing is checked per result.
        password->setText(QStringLiteral("secret"));
        // A failed login carries no token, no cookie and null expiry dates.
        window->OnAuthToken("", QDateTime(), "", QDateTime(), c.result);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.boxes.empty(); })) << c.result;
        EXPECT_EQ(boxes.boxes[0].kind, Critical);
        EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Authentication failed"));
        EXPECT_EQ(boxes.boxes[0].text, QString::fromLatin1(c.text));
        // A refused password is cleared for the next try.
        EXPECT_EQ(password->text().isEmpty(), c.result == 3) << c.result;
    }
}

TEST_F(MainWindowResults, KeepAliveNeverFiresInALoop)
{
    // The renewal timer is found by its object name.
    QTimer* timer = window->findChild<QTimer*>(QStringLiteral("keepAliveTimer"));
    ASSERT_NE(timer, nullptr);
    // The expiries are set against the current time. The two-hundredths-of-a-percent margin below
    // (2690 to 2700 seconds) allows for the seconds that pass before the call.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct {
        QDateTime token;
        QDateTime cookie;
        bool active;
        int minMs;
        int maxMs;
    } cases[] = {
        // Far enough ahead: 15 minutes before the earlier expiry.
        {now.addSecs(3600), now.addSecs(7200), true, 2690 * 1000, 2700 * 1000},
        {now.addSecs(7200), now.addSecs(3600), true, 2690 * 1000, 2700 * 1000},
        // Within the 15 minutes, already past, or an unreadable cookie date (1970): a minute, not at once.
        {now.addSecs(600), QDateTime(), true, 60000, 60000},
        {now.addSecs(-3600), now.addSecs(-3600), true, 60000, 60000},
        {QDateTime(), QDateTime::fromSecsSinceEpoch(0), true, 60000, 60000},
        // Nothing readable at all: no renewal.
        {QDateTime(), QDateTime(), false, 0, 0},
    };
    for (const auto& c : cases) {
        // The timer is stopped first, so isActive reflects only this row's report.
        timer->stop();
        // Result 1 is a successful login carrying the given expiry dates.
        window->OnAuthToken("token", c.token, "cookie", c.cookie, 1);
        // The queued report is handled now.
        QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall);
        // An active timer's interval follows the earlier expiry. With 3600 and 7200 seconds ahead,
        // 3600 − 900 = 2700 seconds, that is 2700000 ms.
        EXPECT_EQ(timer->isActive(), c.active);
        if (c.active) {
            EXPECT_GE(timer->interval(), c.minMs);
            EXPECT_LE(timer->interval(), c.maxMs);
        }
    }
    // Success with a token on an idle window changes the page of no one and shows no box.
    EXPECT_TRUE(boxes.boxes.empty());
}
