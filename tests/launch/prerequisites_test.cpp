// The checks for the system components and the DirectX update, with fake probes, boxes, download
// and setup program.
#include "quickmendui/launch/prerequisites.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include "support/loopbackserver.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "support/uitestapp.h"

using namespace HLX;

namespace {

const QString kMissingDirectXQuestion =
    "DirectX out of date!|We detected that one or more DirectX components are out of date!\nWould you like to update now?";
const QString kUpdateFailed = "The DirectX 9.0c (June 2010) update failed to install\n";
const QString kNotDetected = "A version of the DirectX 9.0c (June 2010) redistributable or later was not detected.\n";
const QString kRuntime = QString("MSVC++ 2008 Redist not found <br> <a href=\"%1\">Click here to download</a><br>\n")
                             .arg(VC_RUNTIME_DOWNLOAD_URL);
const QString kMissingTitle = "Missing Software!|";
const QString kContinue = "Do you wish to continue?";

class FakeProbe : public PrerequisiteProbe {
public:
    QString windir = "C:\\Windows";
    std::set<QString> files;
    bool runtimeLoaded = true;
    QString runtime = "C:\\Windows\\WinSxS\\x86_vc90\\msvcr90.dll";
    bool ownReadable = true;
    QString own = "C:\\Games\\Zarn\\zarnpatch.exe";

    QString WindowsFolder() const override { return windir; }
    bool FileExists(const QString& path) const override { return files.count(path) != 0; }
    bool RuntimeModulePath(QString* path) const override
    {
        *path = runtime;
        return runtimeLoaded;
    }
    bool OwnModulePath(QString* path) const override
    {
        *path = own;
        return ownReadable;
    }
};

class FakeDialogs : public PrerequisiteDialogs {
public:
    std::vector<bool> answers;  // taken in order; No when they run out
    std::vector<QString> asked;
    std::vector<QString> errors;

    bool AskYesNo(QWidget*, const QString& title, const QString& text) override
    {
        asked.push_back(title + "|" + text);
        bool yes = !answers.empty() && answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return yes;
    }
    void ShowCritical(QWidget*, const QString& title, const QString& text) override
    {
        errors.push_back(title + "|" + text);
    }
};

class FakeDownload : public SetupDownload {
public:
    Outcome outcome = Done;
    QString url;
    QString path;
    int calls = 0;
    Outcome Download(QWidget*, const QString& u, const QString& p) override
    {
        ++calls;
        url = u;
        path = p;
        if (outcome == Done)
            zarntest::WriteFile(p.toStdString(), "setup");
        return outcome;
    }
};

class FakeSetup : public SetupProgram {
public:
    std::vector<int> startResults{0};
    std::vector<std::string> starts;
    int runningPolls = 3;
    QWidget* parent = nullptr;
    bool parentEnabledWhileRunning = true;
    unsigned folderMode = 0;  // of the setup's folder at the first start

    int Start(const QString& path, bool elevated) override
    {
        const std::filesystem::path file = path.toStdString();
        if (starts.empty() && std::filesystem::exists(file))
            folderMode = static_cast<unsigned>(std::filesystem::status(file.parent_path()).permissions()) & 0777u;
        starts.push_back(path.toStdString() + (elevated ? " elevated" : ""));
        int r = startResults.empty() ? 0 : startResults.front();
        if (!startResults.empty())
            startResults.erase(startResults.begin());
        return r;
    }
    bool IsRunning() override
    {
        if (parent && parent->isEnabled())
            parentEnabledWhileRunning = true;
        else if (parent)
            parentEnabledWhileRunning = false;
        return runningPolls-- > 0;
    }
};

} // namespace

TEST(Prerequisites, DirectXIsLookedForInBothSystemFolders)
{
    struct Case {
        std::set<QString> files;
        bool current;
    } cases[] = {
        {{"C:\\Windows\\System32\\D3DX9_43.dll"}, true},
        {{"C:\\Windows\\SysWoW64\\D3DX9_43.dll"}, true},
        {{"C:\\Windows\\System32\\d3dx9_42.dll"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        FakeProbe probe;
        probe.files = c.files;
        EXPECT_EQ(c.current, IsDirectXCurrent(probe));
    }
}

TEST(Prerequisites, TheRuntimeCountsOnlyFromOutsideTheProgramsFolder)
{
    struct Case {
        const char* runtime;
        const char* own;
        bool loaded;
        bool ownReadable;
        bool present;
    } cases[] = {
        {"C:\\Windows\\WinSxS\\x86\\msvcr90.dll", "C:\\Games\\Zarn\\zarnpatch.exe", true, true, true},
        {"C:\\Games\\Zarn\\msvcr90.dll", "C:\\Games\\Zarn\\zarnpatch.exe", true, true, false},
        {"c:\\GAMES\\zarn\\msvcr90.dll", "C:\\Games\\Zarn\\zarnpatch.exe", true, true, false},
        {"C:\\Games\\Zarm\\msvcr90.dll", "C:\\Games\\Zarn\\zarnpatch.exe", true, true, true},
        {"msvcr90.dll", "zarnpatch.exe", true, true, false},
        {"C:\\Games\\Zarn\\msvcr90.dll", "C:\\Games\\Zarn\\zarnpatch.exe", false, true, false},
        {"C:\\Windows\\WinSxS\\x86\\msvcr90.dll", "C:\\Games\\Zarn\\zarnpatch.exe", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runtime);
        FakeProbe probe;
        probe.runtime = c.runtime;
        probe.own = c.own;
        probe.runtimeLoaded = c.loaded;
        probe.ownReadable = c.ownReadable;
        EXPECT_EQ(c.present, IsVCRuntimePresent(probe));
    }
}

TEST(Prerequisites, ThisSystemReportsTheComponentsPresent)
{
    SystemPrerequisiteProbe probe;
    EXPECT_TRUE(IsDirectXCurrent(probe));
    EXPECT_TRUE(IsVCRuntimePresent(probe));
    FakeDialogs dialogs;
    PrerequisiteChecker checker(nullptr, nullptr, &dialogs);
    EXPECT_TRUE(checker.CheckPrerequisites(nullptr));
    EXPECT_TRUE(dialogs.asked.empty());
}

TEST(Prerequisites, EachCombinationOfAnswersGivesItsBoxesAndResult)
{
    struct Case {
        const char* name;
        bool directx;
        bool runtime;
        std::vector<bool> answers;        // to the questions, in order
        SetupDownload::Outcome download;  // when the update runs
        std::vector<QString> asked;
        bool result;
    } cases[] = {
        {"all present", true, true, {}, SetupDownload::Done, {}, true},
        {"directx declined, go on", false, true, {false, true}, SetupDownload::Done,
         {kMissingDirectXQuestion, kMissingTitle + kNotDetected + kContinue}, true},
        {"directx declined, stop", false, true, {false, false}, SetupDownload::Done,
         {kMissingDirectXQuestion, kMissingTitle + kNotDetected + kContinue}, false},
        {"directx updated", false, true, {true}, SetupDownload::Done, {kMissingDirectXQuestion}, true},
        {"update cancelled, go on", false, true, {true, true}, SetupDownload::Cancelled,
         {kMissingDirectXQuestion, kMissingTitle + kUpdateFailed + kContinue}, true},
        {"update failed, stop", false, true, {true, false}, SetupDownload::Failed,
         {kMissingDirectXQuestion, kMissingTitle + kUpdateFailed + kContinue}, false},
        {"runtime missing, go on", true, false, {true}, SetupDownload::Done, {kMissingTitle + kRuntime + kContinue}, true},
        {"runtime missing, stop", true, false, {false}, SetupDownload::Done, {kMissingTitle + kRuntime + kContinue}, false},
        {"both missing, declined", false, false, {false, true}, SetupDownload::Done,
         {kMissingDirectXQuestion, kMissingTitle + kNotDetected + kRuntime + kContinue}, true},
        {"both missing, updated", false, false, {true, false}, SetupDownload::Done,
         {kMissingDirectXQuestion, kMissingTitle + kRuntime + kContinue}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProbe probe;
        if (c.directx)
            probe.files.insert("C:\\Windows\\System32\\D3DX9_43.dll");
        if (!c.runtime)
            probe.runtime = "C:\\Games\\Zarn\\msvcr90.dll";
        FakeDialogs dialogs;
        dialogs.answers = c.answers;
        FakeDownload download;
        download.outcome = c.download;
        FakeSetup setup;
        PrerequisiteChecker checker(&download, &probe, &dialogs, &setup);
        EXPECT_EQ(c.result, checker.CheckPrerequisites(nullptr));
        EXPECT_EQ(c.asked, dialogs.asked);
        const bool updated = !c.directx && !c.answers.empty() && c.answers[0];
        EXPECT_EQ(updated ? 1 : 0, download.calls);
        std::vector<QString> errors;
        if (updated && c.download == SetupDownload::Failed)
            errors.push_back("Download Failed|Unable to download DirectX web setup. (Error #4001)");
        EXPECT_EQ(errors, dialogs.errors);
    }
}

TEST(Prerequisites, TheUpdateRunsTheDownloadedSetupWithTheWindowDisabled)
{
    zarntest::TempDir tmp;
    zarntest::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    QWidget window;
    FakeDialogs dialogs;
    FakeDownload download;
    FakeSetup setup;
    setup.parent = &window;
    setup.startResults = {5, 0};  // access denied asks for elevation
    PrerequisiteChecker checker(&download, nullptr, &dialogs, &setup);
    EXPECT_TRUE(checker.UpdateDirectX(&window));

    EXPECT_EQ(QString(DIRECTX_SETUP_URL), download.url);
    EXPECT_TRUE(download.url.endsWith("/patcher/dxwebsetup.exe"));
    EXPECT_TRUE(download.url.startsWith("https://")) << "a program fetched over plain http can be swapped on the way";
    // Into a folder of its own, never a fixed name in the shared temporary folder.
    const std::filesystem::path target = download.path.toStdString();
    EXPECT_EQ("dxwebsetup.exe", target.filename().string());
    EXPECT_EQ(tmp.path(), target.parent_path().parent_path().string());
    EXPECT_EQ(0700u, setup.folderMode);
    EXPECT_EQ((std::vector<std::string>{target.string(), target.string() + " elevated"}), setup.starts);
    EXPECT_FALSE(setup.parentEnabledWhileRunning);
    EXPECT_EQ(-1, setup.runningPolls) << "waited until the setup ended";
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "the setup's folder stays once it has ended";
}

TEST(Prerequisites, ASetupThatDoesNotStartIsReportedAndCountsAsDone)
{
    zarntest::TempDir tmp;
    zarntest::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    FakeDialogs dialogs;
    FakeDownload download;
    FakeSetup setup;
    setup.startResults = {2};
    PrerequisiteChecker checker(&download, nullptr, &dialogs, &setup);
    EXPECT_TRUE(checker.UpdateDirectX(nullptr));
    EXPECT_EQ(1u, setup.starts.size()) << "only access denied is tried again";
    EXPECT_EQ(3, setup.runningPolls) << "no wait after a failed start";
    EXPECT_EQ(std::vector<QString>{"Setup Failed|DirectX Web Setup Failed to start. (Error #4002)"}, dialogs.errors);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(Prerequisites, AFailedOrCancelledDownloadLeavesNothingBehind)
{
    for (SetupDownload::Outcome outcome : {SetupDownload::Failed, SetupDownload::Cancelled}) {
        zarntest::TempDir tmp;
        zarntest::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
        FakeDialogs dialogs;
        FakeDownload download;
        download.outcome = outcome;
        FakeSetup setup;
        PrerequisiteChecker checker(&download, nullptr, &dialogs, &setup);
        EXPECT_FALSE(checker.UpdateDirectX(nullptr));
            EXPECT_TRUE(setup.starts.empty());
        EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
        EXPECT_EQ(outcome == SetupDownload::Failed ? 1u : 0u, dialogs.errors.size());
    }
}

TEST(Prerequisites, TheSetupComesThroughTheBackgroundDownloader)
{
    zarntest::LoopbackServer server;
    ASSERT_TRUE(server.ok());
    server.SetBody("/patcher/dxwebsetup.exe", std::string(100000, 'x'));
    zarntest::Route held;
    held.body = std::string(100000, 'y');
    held.stallAfter = 1000;
    server.SetRoute("/held/dxwebsetup.exe", held);
    struct Case {
        const char* path;
        bool cancel;
        SetupDownload::Outcome outcome;
    } cases[] = {
        {"/patcher/dxwebsetup.exe", false, SetupDownload::Done},
        {"/absent/dxwebsetup.exe", false, SetupDownload::Failed},
        {"/held/dxwebsetup.exe", true, SetupDownload::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        zarntest::TempDir top;
        // A temporary folder whose name is not ASCII: the file must land in it, not in a look-alike.
        const std::filesystem::path dir = top / "Téléchargements";
        std::filesystem::create_directory(dir);
        QWidget window;
        if (c.cancel) {
            // The player presses Cancel once the dialog is up and the transfer is held.
            auto* press = new QTimer(&window);
            QObject::connect(press, &QTimer::timeout, [&server, press] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (dialog && server.InFlight() > 0) {
                    press->stop();
                    dialog->reject();
                }
            });
            press->start(20);
        }
        BackgroundSetupDownload download;
        EXPECT_EQ(c.outcome, download.Download(&window, QString::fromStdString(server.Url(c.path)),
                                               QString::fromStdString((dir / "dxwebsetup.exe").string())));
        if (c.outcome == SetupDownload::Done) {
            EXPECT_EQ(std::string(100000, 'x'), zarntest::ReadFile(dir / "dxwebsetup.exe"));
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(top.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(std::vector<std::string>{"Téléchargements"}, names) << "the file went elsewhere";
        EXPECT_TRUE(window.findChildren<QDialog*>().isEmpty()) << "the dialog goes when it has ended";
    }
    server.ReleaseStalls();
}

namespace {

// A stand-in xdg-open, first on PATH while it is in use, run by /bin/sh with the setup's path as
// $1; the test releases what it started by creating the gate file, and it marks once it has started
// the handler.
class StandInOpener {
public:
    // mode 0644: it cannot be run, and nothing else on PATH is found instead.
    explicit StandInOpener(const std::string& body, unsigned mode = 0755) : m_mode(mode)
    {
        const std::string script = m_dir / "xdg-open";
        zarntest::WriteFile(script, "#!/bin/sh\nGATE='" + gate() + "'\nMARK='" + mark() + "'\nprintf '%s' \"$1\" > '" +
                                        record() + "'\n" + body + "\n");
        std::filesystem::permissions(script, static_cast<std::filesystem::perms>(mode));
    }
    void Use() { m_path = std::make_unique<zarntest::ScopedEnv>("PATH", (m_mode & 0100 ? m_dir.path() + ":/usr/bin:/bin" : m_dir.path()).c_str()); }
    std::string gate() const { return m_dir / "gate"; }
    std::string mark() const { return m_dir / "started"; }
    std::string record() const { return m_dir / "record"; }

private:
    zarntest::TempDir m_dir;
    unsigned m_mode;
    std::unique_ptr<zarntest::ScopedEnv> m_path;
};

struct HandlerCase {
    const char* name;
    const char* opener;  // the stand-in xdg-open's body
};

} // namespace

TEST(Prerequisites, TheWindowWaitsForTheSetupHoweverTheDesktopRunsItThenItsFolderGoes)
{
    // Each handler also ends once the test's folder is gone, so a failing run leaves nothing behind.
    const HandlerCase cases[] = {
        // The handler runs in the opener's foreground.
        {"in the opener's foreground",
         "touch \"$MARK\"\nwhile [ ! -e \"$GATE\" ] && [ -e \"$MARK\" ]; do sleep 0.02; done"},
        // The desktop starts the handler on its own and the opener returns at once; the handler names
        // the file on its command line, or only holds it open, or names it the Windows way.
        {"named on a handler's command line",
         "touch \"$MARK\"\nsh -c 'while [ ! -e \"$1\" ] && [ -e \"$2\" ]; do sleep 0.02; done' handler \"$GATE\" \"$MARK\" "
         "\"$1\" </dev/null >/dev/null 2>&1 &"},
        {"held open by a handler",
         "touch \"$MARK\"\nsh -c 'while [ ! -e \"$1\" ] && [ -e \"$2\" ]; do sleep 0.02; done' handler \"$GATE\" \"$MARK\" "
         "3<\"$1\" </dev/null >/dev/null 2>&1 &"},
        {"named the Windows way",
         "touch \"$MARK\"\nsh -c 'while [ ! -e \"$1\" ] && [ -e \"$2\" ]; do sleep 0.02; done' handler \"$GATE\" \"$MARK\" "
         "\"Z:$(printf '%s' \"$1\" | tr / '\\\\')\" </dev/null >/dev/null 2>&1 &"},
    };
    for (const HandlerCase& c : cases) {
        SCOPED_TRACE(c.name);
        StandInOpener opener(c.opener);
        opener.Use();
        zarntest::TempDir top;
        const std::string tmp = top / "Temporär";
        zarntest::MakeDirs(tmp);
        zarntest::ScopedEnv tmpdir("TMPDIR", tmp.c_str());
        QWidget window;
        FakeDialogs dialogs;
        FakeDownload download;
        ShellSetupProgram setup;
        PrerequisiteChecker checker(&download, nullptr, &dialogs, &setup);

        // Once the handler is up, the window stays disabled and the setup keeps its file for a while;
        // then the setup ends.
        int waitedWhileDisabled = 0;
        bool fileKept = true;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!std::filesystem::exists(opener.mark()) || std::filesystem::exists(opener.gate()))
                return;
            if (window.isEnabled())
                return;
            fileKept = fileKept && std::filesystem::exists(download.path.toStdString());
            if (++waitedWhileDisabled == 20)
                zarntest::WriteFile(opener.gate(), "");
        });
        watch.start(30);
        EXPECT_TRUE(checker.UpdateDirectX(&window));
        watch.stop();
        zarntest::WriteFile(opener.gate(), "");  // whatever happened, the handler ends

        EXPECT_EQ(20, waitedWhileDisabled) << "the window did not wait for the setup";
        EXPECT_TRUE(fileKept) << "the setup's file went while it ran";
        EXPECT_EQ(download.path.toStdString(), zarntest::ReadFile(opener.record()));
        EXPECT_TRUE(window.isEnabled());
        EXPECT_TRUE(dialogs.errors.empty());
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the setup's folder stays once it has ended";
    }
}

TEST(Prerequisites, TheSetupIsNeverStartedElevated)
{
    StandInOpener opener("exit 0");
    StandInOpener denied("exit 0", 0644);
    zarntest::TempDir tmp;
    zarntest::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    const std::string file = tmp / "dxwebsetup.exe";
    zarntest::WriteFile(file, "setup");
    ShellSetupProgram setup;
    opener.Use();
    EXPECT_EQ(5, setup.Start(QString::fromStdString(file), true));
    EXPECT_FALSE(std::filesystem::exists(opener.record())) << "handed to the desktop as root";
    EXPECT_FALSE(setup.IsRunning());

    // An opener that cannot be run is access denied; the answer to the elevated retry is the same,
    // and the player hears that the setup did not start.
    denied.Use();
    FakeDialogs dialogs;
    FakeDownload download;
    PrerequisiteChecker checker(&download, nullptr, &dialogs, &setup);
    EXPECT_TRUE(checker.UpdateDirectX(nullptr));
    EXPECT_FALSE(std::filesystem::exists(denied.record()));
    EXPECT_EQ(std::vector<QString>{"Setup Failed|DirectX Web Setup Failed to start. (Error #4002)"}, dialogs.errors);
    EXPECT_EQ(std::vector<std::string>{"dxwebsetup.exe"}, [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }()) << "only the file made here is left";
}
