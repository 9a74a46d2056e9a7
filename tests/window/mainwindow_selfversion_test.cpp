// The launcher's check of its own version at start-up, against a loopback server: what the player is
// asked for each text the server publishes, the hand-over to a stand-in updater and to the real one on a
// program folder the player cannot write, error 1021 and the listing after it; and the write-access
// probe that decides on elevation.
#include <QComboBox>
#include <QDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/windowmessages.h"
#include "quickmendui/task/buildversiontext.h"
#include "renewer/renewerwindow.h"
#include "support/loopbackserver.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "support/uitestapp.h"
#include "support/writeprotect.h"
#include "support/windowtesthelpers.h"

using HLX::MessageBoxes;
using HLX::ZarnPatchUI;
using namespace zarntest;

namespace {

const char kVersionPath[] = "/patcher/version.txt";
const char kVersionsPath[] = "/depot/versions.txt";

class MainWindowSelfVersion : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
        ASSERT_TRUE(server.ok());
        server.SetBody(kVersionsPath, "1|1|Version One|notes\n");
        // The updater stand-in records that it ran, and in which folder.
        WriteFile(tmp / "renewer", "#!/bin/sh\npwd > \"" + tmp / "ran.tmp" + "\"\nmv \"" + tmp / "ran.tmp" + "\" \"" +
                                       tmp / "ran" + "\"\n");
        chmod((tmp / "renewer").c_str(), 0755);
        // The program's folder is the current one, where the configured updater name is found.
        oldCurrent = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(tmp.path()));
    }

    void TearDown() override { QDir::setCurrent(oldCurrent); }

    std::string Config(const std::string& versionUrl, const std::string& updater = "renewer") const
    {
        return "<Config><Depots><Depot Name=\"Live\"><DisplayName>Live Realm</DisplayName>"
               "<LocalDir>" + tmp / "game" + "</LocalDir><RemoteUrl>" + server.Url("/depot") + "</RemoteUrl></Depot>"
               "</Depots><Settings><DefaultDepot>Live</DefaultDepot><PatcherVersionURL>" + versionUrl +
               "</PatcherVersionURL><SelfUpdateExe>" + updater + "</SelfUpdateExe></Settings></Config>";
    }

    // Opens the window as the application does and waits until the check has run its course.
    void Open(ZarnPatchUI& window, const std::string& updater = "renewer")
    {
        const size_t requests = server.CountRequests(kVersionPath);
        window.SetMessageBoxes(&boxes);
        window.SetTaskbarProgress(std::make_unique<RecordingTaskbar>());
        ASSERT_TRUE(window.LoadConfigString(Config(server.Url(kVersionPath), updater).c_str()));
        window.Init();
        ASSERT_TRUE(window.IsTaskRunning()) << "the check is the window's task";
        window.show();
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return server.CountRequests(kVersionPath) == requests + 1 && !window.IsTaskRunning(); }));
    }

    bool UpdaterRan() const { return access((tmp / "ran").c_str(), F_OK) == 0; }

    // The updater's window is looked for below it: a renewer window of another test program (in the
    // shared folder of root's windows) must not count as this test's updater coming up.
    RuntimeDir runtime;
    TempDir tmp;
    LoopbackServer server;
    RecordingMessageBoxes boxes;
    QString oldCurrent;
};

// Ends, when it goes, every process running the program at path: a renewer left waiting by a failed test
// (its own session keeps it from ending with the test) must not outlive it.
class EndsProgramAtExit {
public:
    explicit EndsProgramAtExit(std::string path) : m_path(std::move(path)) {}
    ~EndsProgramAtExit()
    {
        DIR* proc = opendir("/proc");
        while (struct dirent* entry = proc ? readdir(proc) : nullptr) {
            const pid_t pid = pid_t(atoi(entry->d_name));
            char exe[4096];
            const std::string link = std::string("/proc/") + entry->d_name + "/exe";
            const ssize_t n = pid > 0 ? readlink(link.c_str(), exe, sizeof(exe) - 1) : -1;
            if (n > 0 && std::string(exe, size_t(n)) == m_path)
                kill(pid, SIGKILL);
        }
        if (proc)
            closedir(proc);
    }

private:
    std::string m_path;
};

std::string BuildText()
{
    return HLX::GetBuildVersionText().toStdString();
}

TEST_F(MainWindowSelfVersion, TheSameTextTrimmedAsksNothingAndAnotherAsks)
{
    std::string upper = BuildText();
    ASSERT_NE(upper.find('a'), std::string::npos);
    upper[upper.find('a')] = 'A';
    const struct {
        std::string text;
        bool asks;
    } cases[] = {
        {BuildText(), false},
        {BuildText() + "\r\n", false},
        {"   " + BuildText(), false},
        {"\t " + BuildText() + " \n", false},
        {upper, true},
        {"21-15a (main@330954)\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        server.SetBody(kVersionPath, c.text);
        boxes.boxes.clear();
        boxes.answer = QMessageBox::No;
        ZarnPatchUI window;
        Open(window);
        if (c.asks) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].kind, MessageBoxes::Question);
            EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Update Required"));
            EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("ZarnPatch needs updating. Update now?"));
            // No: the launcher ends without updating.
            EXPECT_FALSE(window.isVisible());
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
            EXPECT_TRUE(window.isVisible());
        }
        EXPECT_FALSE(UpdaterRan());
    }
}

TEST_F(MainWindowSelfVersion, YesStartsTheUpdaterInTheProgramFolderAndCloses)
{
    server.SetBody(kVersionPath, "21-15a (main@330954)\n");
    boxes.answer = QMessageBox::Yes;
    ZarnPatchUI window;
    Open(window);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Update Required"));
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(WaitUntil([&] { return UpdaterRan(); }));
    EXPECT_EQ(ReadFile(tmp / "ran"), tmp.path() + "\n");
}

TEST_F(MainWindowSelfVersion, AnUpdaterThatEndsBeforeItsWindowIsUpIsReported)
{
    // As an updater ends that cannot open its window (a display refused to it).
    WriteFile(tmp / "failing-renewer", "#!/bin/sh\necho 'could not connect to display' >&2\nexit 1\n");
    chmod((tmp / "failing-renewer").c_str(), 0755);
    server.SetBody(kVersionPath, "21-15a (main@330954)\n");
    boxes.answer = QMessageBox::Yes;
    ZarnPatchUI window;
    Open(window, "failing-renewer");
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].kind, MessageBoxes::Critical);
    EXPECT_EQ(boxes.boxes[1].title, QStringLiteral("Self Update Failed"));
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("ZarnPatch updater 'failing-renewer' has failed to launch"));
    EXPECT_FALSE(window.isVisible());
    // The launcher closes: its log keeps how the updater ended.
    const std::string log = ReadFile(tmp / "zarnpatch.0.log");
    EXPECT_NE(log.find("] The updater " + tmp / "failing-renewer" + " ended with exit code 1 before its window was up"),
              std::string::npos)
        << log;
}

// A system install: the program folder is not the player's. The real updater runs as the player all the
// same (no pkexec), is up before the launcher closes, downloads into the player's cache and hands the
// installer to the desktop.
TEST_F(MainWindowSelfVersion, HandOverOnAReadOnlyProgramFolderGoesThroughThePlayersCache)
{
    const std::string program = tmp / "program";
    MakeDirs(program);
    WriteFile(program + "/renewer", ReadFile(RENEWER_PROGRAM));
    chmod((program + "/renewer").c_str(), 0755);
    EndsProgramAtExit leftOver(program + "/renewer");
    WriteFile(tmp / "url.bin", server.Url("/patcher/zarnpatch.deb"));
    ASSERT_EQ(system(("'" OBJCOPY_PROGRAM "' --update-section .rsrc.103='" + tmp / "url.bin" + "' '" + program +
                      "/renewer'").c_str()),
              0);
    // The installer arrives only once the test lets it: renewer is still at work when the launcher closes.
    const std::string installer(100000, 'd');
    Route held;
    held.body = installer;
    held.stallAfter = 1000;
    server.SetRoute("/patcher/zarnpatch.deb", held);

    // Stand-ins for what the desktop offers: xdg-open records what it got, pkexec that it was asked.
    MakeDirs(tmp / "bin");
    WriteFile(tmp / "bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"" + tmp / "opened.tmp" + "\"\nmv \"" +
                                        tmp / "opened.tmp" + "\" \"" + tmp / "opened" + "\"\n");
    WriteFile(tmp / "bin/pkexec", "#!/bin/sh\ntouch \"" + tmp / "pkexec-asked" + "\"\nexit 127\n");
    chmod((tmp / "bin/xdg-open").c_str(), 0755);
    chmod((tmp / "bin/pkexec").c_str(), 0755);
    const std::string path = tmp / "bin:/usr/bin:/bin";
    ScopedEnv searchPath("PATH", path.c_str());
    ScopedEnv cache("XDG_CACHE_HOME", (tmp / "cache").c_str());
    ScopedEnv leaks("LSAN_OPTIONS", "suppressions=" ZARN_LSAN_SUPPRESSIONS ":print_suppressions=0");
    WriteProtect readOnly(program);
    if (!readOnly.ok())
        GTEST_SKIP() << "no unwritable folder for this user: " << readOnly.why();
    ASSERT_TRUE(ZarnPatchUI::NeedsElevation((program + "/renewer").c_str(), program.c_str()));
    QDir::setCurrent(QString::fromStdString(program));

    server.SetBody(kVersionPath, "21-15a (main@330954)\n");
    boxes.answer = QMessageBox::Yes;
    ZarnPatchUI window;
    Open(window);
    ASSERT_EQ(boxes.boxes.size(), 1u) << "no \"Self Update Failed\"";
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(HLX::FindTopLevelWindow(HLX::RENEWER_WINDOW_CLASS, HLX::RENEWER_WINDOW_TITLE))
        << "the launcher closed before renewer was up";

    server.ReleaseStalls();
    ASSERT_TRUE(WaitUntil([&] { return access((tmp / "opened").c_str(), F_OK) == 0; }));
    const std::string target = tmp / "cache/Corvath/Zarn/zarnpatch.deb";
    EXPECT_EQ(ReadFile(tmp / "opened"), target);
    EXPECT_EQ(ReadFile(target), installer);
    EXPECT_FALSE(Exists(tmp / "pkexec-asked"));
    // renewer ends once the desktop has the installer.
    EXPECT_TRUE(WaitUntil([] { return !HLX::FindTopLevelWindow(HLX::RENEWER_WINDOW_CLASS, HLX::RENEWER_WINDOW_TITLE); }));
}

TEST_F(MainWindowSelfVersion, AnUpdaterThatCannotStartIsReportedByItsConfiguredName)
{
    server.SetBody(kVersionPath, "21-15a (main@330954)\n");
    boxes.answer = QMessageBox::Yes;
    ZarnPatchUI window;
    Open(window, "missing-renewer");
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].kind, MessageBoxes::Critical);
    EXPECT_EQ(boxes.boxes[1].title, QStringLiteral("Self Update Failed"));
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("ZarnPatch updater 'missing-renewer' has failed to launch"));
    EXPECT_FALSE(window.isVisible()) << "the launcher closes either way";
    const std::string log = ReadFile(tmp / "zarnpatch.0.log");
    EXPECT_NE(log.find("] The updater " + tmp / "missing-renewer" + " could not be started (error 2)"),
              std::string::npos)
        << log;
}

TEST_F(MainWindowSelfVersion, NoVersionGivesError1021AndTheVersionsAreListed)
{
    const struct {
        const char* what;
        int status;
        std::string body;
    } cases[] = {
        {"empty reply", 200, ""},
        {"blanks only", 200, " \r\n"},
        // A failed request's body is no version, however it reads.
        {"not found", 404, BuildText()},
        {"forbidden", 403, "21-15a (main@330954)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Route route;
        route.status = c.status;
        route.body = c.body;
        server.SetRoute(kVersionPath, route);
        boxes.boxes.clear();
        const size_t listings = server.CountRequests(kVersionsPath);
        ZarnPatchUI window;
        Open(window);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].kind, MessageBoxes::Critical);
        EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Error!"));
        EXPECT_EQ(boxes.boxes[0].text,
                  QStringLiteral("Unable to connect with the patch server, please try again later. (Error #1021)"));
        // The launcher carries on with a listing of the selected depot.
        ASSERT_TRUE(ProcessEventsUntil([&] {
            return server.CountRequests(kVersionsPath) == listings + 1 && !window.IsTaskRunning() &&
                   Widget<QComboBox>(window, "combo_versions")->count() == 1;
        }));
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(UpdaterRan());
    }
}

TEST_F(MainWindowSelfVersion, WithoutAVersionUrlNothingIsAskedOrFetched)
{
    ZarnPatchUI window;
    window.SetMessageBoxes(&boxes);
    window.SetTaskbarProgress(std::make_unique<RecordingTaskbar>());
    ASSERT_TRUE(window.LoadConfigString(Config("").c_str()));
    window.Init();
    EXPECT_FALSE(window.IsTaskRunning());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(NeedsElevation, OnlyAccessDeniedCountsAndAReadOnlyFileStaysReadOnly)
{
    TempDir tmp;
    const std::string folder = tmp / "bin";
    MakeDirs(folder);
    const std::string readOnly = folder + "/renewer";
    WriteFile(readOnly, "#!/bin/sh\n");
    chmod(readOnly.c_str(), 0555);

    EXPECT_FALSE(ZarnPatchUI::NeedsElevation((folder + "/missing").c_str(), folder.c_str())) << "a missing file";
    EXPECT_FALSE(ZarnPatchUI::NeedsElevation(readOnly.c_str(), folder.c_str())) << "a read-only file";
    EXPECT_EQ(ModeOf(readOnly), 0555u);
    // Stored names with '\' name the same file.
    EXPECT_FALSE(ZarnPatchUI::NeedsElevation((tmp.path() + "\\bin\\renewer").c_str(), folder.c_str()));
    EXPECT_EQ(ModeOf(readOnly), 0555u);

    WriteProtect protect(folder);
    if (!protect.ok())
        GTEST_SKIP() << "no unwritable folder for this user: " << protect.why();
    EXPECT_TRUE(ZarnPatchUI::NeedsElevation((folder + "/missing").c_str(), folder.c_str())) << "an unwritable folder";
    EXPECT_TRUE(ZarnPatchUI::NeedsElevation(readOnly.c_str(), folder.c_str())) << "a read-only file there";
    EXPECT_EQ(ModeOf(readOnly), 0555u) << "put back after the probe";
}

} // namespace
