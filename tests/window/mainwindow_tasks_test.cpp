// The window's one task at a time, against a loopback depot and login server: every control locked
// while a task runs and given back after it (the password only where the depot asks for a login),
// finished tasks gone, the late end of an earlier task ignored, closing or cancelling during a
// listing or a login, a close or cancel answered only after its task has ended, patch-and-play stopped
// while its patch runs or answered only after it has ended, and a renewal of the login that answers
// after the player has logged out.
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "../launch/standinclient.h"
#include "quickmendui/login/authtokendownloader.h"
#include "support/loopbackserver.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "support/uitestapp.h"
#include "support/windowtesthelpers.h"

using HLX::MessageBoxes;
using HLX::ZarnPatchUI;
using namespace zarntest;

namespace {

const char kVersions[] = "/depot/versions.txt";
const char kVersionsBody[] = "1|1|Version One|notes\n";
const char kOpenRealm[] = "Open Realm";     // no login
const char kLockedRealm[] = "Locked Realm"; // a login to patch, at /locked/auth
const char kOtherRealm[] = "Other Realm";   // the same at /other/auth
// A login to patch and to play, at /play/auth, and a stand-in client. Patched by the stand-in patching
// process, which its depot's name "echo" makes report every patch done at once, whatever it is asked.
const char kPlayRealm[] = "Play Realm";

// The login reply whose first line is name: the whole reply is the token.
std::string LoginBody(const std::string& name)
{
    return name + "\n<authInfo><account><entitlements/></account><ticket expirationDate=\"" +
           QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate).toStdString() + "\"/></authInfo>";
}

std::string Cookie(const std::string& value)
{
    return value + "; expires=" + std::to_string(QDateTime::currentSecsSinceEpoch() + 86400);
}

Route LoginReply(const std::string& body, const std::string& cookie)
{
    Route route;
    route.headers = {{"X-corvath-patch-cookie", cookie}};
    route.body = body;
    return route;
}

// Answered only once the test releases it (headers at once, the body then).
Route Held(Route route)
{
    route.stallAfter = 0;
    return route;
}

class MainWindowTasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ok());
        server.SetBody(kVersions, kVersionsBody);
        server.SetRoute("/locked/auth", LoginReply(lockedToken, lockedCookie));
        server.SetRoute("/other/auth", LoginReply(otherToken, otherCookie));
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(tmp.path()));
    }

    void TearDown() override
    {
        server.ReleaseStalls();
        QDir::setCurrent(oldCurrent);
    }

    std::string Config(bool simple) const
    {
        auto depot = [this](const char* name, const char* display, const char* login, const std::string& more = "") {
            std::string xml = std::string("<Depot Name=\"") + name + "\"><DisplayName>" + display +
                              "</DisplayName><LocalDir>" + (tmp / "game") + "</LocalDir><RemoteUrl>" +
                              server.Url("/depot") + "</RemoteUrl>";
            if (login)
                xml += "<AuthUrl>" + server.Url(login) + "</AuthUrl><PatchAuthentication>1</PatchAuthentication>";
            return xml + more + "</Depot>";
        };
        return "<Config><Depots>" + depot("Open", kOpenRealm, nullptr) + depot("Locked", kLockedRealm, "/locked/") +
               depot("Other", kOtherRealm, "/other/") +
               depot("echo", kPlayRealm, "/play/",
                     "<Executable>" + ClientPath() + "</Executable><GameAuthentication>1</GameAuthentication>") +
               "</Depots><Settings><DefaultDepot>Open</DefaultDepot>" +
               "<SimpleInterface>" + (simple ? "1" : "0") + "</SimpleInterface></Settings></Config>";
    }

    std::string ClientPath() const { return tmp / "client/zarn.sh"; }

    // A window as the application object builds it. A patch it starts fails at once: its program is
    // missing, so one that must not start shows as a result box.
    void Open(ZarnPatchUI& window, bool simple = false)
    {
        window.SetMessageBoxes(&boxes);
        auto recording = std::make_unique<RecordingTaskbar>();
        taskbar = recording.get();
        window.SetTaskbarProgress(std::move(recording));
        window.SetPatchProgramPath(tmp / "no such program");
        ASSERT_TRUE(window.LoadConfigString(Config(simple).c_str()));
        window.Init();
        window.show();
    }

    // Chooses the depot and presses LOG IN with an account filled in.
    static void LogIn(ZarnPatchUI& window, const char* depot)
    {
        QComboBox* depots = Widget<QComboBox>(window, "combo_depots");
        depots->setCurrentIndex(depots->findText(QString::fromLatin1(depot)));
        Widget<QLineEdit>(window, "username")->setText(QStringLiteral("player@example.com"));
        Widget<QLineEdit>(window, "password")->setText(QStringLiteral("hunter2"));
        Button(window, "loginButton")->click();
    }

    // On the main page with the versions listed and nothing running.
    static bool Listed(ZarnPatchUI& window)
    {
        return Widget<QStackedWidget>(window, "screens")->currentIndex() == 1 && !window.IsTaskRunning() &&
               Widget<QComboBox>(window, "combo_versions")->count() == 1;
    }

    // No worker task is left: a finished one is deleted.
    static bool TasksGone(ZarnPatchUI& window)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.findChildren<HLX::PatcherTask*>().isEmpty();
    }

    bool Asked(const std::string& path, size_t times) const { return server.CountRequests(path) >= times; }

    TempDir tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").c_str()};
    LoopbackServer server;
    RecordingMessageBoxes boxes;
    RecordingTaskbar* taskbar = nullptr;
    QString oldCurrent;
    const std::string lockedToken = LoginBody("locked");
    const std::string lockedCookie = Cookie("sid=1");
    const std::string otherToken = LoginBody("other");
    const std::string otherCookie = Cookie("sid=2");
};

// --- The controls while a task runs and after it -----------------------------------------------

struct ControlsCase {
    const char* name;
    bool simple;
    const char* depot;
};

class MainWindowControls : public MainWindowTasks, public ::testing::WithParamInterface<ControlsCase> {};

const char* const kLockedWhileBusy[] = {"loginButton", "recoverButton", "username",   "password",
                                        "combo_depots", "combo_versions", "playButton", "backButton",
                                        "patchAndPlayButton", "updateButton"};

bool Enabled(ZarnPatchUI& window, const char* name)
{
    QWidget* widget = Widget<QWidget>(window, name);
    EXPECT_NE(widget, nullptr) << name;
    return widget && widget->isEnabled();
}

} // namespace

TEST_P(MainWindowControls, EveryControlIsLockedWhileATaskRunsAndGivenBackAfter)
{
    const ControlsCase& c = GetParam();
    const bool login = c.depot != std::string(kOpenRealm);
    ZarnPatchUI window;
    Open(window, c.simple);
    server.SetRoute(kVersions, Held(Route{200, {}, kVersionsBody}));
    LogIn(window, c.depot);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Asked(kVersions, 1) && window.IsTaskRunning(); }));

    for (const char* name : kLockedWhileBusy)
        EXPECT_FALSE(Enabled(window, name)) << name << " while the listing runs";
    EXPECT_TRUE(Button(window, "cancelButton")->isVisible());

    server.ReleaseStalls();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Listed(window) && TasksGone(window); }));
    const struct {
        const char* name;
        bool enabled;
    } idle[] = {
        {"playButton", !c.simple},  {"updateButton", !c.simple}, {"backButton", !c.simple},
        {"patchAndPlayButton", c.simple}, {"loginButton", true}, {"recoverButton", true},
        {"username", true},         {"combo_depots", true},      {"combo_versions", true},
        // Where the depot asks for no login the password field stays shut.
        {"password", login},
    };
    for (const auto& control : idle)
        EXPECT_EQ(Enabled(window, control.name), control.enabled) << control.name << " after the listing";
    EXPECT_FALSE(Button(window, "cancelButton")->isVisible());
    EXPECT_EQ(Widget<QLineEdit>(window, "username")->isHidden(), !login);
    EXPECT_TRUE(boxes.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, MainWindowControls,
                         ::testing::Values(ControlsCase{"OpenDepot", false, kOpenRealm},
                                           ControlsCase{"OpenDepotSimpleInterface", true, kOpenRealm},
                                           ControlsCase{"DepotWithALogin", false, kLockedRealm}),
                         [](const ::testing::TestParamInfo<ControlsCase>& info) { return std::string(info.param.name); });

TEST_F(MainWindowTasks, TheLateEndOfAnEarlierTaskIsIgnoredByItsId)
{
    ZarnPatchUI window;
    Open(window);
    server.SetRoute(kVersions, Held(Route{200, {}, kVersionsBody}));
    LogIn(window, kOpenRealm);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Asked(kVersions, 1) && window.IsTaskRunning(); }));

    // A task of the window's that is no longer current ends now (a login without a server).
    QPointer<HLX::AuthTokenDownloader> earlier = new HLX::AuthTokenDownloader;
    earlier->setParent(&window);
    ASSERT_TRUE(QObject::connect(earlier, SIGNAL(finished()), &window, SLOT(taskThreadFinished()), Qt::QueuedConnection));
    earlier->start();
    ASSERT_TRUE(ProcessEventsUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return earlier.isNull();
    })) << "a finished task is deleted";
    EXPECT_TRUE(window.IsTaskRunning());
    EXPECT_TRUE(Button(window, "cancelButton")->isVisible());
    EXPECT_FALSE(Enabled(window, "backButton"));

    server.ReleaseStalls();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Listed(window) && TasksGone(window); }));
    EXPECT_TRUE(Enabled(window, "backButton"));
}

// --- Closing or cancelling while a listing or a login runs ---------------------------------------

namespace {

struct StopCase {
    const char* name;
    bool simple;
    const char* depot;
    // The answer held while the player stops the task; none: patch-and-play's listing, stopped as
    // its versions have been shown and its patch is about to follow.
    const char* held;
    bool close; // else the cancel button
};

class MainWindowStop : public MainWindowTasks, public ::testing::WithParamInterface<StopCase> {};

} // namespace

TEST_P(MainWindowStop, TheTaskEndsAndNothingFollowsIt)
{
    const StopCase& c = GetParam();
    ZarnPatchUI window;
    Open(window, c.simple);
    auto stop = [&] {
        if (c.close)
            EXPECT_FALSE(window.close()) << "refused now, done when the task has ended";
        else
            Button(window, "cancelButton")->click();
    };
    bool stopped = false;
    // The hook goes before the window does.
    struct Unhook {
        RecordingTaskbar* taskbar;
        ~Unhook() { taskbar->onState = nullptr; }
    } unhook{taskbar};
    const bool listing = c.held && c.held == std::string(kVersions);
    size_t listings = 0;
    if (c.held) {
        server.SetRoute(c.held, Held(listing ? Route{200, {}, kVersionsBody} : LoginReply(lockedToken, lockedCookie)));
        LogIn(window, c.depot);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Asked(c.held, 1) && window.IsTaskRunning(); }));
        stop();
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.IsTaskRunning());
        server.ReleaseStalls();
    } else {
        LogIn(window, c.depot);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Listed(window); }));
        listings = server.CountRequests(kVersions);
        // The listing's end is reported while its thread still runs: the patch is to start once it has ended.
        taskbar->onState = [&] {
            if (!stopped && window.IsTaskRunning()) {
                stopped = true;
                stop();
            }
        };
        Button(window, "patchAndPlayButton")->click();
        ASSERT_TRUE(ProcessEventsUntil([&] { return stopped; }));
    }
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window.IsTaskRunning() && TasksGone(window); }));
    // Give a follow-up the chance it must not take.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.IsTaskRunning());
    EXPECT_EQ(window.isVisible(), !c.close);
    // Only the question; no failure box for what the player stopped, and no patch's result.
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Cancel patch"));
    EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.boxes.back().title.toStdString();
    // A login that was to lead to the main page lists nothing either.
    EXPECT_EQ(server.CountRequests(kVersions), c.held ? (listing ? 1u : 0u) : listings + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MainWindowStop,
    ::testing::Values(StopCase{"CloseDuringAListing", false, kOpenRealm, kVersions, true},
                      StopCase{"CancelDuringAListing", false, kOpenRealm, kVersions, false},
                      StopCase{"CloseDuringALogin", false, kLockedRealm, "/locked/auth", true},
                      StopCase{"CloseAsPatchAndPlaysListingEnds", true, kOpenRealm, nullptr, true},
                      StopCase{"CancelAsPatchAndPlaysListingEnds", true, kOpenRealm, nullptr, false}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// --- A close or cancel answered after the task it was asked about has ended ----------------------

namespace {

struct LateCloseCase {
    const char* name;
    // The task asked about: patch-and-play's listing (asked for by an autolaunch request), whose patch is
    // to follow; else an update's patch.
    bool listing;
};

class MainWindowLateAnswer : public MainWindowTasks {
protected:
    // The stop question lets its task end (a patch fails at once: its program is missing) before it
    // is answered; then `meanwhile` runs, still under the open question.
    void EndTheTaskUnderTheQuestion(ZarnPatchUI& window, std::function<void()> meanwhile = {})
    {
        boxes.onShow = [this, &window, meanwhile] {
            if (asked || boxes.boxes.back().title != QStringLiteral("Cancel patch"))
                return;
            asked = true;
            EXPECT_TRUE(window.IsTaskRunning()) << "asked while the task runs";
            EXPECT_TRUE(ProcessEventsUntil([&] { return !window.IsTaskRunning() && TasksGone(window); }));
            if (meanwhile)
                meanwhile();
        };
    }

    size_t Shown(const char* title) const
    {
        return size_t(std::count_if(boxes.boxes.begin(), boxes.boxes.end(),
                                    [&](const ShownBox& box) { return box.title == QLatin1String(title); }));
    }

    bool asked = false;
};

class MainWindowLateClose : public MainWindowLateAnswer, public ::testing::WithParamInterface<LateCloseCase> {};

// How the player stops a task: the window's X or the cancel button.
struct StopButtonCase {
    const char* name;
    bool close; // else the cancel button
};

std::string StopButtonName(const ::testing::TestParamInfo<StopButtonCase>& info)
{
    return info.param.name;
}

// A task that began while the question was open (an autolaunch request: a second start of the
// launcher) is not the one the answer was about: a cancel leaves it alone, a close asks about it anew.
class MainWindowLaterTask : public MainWindowLateAnswer, public ::testing::WithParamInterface<StopButtonCase> {};

} // namespace

TEST_P(MainWindowLateClose, TheAnswerActsAtOnceAndNeverAtTheNextTasksEnd)
{
    const LateCloseCase& c = GetParam();
    ZarnPatchUI window;
    Open(window);
    LogIn(window, kOpenRealm);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Listed(window) && TasksGone(window); }));
    EndTheTaskUnderTheQuestion(window);
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        const bool yes = answer == QMessageBox::Yes;
        SCOPED_TRACE(yes ? "Yes" : "No");
        boxes.answer = answer;
        asked = false;
        const size_t failures = Shown("Patch Failed");
        if (c.listing) {
            window.SetRealmId(1);
            window.SetCharacterId(1);
            window.OnAutolaunchRequest();
        } else {
            Button(window, "updateButton")->click();
        }
        ASSERT_TRUE(window.IsTaskRunning());
        EXPECT_EQ(window.close(), yes);
        EXPECT_TRUE(asked);
        EXPECT_EQ(window.isVisible(), !yes) << "at once";
        if (c.listing) {
            // A Yes stops the patch that was to follow the listing; after a No it follows now.
            ASSERT_TRUE(ProcessEventsUntil([&] { return !window.IsTaskRunning() && TasksGone(window); }));
            EXPECT_EQ(Shown("Patch Failed"), failures + (yes ? 0 : 1));
            window.SetRealmId(0);
            window.SetCharacterId(0);
        }
        if (yes)
            break;
        // The next task, a listing, ends: the window stays.
        Button(window, "backButton")->click();
        LogIn(window, kOpenRealm);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Listed(window) && TasksGone(window); }));
        EXPECT_TRUE(window.isVisible()) << "closed at the end of the next task";
    }
    EXPECT_EQ(Shown("Cancelled"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, MainWindowLateClose,
                         ::testing::Values(LateCloseCase{"AnUpdatesPatch", false},
                                           LateCloseCase{"PatchAndPlaysListing", true}),
                         [](const ::testing::TestParamInfo<LateCloseCase>& info) { return std::string(info.param.name); });

TEST_P(MainWindowLaterTask, AYesAboutAnEndedPatchIsNotTakenForTheTaskThatBeganMeanwhile)
{
    const StopButtonCase& c = GetParam();
    ZarnPatchUI window;
    Open(window);
    LogIn(window, kOpenRealm);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Listed(window) && TasksGone(window); }));
    // Patch-and-play's listing, held at the server until the question has been answered.
    server.SetRoute(kVersions, Held(Route{200, {}, kVersionsBody}));
    EndTheTaskUnderTheQuestion(window, [&] {
        window.SetRealmId(1);
        window.SetCharacterId(1);
        window.OnAutolaunchRequest();
        EXPECT_TRUE(ProcessEventsUntil([&] { return Asked(kVersions, 2) && window.IsTaskRunning(); }));
    });
    boxes.answer = QMessageBox::Yes;
    Button(window, "updateButton")->click();
    if (c.close)
        EXPECT_FALSE(window.close()) << "the listing runs";
    else
        Button(window, "cancelButton")->click();
    EXPECT_TRUE(asked);
    EXPECT_EQ(Shown("Cancel patch"), c.close ? 2u : 1u);
    EXPECT_TRUE(window.IsTaskRunning()) << "the listing goes on";

    server.ReleaseStalls();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window.IsTaskRunning() && TasksGone(window); }));
    // After a cancel the listing's patch followed and ended as the first did; a close asked about the
    // listing stops that patch and closes the window at the listing's end.
    EXPECT_EQ(Shown("Patch Failed"), c.close ? 1u : 2u);
    EXPECT_EQ(Shown("Cancelled"), 0u);
    EXPECT_EQ(window.isVisible(), !c.close);
}

INSTANTIATE_TEST_SUITE_P(Table, MainWindowLaterTask,
                         ::testing::Values(StopButtonCase{"CancelButton", false}, StopButtonCase{"Close", true}),
                         StopButtonName);

// --- Patch-and-play stopped while its patch runs ------------------------------------------------

namespace {

// Patch-and-play on the depot whose game asks for a login and starts the stand-in client.
class MainWindowPlay : public MainWindowTasks {
protected:
    // After a cancelled patch-and-play: asked again, it patches and starts the game.
    void ExpectPatchAndPlayStartsTheGame(ZarnPatchUI& window)
    {
        window.OnAutolaunchRequest();
        ASSERT_TRUE(ProcessEventsUntil([&] { return Exists(record) && !window.IsTaskRunning() && TasksGone(window); }));
        EXPECT_FALSE(window.IsAutolaunchPending());
        EXPECT_EQ(server.CountRequests("/play/auth"), 4u) << "the patch's login and the game's";
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(boxes.boxes.size(), 1u);
    }

    // The window on that depot's main page; then patch-and-play, asked for by an autolaunch request, whose
    // patch is held at its login until the test releases it.
    void PatchAndPlayHeldAtItsLogin(ZarnPatchUI& window)
    {
        MakeDirs(tmp / "client");
        launchtest::WriteStandInClient(ClientPath(), record);
        server.SetRoute("/play/auth", LoginReply(lockedToken, lockedCookie));
        Open(window);
        window.SetPatchProgramPath(FAKE_CHILD_PROGRAM);
        LogIn(window, kPlayRealm);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Listed(window) && TasksGone(window); }));
        server.SetRoute("/play/auth", Held(LoginReply(lockedToken, lockedCookie)));
        window.SetRealmId(1);
        window.SetCharacterId(1);
        window.OnAutolaunchRequest();
        ASSERT_TRUE(ProcessEventsUntil([&] { return Asked("/play/auth", 2) && window.IsTaskRunning(); }));
    }

    // What the stand-in client records when it starts.
    const std::string record = tmp / "record";
    // Where a started game's login token goes.
    ScopedEnv runtime{"XDG_RUNTIME_DIR", tmp.path().c_str()};
};

class MainWindowPlayStop : public MainWindowPlay, public ::testing::WithParamInterface<StopButtonCase> {};

} // namespace

TEST_P(MainWindowPlayStop, ThePatchFindingNothingToDoStartsNoGame)
{
    const StopButtonCase& c = GetParam();
    ZarnPatchUI window;
    // Patch-and-play's patch is held at its login until the player has answered Yes.
    ASSERT_NO_FATAL_FAILURE(PatchAndPlayHeldAtItsLogin(window));
    // The status each result leaves.
    std::vector<QString> statuses;
    struct Unhook {
        RecordingTaskbar* taskbar;
        ~Unhook() { taskbar->onState = nullptr; }
    } unhook{taskbar};
    taskbar->onState = [&] { statuses.push_back(LabelText(window, "statusLabel")); };
    if (c.close)
        EXPECT_FALSE(window.close()) << "refused now, done when the patch has ended";
    else
        Button(window, "cancelButton")->click();
    server.ReleaseStalls();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window.IsTaskRunning() && TasksGone(window); }));

    // The patch reported itself done all the same; the player's stop wins: no login for the game, no
    // client, the autolaunch ids kept, a close done at the patch's end.
    EXPECT_EQ(window.isVisible(), !c.close);
    EXPECT_TRUE(std::find(statuses.begin(), statuses.end(), QStringLiteral("Cancelled")) != statuses.end())
        << "not reported as cancelled";
    EXPECT_EQ(server.CountRequests("/play/auth"), 2u) << "the game's login was asked";
    EXPECT_TRUE(window.IsAutolaunchPending()) << "a launch has taken the autolaunch ids";
    EXPECT_FALSE(Exists(record)) << "the client was started";
    EXPECT_EQ(boxes.boxes.size(), 1u) << "the question alone";
    // The cancel was about that patch alone.
    if (!c.close)
        ExpectPatchAndPlayStartsTheGame(window);
}

INSTANTIATE_TEST_SUITE_P(Table, MainWindowPlayStop,
                         ::testing::Values(StopButtonCase{"Close", true}, StopButtonCase{"CancelButton", false}),
                         StopButtonName);

// --- Patch-and-play's patch ending while the stop question is open -----------------------------

namespace {

struct PlayLateCase {
    const char* name;
    bool close; // else the cancel button
    bool yes;
    // The patch's thread has not ended yet when the player answers (its result has come).
    bool threadRuns;
};

class MainWindowPlayLateAnswer : public MainWindowPlay, public ::testing::WithParamInterface<PlayLateCase> {};

// Holds a patch's worker thread once it has reported its result, until opened (at the latest when the
// gate goes, before the window). Connected after the window's own connection, it holds the thread only
// once the result is on its way to the window.
class WorkerGate {
public:
    void HoldAfterResult(ZarnPatchUI& window)
    {
        std::shared_future<void> opened = m_opened;
        QObject::connect(&window, &ZarnPatchUI::signal_patchFinished, [opened](int) { opened.wait(); });
    }
    void Open()
    {
        if (!m_isOpen)
            m_open.set_value();
        m_isOpen = true;
    }
    ~WorkerGate() { Open(); }

private:
    std::promise<void> m_open;
    std::shared_future<void> m_opened = m_open.get_future().share();
    bool m_isOpen = false;
};

} // namespace

TEST_P(MainWindowPlayLateAnswer, TheGameWaitsForTheAnswerAndStartsOnlyAfterANo)
{
    const PlayLateCase& c = GetParam();
    ZarnPatchUI window;
    WorkerGate gate;
    ASSERT_NO_FATAL_FAILURE(PatchAndPlayHeldAtItsLogin(window));
    if (c.threadRuns)
        gate.HoldAfterResult(window);
    const size_t results = taskbar->States().size();
    bool asked = false;
    boxes.answer = c.yes ? QMessageBox::Yes : QMessageBox::No;
    boxes.onShow = [&] {
        if (asked)
            return;
        asked = true;
        // The patch reports itself done under the open question; its thread ends too unless held.
        server.ReleaseStalls();
        EXPECT_TRUE(ProcessEventsUntil([&] {
            return taskbar->States().size() > results && (c.threadRuns || (!window.IsTaskRunning() && TasksGone(window)));
        }));
        EXPECT_EQ(window.IsTaskRunning(), c.threadRuns);
        // The game waits for the answer: no login for it, no client, the autolaunch ids kept.
        EXPECT_LE(window.findChildren<HLX::PatcherTask*>(QString(), Qt::FindDirectChildrenOnly).size(), 1)
            << "a task began under the question";
        EXPECT_TRUE(window.IsAutolaunchPending());
        EXPECT_FALSE(Exists(record));
    };
    if (c.close) {
        // A Yes closes at once when the patch's thread has ended, else at its end.
        EXPECT_EQ(window.close(), c.yes && !c.threadRuns);
    } else {
        Button(window, "cancelButton")->click();
    }
    ASSERT_TRUE(asked);
    if (c.close && c.yes && !c.threadRuns) {
        EXPECT_FALSE(window.isVisible()) << "at once";
    }
    gate.Open();
    ASSERT_TRUE(ProcessEventsUntil([&] { return (c.yes || Exists(record)) && !window.IsTaskRunning() && TasksGone(window); }));
    // Give a launch the chance it must not take.
    QCoreApplication::processEvents();

    // After a No the game starts once (one login for it); after a Yes nothing, the ids kept for the next time.
    EXPECT_EQ(window.isVisible(), !(c.close && c.yes));
    EXPECT_EQ(Exists(record), !c.yes);
    EXPECT_EQ(server.CountRequests("/play/auth"), c.yes ? 2u : 3u);
    EXPECT_EQ(window.IsAutolaunchPending(), c.yes);
    EXPECT_EQ(boxes.boxes.size(), 1u) << "the question alone";
    // A cancel was about that patch alone.
    if (!c.close && c.yes)
        ExpectPatchAndPlayStartsTheGame(window);
}

INSTANTIATE_TEST_SUITE_P(Table, MainWindowPlayLateAnswer,
                         ::testing::Values(PlayLateCase{"CloseYes", true, true, false},
                                           PlayLateCase{"CloseNo", true, false, false},
                                           PlayLateCase{"CancelYes", false, true, false},
                                           PlayLateCase{"CancelNo", false, false, false},
                                           PlayLateCase{"CloseYesBeforeItsThreadEnds", true, true, true},
                                           PlayLateCase{"CloseNoBeforeItsThreadEnds", true, false, true},
                                           PlayLateCase{"CancelYesBeforeItsThreadEnds", false, true, true},
                                           PlayLateCase{"CancelNoBeforeItsThreadEnds", false, false, true}),
                         [](const ::testing::TestParamInfo<PlayLateCase>& info) { return std::string(info.param.name); });

// --- A renewal of the login that answers after a log-out ----------------------------------------

namespace {

enum class AfterRenewalAsked { StayLoggedIn, LogOut, LogInElsewhere };

struct RenewalCase {
    const char* name;
    AfterRenewalAsked then;
};

class MainWindowRenewal : public MainWindowTasks, public ::testing::WithParamInterface<RenewalCase> {};

} // namespace

TEST_P(MainWindowRenewal, OnlyTheCurrentLoginTakesItsAnswer)
{
    const RenewalCase& c = GetParam();
    ZarnPatchUI window;
    Open(window);
    LogIn(window, kLockedRealm);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Listed(window) && TasksGone(window); }));
    ASSERT_EQ(window.GetToken().toStdString(), lockedToken);

    // The renewal is asked now and answered only after the player has moved on.
    const std::string renewedToken = LoginBody("renewed");
    const std::string renewedCookie = Cookie("sid=9");
    server.SetRoute("/locked/auth", Held(LoginReply(renewedToken, renewedCookie)));
    QTimer* keepAlive = window.findChild<QTimer*>(QStringLiteral("keepAliveTimer"));
    ASSERT_NE(keepAlive, nullptr);
    keepAlive->start(0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Asked("/locked/auth", 2); }));

    std::string token = renewedToken;
    std::string cookie = renewedCookie;
    if (c.then != AfterRenewalAsked::StayLoggedIn) {
        Button(window, "backButton")->click();
        token.clear();
        cookie.clear();
    }
    if (c.then == AfterRenewalAsked::LogInElsewhere) {
        LogIn(window, kOtherRealm);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Listed(window); }));
        token = otherToken;
        cookie = otherCookie;
    }
    server.ReleaseStalls();
    ASSERT_TRUE(ProcessEventsUntil([&] { return TasksGone(window); })) << "the renewal has answered";
    EXPECT_EQ(window.GetToken().toStdString(), token);
    EXPECT_EQ(window.GetCookie().toStdString(), cookie);
}

INSTANTIATE_TEST_SUITE_P(Table, MainWindowRenewal,
                         ::testing::Values(RenewalCase{"StayLoggedIn", AfterRenewalAsked::StayLoggedIn},
                                           RenewalCase{"LogOut", AfterRenewalAsked::LogOut},
                                           RenewalCase{"LogInElsewhere", AfterRenewalAsked::LogInElsewhere}),
                         [](const ::testing::TestParamInfo<RenewalCase>& info) { return std::string(info.param.name); });
