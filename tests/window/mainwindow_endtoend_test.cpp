// The launcher window as a player uses it: log in against a loopback login server, pick the version
// (its notes page fetched with the login), press UPDATE and let the real "zarnpatch -patch" child patch
// a depot served on loopback, cancel it, close the window during a patch; and pictures of the window
// along the way.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "../launch/standinclient.h"
#include "support/depotfixture.h"
#include "quickmendui/task/buildversiontext.h"
#include "support/patchserver.h"
#include "support/tempdir.h"
#include "support/uitestapp.h"
#include "support/windowtesthelpers.h"

using HLX::MessageBoxes;
using HLX::ZarnPatchUI;
using namespace zarntest;
using Tree = std::map<std::string, std::string>;

namespace {

Tree VersionOne()
{
    return {{"zarn.exe", Noise(300000, 1)}, {"data/level.dat", Noise(200000, 2)}, {"readme.txt", "Version one.\n"}};
}

Tree VersionTwo()
{
    Tree v = VersionOne();
    v["zarn.exe"].replace(500, 11, "version two");
    v["data/added.dat"] = Noise(400000, 3);
    v["readme.txt"] = "Version two.\n";
    v.erase("data/level.dat");
    return v;
}

class MainWindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_RUNTIME_DIR", tmp.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
        WriteTree(tmp / "v1", VersionOne());
        WriteTree(tmp / "v2", VersionTwo());
        PatchServerOptions options;
        options.versions = {{"1", tmp / "v1", ""}, {"2", tmp / "v2", ""}};
        ASSERT_TRUE(server.Build(options, tmp / "server"));

        game = tmp / "game";
        WriteTree(game, VersionOne());
        WriteFile(game + "/manifest.txt", server.Body("1/1.manifest"));

        // The login server: a token valid for a day and the patch cookie.
        ASSERT_TRUE(login.ok());
        Route auth;
        auth.headers = {{"X-corvath-patch-cookie", "\"sid=42; expires=" + std::to_string(QDateTime::currentSecsSinceEpoch() + 86400) + "\""}};
        auth.body = "OK\n<authInfo><account><entitlements/></account><ticket expirationDate=\"" +
                    QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate).toStdString() + "\"/></authInfo>";
        login.SetRoute("/auth", auth);

        // The notes page of each version, named by the fourth field of its versions-list line.
        for (const char* name : {"1", "2"}) {
            Route notes;
            notes.headers = {{"Content-Type", "text/html; charset=utf-8"}};
            notes.body = std::string("<html><body>Notes of version ") + name + "</body></html>";
            server.SetRoute(std::string("notes of ") + name, notes);
        }

        // The program with its configuration beside it, as installed; the window reads the same.
        MakeDirs(install / "bin");
        program = install / "bin/zarnpatch";
        WriteFile(program, ReadFile(ZARNPATCH_PROGRAM));
        chmod(program.c_str(), 0755);
        WriteFile(install / "bin/zarnpatch.xml", Config(false));
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(install / "bin"));
    }

    void TearDown() override
    {
        server.Server().ReleaseStalls();
        QDir::setCurrent(oldCurrent);
    }

    // client: the Live depot's Executable and Arguments elements, if any.
    std::string Config(bool simple, const std::string& client = "") const
    {
        return "<Config><Depots>"
               "<Depot Name=\"Live\"><DisplayName>Live Realm</DisplayName>"
               "<LocalDir>" + game + "</LocalDir><ApplyDir>" + game + "\\New</ApplyDir>"
               "<DownloadDir>" + game + "\\Download</DownloadDir><OldDir>" + game + "\\Old</OldDir>"
               "<RemoteUrl>" + server.RemoteUrl() + "</RemoteUrl><AuthUrl>" + login.Url("/") + "</AuthUrl>"
               "<PatchAuthentication>1</PatchAuthentication>" + client + "</Depot>"
               "<Depot Name=\"Hidden\"><DisplayName>A Hidden Realm</DisplayName><Hidden>1</Hidden></Depot>"
               "</Depots><Settings><DefaultDepot>Live</DefaultDepot><SimpleInterface>" +
               std::string(simple ? "1" : "0") + "</SimpleInterface></Settings></Config>";
    }

    // A window as the application object builds it, with the test's doubles.
    void Open(ZarnPatchUI& window, bool simple = false, const std::string& client = "")
    {
        // The status word shows while the result's box is open and until the task has ended.
        auto seeStatus = [this, &window] { statusSeen.push_back(LabelText(window, "statusLabel")); };
        boxes.onShow = seeStatus;
        auto recording = std::make_unique<RecordingTaskbar>();
        recording->onState = seeStatus;
        window.SetTaskbarProgress(std::move(recording));
        window.SetMessageBoxes(&boxes);
        window.SetPatchProgramPath(program);
        ASSERT_TRUE(window.LoadConfigString(Config(simple, client).c_str()));
        window.Init();
        window.show();
    }

    // Logs in and waits for the main page with its versions listed.
    // A stand-in game client in its own folder that records how it was started in tmp/record, then
    // runs `then` (empty: it ends). Returns its path.
    std::string StandInClient(const std::string& then = "")
    {
        MakeDirs(tmp / "client");
        const std::string client = tmp / "client/zarn.sh";
        launchtest::WriteStandInClient(client, tmp / "record", then);
        return client;
    }

    void LogIn(ZarnPatchUI& window)
    {
        Widget<QLineEdit>(window, "username")->setText(QStringLiteral("player@example.com"));
        Widget<QLineEdit>(window, "password")->setText(QStringLiteral("hunter2"));
        Button(window, "loginButton")->click();
        ASSERT_TRUE(ProcessEventsUntil([&] {
            return Widget<QStackedWidget>(window, "screens")->currentIndex() == 1 && !window.IsTaskRunning() &&
                   Widget<QComboBox>(window, "combo_versions")->count() == 2;
        }));
    }

    // Presses UPDATE and waits until the task has ended.
    void Update(ZarnPatchUI& window)
    {
        QPushButton* update = Button(window, "updateButton");
        ASSERT_TRUE(update->isEnabled());
        update->click();
        ASSERT_TRUE(window.IsTaskRunning());
        ASSERT_TRUE(ProcessEventsUntil([&] { return !window.IsTaskRunning(); }, 120000));
    }

    // Holds the target manifest's answer midway until ReleaseStalls(): the patching process has
    // surely started and nothing is applied yet when the test acts.
    void HoldDownload()
    {
        Route held;
        held.body = server.Body(kHeld);
        ASSERT_FALSE(held.body.empty());
        held.stallAfter = long(held.body.size() / 2);
        held.chunkSize = 64;
        held.chunkDelayMs = 5;
        server.SetRoute(kHeld, held);
    }

    bool Downloading(ZarnPatchUI& window)
    {
        return window.IsTaskRunning() && server.Server().CountRequests(server.RoutePath(kHeld)) > 0;
    }

    static constexpr const char* kHeld = "2/2.manifest";

    Tree GameFiles() const { return zarntest::GameFiles(game); }

    TempDir tmp;
    RootOwnedTempDir install; // the patching process runs as root: its folders must be root's alone
    PatchServer server;
    LoopbackServer login;
    std::string game;
    std::string program;
    QString oldCurrent;
    RecordingMessageBoxes boxes;
    std::vector<QString> statusSeen;

    bool StatusSeen(const char* word) const
    {
        return std::find(statusSeen.begin(), statusSeen.end(), QString::fromLatin1(word)) != statusSeen.end();
    }
};

void SaveShot(QWidget& window, const char* name)
{
    QDir().mkpath(QStringLiteral(ZARN_SCREENSHOT_DIR));
    const QImage shot = window.grab().toImage();
    EXPECT_EQ(shot.size(), QSize(866, 614));
    EXPECT_TRUE(shot.save(QStringLiteral(ZARN_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name))));
}

} // namespace

TEST_F(MainWindowEndToEnd, LogInUpdateThenFindItCurrent)
{
    ZarnPatchUI window;
    Open(window);
    QComboBox* depots = Widget<QComboBox>(window, "combo_depots");
    ASSERT_EQ(depots->count(), 1); // the hidden depot is never offered
    EXPECT_EQ(depots->currentText(), QStringLiteral("Live Realm"));
    SaveShot(window, "window-login");

    LogIn(window);
    QComboBox* versions = Widget<QComboBox>(window, "combo_versions");
    EXPECT_EQ(versions->currentText(), QStringLiteral("2"));
    EXPECT_EQ(Button(window, "patchAndPlayButton")->text(), QStringLiteral("UPDATE"));
    // The login reached the server with the e-mail, form-encoded.
    ASSERT_GE(login.CountRequests("/auth"), 1u);
    EXPECT_NE(login.Requests()[0].body.find("username=player%40example%2Ecom"), std::string::npos);

    // The selected version's notes page came from the depot's server with the login's credentials.
    const QString token = window.GetToken();
    ASSERT_FALSE(token.isEmpty());
    const std::string notesPath = server.RoutePath("notes of 2");
    auto notesRequest = [&]() -> std::optional<RecordedRequest> {
        for (const RecordedRequest& request : server.Server().Requests())
            if (request.path == notesPath)
                return request;
        return std::nullopt;
    };
    ASSERT_TRUE(ProcessEventsUntil([&] { return notesRequest().has_value(); }));
    EXPECT_EQ(notesRequest()->Header("Authorization"),
              "Basic " + QByteArray("player@example.com:" + token.toLatin1()).toBase64().toStdString());
    EXPECT_EQ(notesRequest()->Header("Cookie"), window.GetCookie().toStdString());
    EXPECT_FALSE(window.GetCookie().isEmpty());

    Update(window);
    EXPECT_TRUE(StatusSeen("Success"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, MessageBoxes::Information);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Patch Complete"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Patch Successful."));
    EXPECT_EQ(GameFiles(), VersionTwo());
    EXPECT_EQ(Button(window, "patchAndPlayButton")->text(), QStringLiteral("PLAY"));
    // The patch logged in again before it started, so the child got a fresh cookie.
    EXPECT_GE(login.CountRequests("/auth"), 2u);
    SaveShot(window, "window-main-after-update");

    Update(window);
    EXPECT_TRUE(StatusSeen("No Patch Needed"));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].title, QStringLiteral("No Patch Needed"));
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Already up to date."));

    // The log of the task: opened, versioned, and what the patching process said.
    QFile log(ZarnPatchUI::LogFileName(0));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("] Log opened\r\n"));
    EXPECT_TRUE(text.contains("] ZarnPatch version " + HLX::GetBuildVersionText().toLatin1() + "\r\n"));
    EXPECT_TRUE(text.contains("AuthToken and cookie received"));
    // The update before it sits two rotations back (once at the button, once at the task's start).
    QFile updateLog(ZarnPatchUI::LogFileName(2));
    ASSERT_TRUE(updateLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(updateLog.readAll().contains("finished successfully"));
}

TEST_F(MainWindowEndToEnd, CancelMidPatchKeepsTheOldVersion)
{
    ZarnPatchUI window;
    Open(window);
    LogIn(window);
    HoldDownload();
    Button(window, "updateButton")->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Downloading(window); }, 120000))
        << LabelText(window, "statusLabel").toStdString() << " in flight " << server.Server().InFlight() << " boxes "
        << boxes.boxes.size() << " " << (boxes.boxes.empty() ? std::string() : boxes.boxes[0].text.toStdString());
    EXPECT_TRUE(Button(window, "cancelButton")->isVisible());
    EXPECT_FALSE(Button(window, "updateButton")->isEnabled());
    SaveShot(window, "window-main-during-update");

    Button(window, "cancelButton")->click();
    // The cancel is on its way: the download may go on.
    server.Server().ReleaseStalls();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, MessageBoxes::Question);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Cancel patch"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Patching in progress. Would you like to cancel?"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window.IsTaskRunning(); }, 120000));
    EXPECT_TRUE(StatusSeen("Cancelled"));
    EXPECT_EQ(boxes.boxes.size(), 1u); // no result box
    EXPECT_EQ(GameFiles(), VersionOne());
    EXPECT_TRUE(Button(window, "updateButton")->isEnabled());
}

TEST_F(MainWindowEndToEnd, ClosingDuringAPatchAsksCancelsAndClosesWhenItEnded)
{
    ZarnPatchUI window;
    Open(window);
    LogIn(window);
    HoldDownload();
    Button(window, "updateButton")->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Downloading(window); }, 120000));

    // No: the window and the patch stay.
    boxes.answer = QMessageBox::No;
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.IsTaskRunning());

    boxes.answer = QMessageBox::Yes;
    EXPECT_FALSE(window.close()); // refused now, done when the task has ended
    EXPECT_TRUE(window.isVisible());
    server.Server().ReleaseStalls();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window.isVisible(); }, 120000));
    EXPECT_FALSE(window.IsTaskRunning());
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Patching in progress. Would you like to cancel?"));
    EXPECT_EQ(GameFiles(), VersionOne());
}

TEST_F(MainWindowEndToEnd, ARenewedLoginHandsItsCookieToThePatchUnderWay)
{
    ZarnPatchUI window;
    Open(window);
    LogIn(window);
    HoldDownload();
    Button(window, "updateButton")->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Downloading(window); }, 120000));
    const std::string oldCookie = window.GetCookie().toStdString();

    // The login renews itself while the patching process waits for the target manifest.
    Route renewed;
    renewed.headers = {{"X-corvath-patch-cookie", "sid=43; expires=" + std::to_string(QDateTime::currentSecsSinceEpoch() + 86400)}};
    renewed.body = "OK\n<authInfo><account><entitlements/></account><ticket expirationDate=\"" +
                   QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate).toStdString() + "\"/></authInfo>";
    login.SetRoute("/auth", renewed);
    window.findChild<QTimer*>(QStringLiteral("keepAliveTimer"))->start(0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.GetCookie().startsWith(QStringLiteral("sid=43")); }));
    server.Server().ReleaseStalls();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !window.IsTaskRunning(); }, 120000));
    EXPECT_TRUE(StatusSeen("Success"));
    EXPECT_EQ(GameFiles(), VersionTwo());

    // What the process fetched before the renewal carried the old cookie, what it fetched last the new
    // (the notes view's requests left aside).
    std::vector<RecordedRequest> fetched;
    for (const RecordedRequest& request : server.Server().Requests())
        if (request.path.rfind(server.RoutePath("2/"), 0) == 0)
            fetched.push_back(request);
    const auto held = std::find_if(fetched.begin(), fetched.end(),
                                   [&](const RecordedRequest& r) { return r.path == server.RoutePath(kHeld); });
    ASSERT_NE(held, fetched.end());
    EXPECT_EQ(held->Header("Cookie"), oldCookie);
    EXPECT_EQ(fetched.back().Header("Cookie"), window.GetCookie().toStdString()) << fetched.back().path;
}

TEST_F(MainWindowEndToEnd, RecoveryAsksFirstThenRebuildsTheInstallation)
{
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        boxes.boxes.clear();
        boxes.answer = answer;
        ZarnPatchUI window;
        Open(window);
        LogIn(window);
        Button(window, "recoverButton")->click();
        ASSERT_FALSE(boxes.boxes.empty());
        EXPECT_EQ(boxes.boxes[0].kind, MessageBoxes::Question);
        EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Begin Recovery"));
        EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Would you like to begin file recovery? This process is time consuming."));
        if (answer == QMessageBox::No) {
            EXPECT_FALSE(window.IsTaskRunning());
            EXPECT_TRUE(Exists(game + "/manifest.txt"));
            continue;
        }
        // The local manifest goes, and the installation is found again by its files.
        EXPECT_TRUE(window.IsTaskRunning());
        EXPECT_FALSE(Exists(game + "/manifest.txt"));
        ASSERT_TRUE(ProcessEventsUntil([&] { return !window.IsTaskRunning(); }, 120000));
        EXPECT_TRUE(StatusSeen("Success"));
        EXPECT_EQ(GameFiles(), VersionTwo());
    }
}

TEST_F(MainWindowEndToEnd, NoPatchPathOffersAFullRepairThatThePatchingProcessCarriesOut)
{
    server.SetNotFound("2/download.1-2.txt");
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        boxes.boxes.clear();
        statusSeen.clear();
        boxes.answer = answer;
        ZarnPatchUI window;
        Open(window);
        LogIn(window);
        Update(window);
        ASSERT_FALSE(boxes.boxes.empty());
        EXPECT_EQ(boxes.boxes[0].kind, MessageBoxes::Question);
        EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Perform Full Recovery?"));
        EXPECT_TRUE(StatusSeen("Full Recovery"));
        if (answer == QMessageBox::No) {
            EXPECT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(GameFiles(), VersionOne());
            continue;
        }
        // Update waited for the first task; the full repair follows it.
        ASSERT_TRUE(ProcessEventsUntil([&] { return !window.IsTaskRunning() && boxes.boxes.size() == 2; }, 120000));
        EXPECT_TRUE(StatusSeen("Success"));
        EXPECT_EQ(boxes.boxes[1].title, QStringLiteral("Patch Complete"));
        // Every file of version two is there as it should be; a repair removes no file it does not know.
        const Tree files = GameFiles();
        for (const auto& file : VersionTwo())
            EXPECT_TRUE(files.count(file.first) && files.at(file.first) == file.second) << file.first;
    }
}

TEST_F(MainWindowEndToEnd, SimpleInterfacePatchAndPlayListsThenPatches)
{
    WriteFile(install / "bin/zarnpatch.xml", Config(true));
    ZarnPatchUI window;
    Open(window, true);
    LogIn(window);
    QPushButton* patchAndPlay = Button(window, "patchAndPlayButton");
    ASSERT_TRUE(patchAndPlay->isVisible());
    ASSERT_TRUE(patchAndPlay->isEnabled());
    patchAndPlay->click();
    // The listing ends, then the patch starts from its end and runs to success.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.boxes.empty() && !window.IsTaskRunning(); }, 120000));
    EXPECT_TRUE(StatusSeen("Success"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Patch Successful."));
    EXPECT_EQ(GameFiles(), VersionTwo());
}

TEST_F(MainWindowEndToEnd, RefusedLoginStaysOnTheLoginPage)
{
    Route refused;
    refused.status = 403;
    login.SetRoute("/auth", refused);
    ZarnPatchUI window;
    Open(window);
    Widget<QLineEdit>(window, "username")->setText(QStringLiteral("player@example.com"));
    Widget<QLineEdit>(window, "password")->setText(QStringLiteral("wrong"));
    Button(window, "loginButton")->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !boxes.boxes.empty() && !window.IsTaskRunning(); }));
    EXPECT_EQ(boxes.boxes[0].text,
              QStringLiteral("Authentication Failed. Please check your email address and password. (Error #2001)"));
    EXPECT_EQ(Widget<QStackedWidget>(window, "screens")->currentIndex(), 0);
    EXPECT_TRUE(Widget<QLineEdit>(window, "password")->text().isEmpty());
}

TEST_F(MainWindowEndToEnd, PlayStartsTheClientWithItsArguments)
{
    const std::string client = StandInClient();
    const std::string record = tmp / "record";
    ZarnPatchUI window;
    Open(window, false,
         "<Executable>" + client + "</Executable><Arguments>-u {username} -l {language} -s game.example</Arguments>");
    LogIn(window);
    QPushButton* play = Button(window, "playButton");
    ASSERT_TRUE(play->isEnabled());
    play->click();
    ASSERT_TRUE(launchtest::WaitForFile(record));
    const launchtest::Record started = launchtest::ReadRecord(record);
    EXPECT_EQ(started.folder, std::filesystem::canonical(tmp / "client").string());
    EXPECT_EQ(started.arguments, (std::vector<std::string>{"-u", "", "-l", "English", "-s", "game.example"}));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_FALSE(window.IsTaskRunning());
}

TEST_F(MainWindowEndToEnd, PlayAfterALoginHandsTheClientTheLoginReplyByteForByte)
{
    // A reply whose first line holds bytes above 0x7f: the token file must hold them unchanged.
    Route auth;
    auth.body = "OK caf\xe9 \xff\x80\n<authInfo><account><entitlements/></account><ticket expirationDate=\"" +
                QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODate).toStdString() + "\"/></authInfo>";
    login.SetRoute("/auth", auth);
    const std::string client = StandInClient();
    const std::string record = tmp / "record";
    ZarnPatchUI window;
    Open(window, false,
         "<Executable>" + client + "</Executable><Arguments>-k {token}</Arguments><GameAuthentication>1</GameAuthentication>");
    LogIn(window);
    Button(window, "playButton")->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Exists(record); }));
    const launchtest::Record started = launchtest::ReadRecord(record);
    ASSERT_EQ(started.arguments.size(), 2u);
    const std::string tokenFile = started.arguments[1];
    EXPECT_EQ(ReadFile(tokenFile), auth.body);
    // In the runtime folder, which only this user may enter; the file itself is private too.
    EXPECT_EQ(std::filesystem::path(tokenFile).parent_path().string(), tmp.path());
    struct stat st;
    ASSERT_EQ(stat(tokenFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(MainWindowEndToEnd, UpdateRefusesWhileTheClientRuns)
{
    // The client stays unstarted; a copy of sleep runs under its executable name instead.
    MakeDirs(tmp / "client");
    MakeDirs(tmp / "running");
    const std::string name = "zwin" + std::to_string(getpid());
    const std::string running = tmp / ("running/" + name);
    std::filesystem::copy_file("/bin/sleep", running);
    ZarnPatchUI window;
    Open(window, false, "<Executable>" + (tmp / ("client/" + name)) + "</Executable>");
    LogIn(window);
    QProcess sleeper;
    sleeper.start(QString::fromStdString(running), {QStringLiteral("300")});
    ASSERT_TRUE(sleeper.waitForStarted());

    Button(window, "updateButton")->click();
    EXPECT_FALSE(window.IsTaskRunning());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, MessageBoxes::Critical);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Unable to patch data!"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Please close the client before patching!"));

    // Once it has ended, the same press patches.
    sleeper.kill();
    ASSERT_TRUE(sleeper.waitForFinished());
    Update(window);
    EXPECT_EQ(GameFiles(), VersionTwo());
}

TEST_F(MainWindowEndToEnd, SimpleInterfaceClosesOnceTheStartedClientIsUp)
{
    // Version two is installed: patch-and-play finds it current and starts the client.
    std::filesystem::remove_all(game);
    WriteTree(game, VersionTwo());
    WriteFile(game + "/manifest.txt", server.Body("2/2.manifest"));
    // The client tells its process id, then waits idle as a client at its login screen would.
    const std::string pidFile = tmp / "client.pid";
    const std::string client =
        StandInClient("echo $$ > '" + pidFile + ".tmp'; mv '" + pidFile + ".tmp' '" + pidFile + "'; exec sleep 600");
    const std::string record = tmp / "record";
    struct EndClient {
        std::string record;
        std::string pidFile;
        ~EndClient()
        {
            // A client that has started tells its id right after its record.
            if (Exists(record))
                launchtest::WaitForFile(pidFile);
            const pid_t pid = atoi(ReadFile(pidFile).c_str());
            if (pid > 0)
                kill(pid, SIGKILL); // collected by the launcher's background reaper
        }
    } endClient{record, pidFile};
    const std::string executable = "<Executable>" + client + "</Executable><Arguments>-u {username}</Arguments>";
    WriteFile(install / "bin/zarnpatch.xml", Config(true, executable));
    ZarnPatchUI window;
    Open(window, true, executable);
    LogIn(window);
    Button(window, "patchAndPlayButton")->click();

    ASSERT_TRUE(ProcessEventsUntil([&] { return !window.isVisible(); }, 120000))
        << "boxes " << boxes.boxes.size() << " task " << window.IsTaskRunning();
    ASSERT_TRUE(Exists(record));
    ASSERT_TRUE(launchtest::WaitForFile(pidFile));
    EXPECT_EQ(kill(atoi(ReadFile(pidFile).c_str()), 0), 0) << "the client is no longer up";
    EXPECT_EQ(launchtest::ReadRecord(record).arguments, (std::vector<std::string>{"-u", ""}));
    // Closed without a question: the patch had found nothing to do and was over.
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].title.toStdString();
    EXPECT_FALSE(window.IsTaskRunning());
}
