// zarn_demo_walk DEMO_DIR SHOTS_DIR: what a player does in the demo, done by itself on the real
// launcher window (headless): log in with the demo account, update the game from its oldest version
// through the real patching process, see the result, and play the stand-in client. A picture of each
// step goes to SHOTS_DIR, the launcher's own output to DEMO_DIR/launcher.log; the exit code says
// whether every step did what a player expects.
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QWebEngineView>

#include <stdio.h>

#include <string>
#include <vector>

#include "demo/demogame.h"
#include "demo/demologin.h"
#include "demo/demooutput.h"
#include "demo/demopages.h"
#include "support/depotfixture.h"
#include "quickmendui/app/zarnpatchapplication.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "support/windowtesthelpers.h"

using namespace zarntest;

namespace {

constexpr int kStepTimeoutMs = 120000;

// Where the walk reports: the terminal, while the launcher's own output goes to its log.
FILE* g_report = stdout;

class Walk {
public:
    Walk(HLX::ZarnPatchUI& window, const QString& demoDir, const QString& shotsDir)
        : m_window(window), m_demo(demoDir), m_shots(shotsDir)
    {
        m_boxes.onShow = [this] { ShotWithBox(m_boxes.boxes.back()); };
        // The walk asks nothing of its own, so it declines whatever it is asked (an update of the
        // launcher itself above all: that would hand over to the updater and close the window).
        m_boxes.answer = QMessageBox::No;
    }

    HLX::MessageBoxes* Boxes() { return &m_boxes; }

    // Every step in turn; false at the first that fails, with its reason.
    bool Run() { return LoginPage() && LogIn() && Update() && Play(); }

    const std::vector<QString>& Shots() const { return m_saved; }

    static void Say(const QString& what)
    {
        fprintf(g_report, "demo walk: %s\n", qPrintable(what));
        fflush(g_report);
    }

private:
    bool Fail(const QString& what)
    {
        Say(QStringLiteral("FAILED: ") + what);
        if (!m_boxes.boxes.empty()) {
            const ShownBox& last = m_boxes.boxes.back();
            Say(QStringLiteral("the last box said \"%1: %2\"").arg(last.title, last.text));
        }
        Shot(QStringLiteral("failed"));
        return false;
    }

    int Page() { return Widget<QStackedWidget>(m_window, "screens")->currentIndex(); }

    // The page in a view has been drawn (its title is set two frames after it loaded) and its text
    // has reached the window's picture, which follows a little later.
    bool Drawn(const char* view, const QString& title)
    {
        QWebEngineView* web = m_window.findChild<QWebEngineView*>(QString::fromLatin1(view));
        if (!web || !web->isVisible() || web->title() != title)
            return false;
        const QImage image = m_window.grab(QRect(web->mapTo(&m_window, QPoint(0, 0)), web->size())).toImage();
        const QColor text = QColor::fromRgb(zarndemo::kPageTextRgb);
        int textPixels = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (qAbs(c.red() - text.red()) + qAbs(c.green() - text.green()) + qAbs(c.blue() - text.blue()) <= 24)
                    ++textPixels;
            }
        }
        return textPixels >= 20;
    }

    void Save(const QImage& image, const QString& name)
    {
        QDir().mkpath(m_shots);
        const QString path =
            QStringLiteral("%1/%2-%3.png").arg(m_shots).arg(m_saved.size() + 1, 2, 10, QLatin1Char('0')).arg(name);
        if (image.save(path))
            m_saved.push_back(path);
        else
            Say(QStringLiteral("cannot save %1").arg(path));
    }

    void Shot(const QString& name) { Save(m_window.grab().toImage(), name); }

    // The window with the box the player sees over it, drawn as the real box draws itself.
    void ShotWithBox(const ShownBox& shown)
    {
        QMessageBox box(shown.kind == HLX::MessageBoxes::Critical   ? QMessageBox::Critical
                        : shown.kind == HLX::MessageBoxes::Question ? QMessageBox::Question
                                                                    : QMessageBox::Information,
                        shown.title, shown.text,
                        shown.kind == HLX::MessageBoxes::Question ? QMessageBox::Yes | QMessageBox::No
                                                                  : QMessageBox::Ok);
        box.setAttribute(Qt::WA_DontShowOnScreen);
        box.show();
        const QImage content = box.grab().toImage();
        box.hide();

        QImage shot = m_window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&shot);
        const int titleHeight = painter.fontMetrics().height() + 10;
        const QRect frame(
            QPoint((shot.width() - content.width()) / 2, (shot.height() - content.height() - titleHeight) / 2),
            QSize(content.width(), content.height() + titleHeight));
        painter.fillRect(frame, QColor(0x3c, 0x3c, 0x3c));
        painter.setPen(Qt::white);
        painter.drawText(frame.adjusted(10, 0, -10, 0).topLeft() + QPoint(0, titleHeight - 8), shown.title);
        painter.drawImage(frame.topLeft() + QPoint(0, titleHeight), content);
        painter.setPen(QColor(0x20, 0x20, 0x20));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.end();
        Save(shot,
             shown.kind == HLX::MessageBoxes::Question ? QStringLiteral("question") : QStringLiteral("result-box"));
    }

    bool LoginPage()
    {
        Say(QStringLiteral("waiting for the login page and its announcements"));
        if (!ProcessEventsUntil(
                [&] {
                    return !m_boxes.boxes.empty() ||
                           (m_window.isVisible() && Page() == 0 &&
                            Drawn("webViewAnnouncements", QString::fromLatin1(zarndemo::kAnnouncementsTitle)));
                },
                kStepTimeoutMs))
            return Fail(QStringLiteral("the login page with the announcements did not show"));
        // Only the launcher's own version check asks anything before the login.
        if (!m_boxes.boxes.empty())
            return Fail(QStringLiteral("the launcher asked something at its start"));
        Widget<QLineEdit>(m_window, "username")->setText(QString::fromLatin1(zarndemo::kDemoAccount));
        Widget<QLineEdit>(m_window, "password")->setText(QString::fromLatin1(zarndemo::kDemoPassword));
        Shot(QStringLiteral("login-page"));
        return true;
    }

    bool LogIn()
    {
        Say(QStringLiteral("logging in as %1").arg(QLatin1String(zarndemo::kDemoAccount)));
        Button(m_window, "loginButton")->click();
        QComboBox* versions = Widget<QComboBox>(m_window, "combo_versions");
        if (!ProcessEventsUntil([&] { return Page() == 1 && !m_window.IsTaskRunning() && versions->count() == 3; },
                                kStepTimeoutMs))
            return Fail(QStringLiteral("the main page with the three versions did not show"));
        const QString newest = versions->currentText();
        if (!ProcessEventsUntil(
                [&] { return Drawn("webView", QString::fromStdString(zarndemo::NotesTitle(newest.toStdString()))); },
                kStepTimeoutMs))
            return Fail(QStringLiteral("the notes of version %1 did not show").arg(newest));
        Shot(QStringLiteral("main-page"));
        return true;
    }

    bool Update()
    {
        Say(QStringLiteral("updating the game from version 1"));
        QPushButton* update = Button(m_window, "updateButton");
        if (!update->isEnabled())
            return Fail(QStringLiteral("UPDATE cannot be pressed"));
        const size_t boxesBefore = m_boxes.boxes.size();
        update->click();
        QProgressBar* bar = m_window.findChild<QProgressBar*>(QStringLiteral("progressBar"));
        // Midway: the bar has moved, not to its end, and says what the patch is doing.
        auto midway = [&] {
            return bar && bar->value() > bar->maximum() / 5 && bar->value() < bar->maximum() * 4 / 5 &&
                   !LabelText(m_window, "statusLabel").isEmpty();
        };
        if (ProcessEventsUntil([&] { return !m_window.IsTaskRunning() || midway(); }, kStepTimeoutMs) &&
            m_window.IsTaskRunning())
            Shot(QStringLiteral("updating"));
        else
            Say(QStringLiteral("the update went too fast for a picture midway"));
        if (!ProcessEventsUntil([&] { return !m_window.IsTaskRunning(); }, kStepTimeoutMs))
            return Fail(QStringLiteral("the update did not end"));
        if (m_boxes.boxes.size() != boxesBefore + 1 || m_boxes.boxes.back().text != QStringLiteral("Patch Successful."))
            return Fail(QStringLiteral("the update did not succeed"));
        const std::string demo = m_demo.toStdString();
        if (GameFiles(demo + "/game") != zarndemo::DemoVersions().back().files)
            return Fail(QStringLiteral("the game's files are not those of the newest version"));
        Say(QStringLiteral("the update said \"%1\"; the game is at version %2")
                .arg(m_boxes.boxes.back().text, QString::fromStdString(zarndemo::DemoVersions().back().name)));
        Shot(QStringLiteral("after-update"));
        return true;
    }

    bool Play()
    {
        Say(QStringLiteral("playing"));
        const std::string record = m_demo.toStdString() + "/client-args.txt";
        QPushButton* play = Button(m_window, "playButton");
        if (!play->isEnabled())
            return Fail(QStringLiteral("PLAY cannot be pressed"));
        const size_t boxesBefore = m_boxes.boxes.size();
        play->click();
        if (!ProcessEventsUntil([&] { return Exists(record) || m_boxes.boxes.size() > boxesBefore; }, kStepTimeoutMs) ||
            !Exists(record))
            return Fail(QStringLiteral("the stand-in client did not start"));
        if (!ProcessEventsUntil([&] { return !m_window.IsTaskRunning(); }, kStepTimeoutMs))
            return Fail(QStringLiteral("the launch did not end"));
        Shot(QStringLiteral("after-play"));
        const std::string started = ReadFile(record);
        std::string accountArgument = "[";
        accountArgument.append(zarndemo::kDemoAccount).append("]");
        if (started.find(accountArgument) == std::string::npos || started.find("token file:") == std::string::npos)
            return Fail(QStringLiteral("the client was not started with the account and its token:\n%1")
                            .arg(QString::fromStdString(started)));
        Say(QStringLiteral("the stand-in client was started (%1):\n%2")
                .arg(QString::fromStdString(record), QString::fromStdString(started).trimmed()));
        return true;
    }

    HLX::ZarnPatchUI& m_window;
    QString m_demo;
    QString m_shots;
    RecordingMessageBoxes m_boxes;
    std::vector<QString> m_saved;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s DEMO_DIR SHOTS_DIR\n", argv[0]);
        return 2;
    }
    const QString demo = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString shots = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    const std::string log = demo.toStdString() + "/launcher.log";
    if (FILE* report = zarndemo::SendOutputTo(log))
        g_report = report;
    else
        fprintf(stderr, "demo walk: cannot write %s; the launcher's output follows here\n", log.c_str());
    ZarnPatchApplication app(argc, argv);
    // The launcher reads its configuration beside the program it runs as, and starts that
    // program as its patching process.
    const QString bin = demo + QStringLiteral("/bin");
    QDir::setCurrent(bin);
    HLX::ZarnPatchUI& window = *app.GetMainWindow();
    Walk walk(window, demo, shots);
    window.SetMessageBoxes(walk.Boxes());
    window.SetPatchProgramPath((bin + QStringLiteral("/zarnpatch")).toStdString());

    bool passed = false;
    QTimer::singleShot(0, &app, [&] {
        passed = walk.Run();
        app.exit(0);
    });
    app.Run("", false, 0, 0);
    Walk::Say(QStringLiteral("screenshots:"));
    for (const QString& shot : walk.Shots())
        fprintf(g_report, "  %s\n", qPrintable(shot));
    Walk::Say(passed ? QStringLiteral("every step passed")
                     : QStringLiteral("FAILED; the launcher's output is in %1").arg(QString::fromStdString(log)));
    return passed ? 0 : 1;
}
