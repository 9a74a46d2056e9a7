#include "renewer/patternbytes.h"
#include "renewer/stubprogram.h"
#include "renewer/updateprogresswindow.h"
#include "quickmendui/window/boxtitle.h"
#include "support/loopbackserver.h"
#include "support/tempdir.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <curl/curl.h>
#include <unistd.h>

#include <functional>

namespace {

using renewertest::PatternBytes;
using zarntest::LoopbackServer;
using zarntest::ReadFile;
using zarntest::Route;
using zarntest::TempDir;

const int kWaitMs = 20000;

// Watches the GUI from a timer: answers each message box with the next button given and records its
// title and text, and the title of each box too narrow for its whole title beside the frame's buttons;
// runs step() on every tick until it returns true.
class Operator {
public:
    Operator(std::vector<QMessageBox::StandardButton> answers, std::function<bool()> step = nullptr)
        : m_answers(std::move(answers)), m_step(std::move(step))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(10);
        m_clock.start();
    }
    std::vector<std::string> boxes;
    std::vector<std::string> cutTitles;
    // Runs once a box is seen, before it is answered.
    std::function<void()> beforeAnswer;

private:
    void Tick()
    {
        // Never hang: past the deadline every dialog still open is ended.
        if (m_clock.elapsed() > 2 * kWaitMs) {
            if (!m_expired)
                ADD_FAILURE() << "the dialog did not end in time";
            m_expired = true;
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->done(-1);
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (!box->isVisible())
                return;
            boxes.push_back(box->windowTitle().toStdString() + "|" + box->text().toStdString());
            // The frame draws the title in bold beside its buttons, each about two lines wide.
            QFont bold = box->font();
            bold.setBold(true);
            const QFontMetrics metrics(bold);
            if (box->width() < metrics.horizontalAdvance(box->windowTitle()) +
                                   HLX::kTitleFrameButtons * 2 * metrics.height())
                cutTitles.push_back(box->windowTitle().toStdString());
            if (beforeAnswer)
                beforeAnswer();
            QMessageBox::StandardButton answer = m_answers.empty() ? QMessageBox::Ok : m_answers.front();
            if (!m_answers.empty())
                m_answers.erase(m_answers.begin());
            QAbstractButton* button = box->button(answer);
            if (!button) {
                ADD_FAILURE() << "unexpected message box: " << box->text().toStdString();
                button = box->buttons().value(0);
            }
            if (button)
                button->click();
            return;
        }
        // The step may open a message box: it runs outside this timer, which does not fire again while
        // its own handler is still running.
        if (m_step && !m_stepQueued) {
            m_stepQueued = true;
            QTimer::singleShot(0, &m_timer, [this] {
                if (m_step())
                    m_step = nullptr;
                m_stepQueued = false;
            });
        }
    }

    QTimer m_timer;
    std::vector<QMessageBox::StandardButton> m_answers;
    std::function<bool()> m_step;
    bool m_stepQueued = false;
    QElapsedTimer m_clock;
    bool m_expired = false;
};

class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
        ASSERT_NE(getcwd(m_before, sizeof m_before), nullptr);
        ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
        zarntest::MakeDirs(m_dir / "bin");
        // A stand-in for the desktop's opener records what it was given.
        renewertest::WriteScript(m_dir / "bin/xdg-open", "printf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"");
        m_path = std::make_unique<renewertest::ScopedEnv>("PATH", (m_dir.path() + "/bin:/usr/bin:/bin").c_str());
        ASSERT_TRUE(m_server.ok()) << "cannot listen on 127.0.0.1";
    }
    void TearDown() override
    {
        m_server.ReleaseStalls();
        m_app.reset();
        ASSERT_EQ(chdir(m_before), 0);
        curl_global_cleanup();
    }

    // A route that sends firstPart bytes of body at once and the rest after ReleaseStalls().
    void ServeHeld(const std::string& path, const std::string& body, size_t firstPart)
    {
        Route route;
        route.body = body;
        route.stallAfter = long(firstPart);
        m_server.SetRoute(path, route);
    }

    static bool Progressed(HLX::UpdateProgressWindow& window)
    {
        auto* bar = window.findChild<QProgressBar*>("progressBar");
        return bar && bar->value() > 0;
    }

    int m_argc = 1;
    char m_arg0[32] = "renewer_window_test";
    char* m_argv[2] = {m_arg0, nullptr};
    std::unique_ptr<QApplication> m_app;
    renewertest::NoProxyEnvironment m_noProxy;
    TempDir m_dir;
    char m_before[4096] = "";
    std::unique_ptr<renewertest::ScopedEnv> m_path;
    LoopbackServer m_server;
};

TEST_F(WindowTest, ShowsProgressDialogForm)
{
    HLX::UpdateProgressWindow window(nullptr);
    EXPECT_EQ(window.windowTitle(), "Zarn Patcher Updating");
    auto* bar = window.findChild<QProgressBar*>("progressBar");
    auto* cancel = window.findChild<QPushButton*>("cancelButton");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(bar->maximum(), 10000);
    EXPECT_EQ(cancel->text(), "Cancel");
}

TEST_F(WindowTest, NotFoundShowsFailureAndEnds)
{
    Route notFound;
    notFound.status = 404;
    notFound.body = "<html>not here</html>";
    m_server.SetRoute("/zarn-setup.bin", notFound);
    std::string url = m_server.Url("/zarn-setup.bin");
    HLX::UpdateProgressWindow window([url] { return url; });
    Operator op({QMessageBox::Ok});
    EXPECT_EQ(window.exec(), HLX::DIALOG_FAILED);
    EXPECT_EQ(op.boxes, std::vector<std::string>{"Download Failed|Download Failed"});
    EXPECT_TRUE(window.Dialog().WaitForDownload(kWaitMs));
    EXPECT_NE(access((m_dir / "bin/opened").c_str(), F_OK), 0);
}

// The package's updater without an address, or with a folder's: the player reads why, not a word on
// permissions, and the dialog ends as a failure.
TEST_F(WindowTest, UrlThatNamesNoFileSaysSoAndEndsAsAFailure)
{
    for (const std::string& url : {std::string(), m_server.Url("/")}) {
        SCOPED_TRACE("url \"" + url + "\"");
        HLX::UpdateProgressWindow window([url] { return url; });
        Operator op({QMessageBox::Ok});
        EXPECT_EQ(window.exec(), HLX::DIALOG_FAILED);
        EXPECT_EQ(op.boxes, std::vector<std::string>{std::string("Update Failed|") + HLX::kNoUpdateUrl});
    }
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(WindowTest, CancelMidDownloadEndsDialog)
{
    const std::string body = PatternBytes(1 << 20);
    ServeHeld("/zarn-setup.bin", body, 65536);
    std::string url = m_server.Url("/zarn-setup.bin");
    HLX::UpdateProgressWindow window([url] { return url; });
    Operator op({QMessageBox::Yes}, [&window] {
        if (!Progressed(window))
            return false;
        window.findChild<QPushButton*>("cancelButton")->click();
        return true;
    });
    EXPECT_EQ(window.exec(), 0);
    EXPECT_EQ(op.boxes, std::vector<std::string>{"Cancel Self Update?|Cancel Self Update?"});
    // The transfer gives up although the server still holds the rest.
    EXPECT_TRUE(window.Dialog().WaitForDownload(kWaitMs));
}

// The close box and Esc ask as Cancel does; answered No, the download runs on and its file is opened.
TEST_F(WindowTest, CloseBoxAndEscapeAskFirst)
{
    const std::string body = PatternBytes(1 << 20);
    ServeHeld("/zarn-setup.bin", body, 65536);
    std::string url = m_server.Url("/zarn-setup.bin");
    HLX::UpdateProgressWindow window([url] { return url; });
    int stage = 0;
    Operator op({QMessageBox::No, QMessageBox::No}, [&] {
        if (!Progressed(window))
            return false;
        if (stage == 0)
            window.close();
        else if (stage == 1)
            window.reject();
        else
            m_server.ReleaseStalls();
        return ++stage == 3;
    });
    EXPECT_EQ(window.exec(), 0);
    EXPECT_EQ(op.boxes, (std::vector<std::string>{"Cancel Self Update?|Cancel Self Update?",
                                                  "Cancel Self Update?|Cancel Self Update?"}));
    EXPECT_EQ(ReadFile(m_dir / "zarn-setup.bin"), body);
    EXPECT_EQ(ReadFile(m_dir / "bin/opened"), m_dir / "zarn-setup.bin");
}

// The download ends while the player is asked whether to cancel: the window stays with the question, and
// the answer decides. Yes removes the download, hands nothing to the desktop and ends as a cancel does; No
// hands it to the desktop.
class CancelQuestionWindowTest : public WindowTest, public testing::WithParamInterface<bool> {};

TEST_P(CancelQuestionWindowTest, DownloadEndingUnderTheQuestionWaitsForTheAnswer)
{
    const bool yes = GetParam();
    const std::string body = PatternBytes(1 << 20);
    ServeHeld("/zarnpatch.deb", body, 65536);
    std::string url = m_server.Url("/zarnpatch.deb");
    HLX::UpdateProgressWindow window([url] { return url; });
    Operator op({yes ? QMessageBox::Yes : QMessageBox::No}, [&window] {
        if (!Progressed(window))
            return false;
        window.findChild<QPushButton*>("cancelButton")->click();
        return true;
    });
    bool visibleUnderTheQuestion = false;
    op.beforeAnswer = [&] {
        // The download ends, and the window gets its report, while the question is open.
        m_server.ReleaseStalls();
        ASSERT_TRUE(window.Dialog().WaitForDownload(kWaitMs));
        QCoreApplication::sendPostedEvents(&window, 0);
        visibleUnderTheQuestion = window.isVisible();
    };
    EXPECT_EQ(window.exec(), HLX::DIALOG_DONE);
    EXPECT_EQ(op.boxes, std::vector<std::string>{"Cancel Self Update?|Cancel Self Update?"});
    EXPECT_TRUE(visibleUnderTheQuestion) << "the window ended under its question";
    if (yes) {
        EXPECT_NE(access((m_dir / "bin/opened").c_str(), F_OK), 0);
        EXPECT_EQ(zarntest::FilesUnder(m_dir.path()), std::set<std::string>{"bin/xdg-open"});
    } else {
        EXPECT_EQ(ReadFile(m_dir / "bin/opened"), m_dir / "zarnpatch.deb");
        EXPECT_TRUE(ReadFile(m_dir / "zarnpatch.deb") == body) << "not the downloaded installer";
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CancelQuestionWindowTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("yes") : std::string("no");
                         });

// The player reads every box's whole title ("Download Failed", not "D... ed").
TEST_F(WindowTest, BoxesShowTheirWholeTitles)
{
    Route notFound;
    notFound.status = 404;
    m_server.SetRoute("/not-found.bin", notFound);
    ServeHeld("/zarn-setup.bin", PatternBytes(1 << 20), 65536);
    const struct {
        const char* what;
        std::string url;
        QMessageBox::StandardButton answer;
        bool cancel;
        std::string box;
    } cases[] = {
        {"a failed download", m_server.Url("/not-found.bin"), QMessageBox::Ok, false, "Download Failed|Download Failed"},
        {"the cancel question", m_server.Url("/zarn-setup.bin"), QMessageBox::Yes, true,
         "Cancel Self Update?|Cancel Self Update?"},
        {"no address", "", QMessageBox::Ok, false, std::string("Update Failed|") + HLX::kNoUpdateUrl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string url = c.url;
        HLX::UpdateProgressWindow window([url] { return url; });
        Operator op({c.answer}, [&] {
            if (!c.cancel)
                return true;
            if (!Progressed(window))
                return false;
            window.findChild<QPushButton*>("cancelButton")->click();
            return true;
        });
        window.exec();
        EXPECT_EQ(op.boxes, std::vector<std::string>{c.box});
        EXPECT_TRUE(op.cutTitles.empty()) << op.cutTitles.front();
        EXPECT_TRUE(window.Dialog().WaitForDownload(kWaitMs));
    }
}

} // namespace
