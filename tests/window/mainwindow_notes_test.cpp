// The notes view of the main page: a switch of version shows that version's notes and nothing of the
// page before, as a fresh window shows them. The web views carry no graphics effect: the engine
// composites its frames apart from the widgets, so an effect's snapshot of the page stays under the
// next page (seen with a real display; offscreen the widgets draw the page themselves).
#include <QComboBox>
#include <QImage>
#include <QScreen>
#include <QStackedWidget>
#include <QtWebEngineWidgets/QWebEngineView>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "support/depotfixture.h"
#include "support/patchserver.h"
#include "support/tempdir.h"
#include "support/uitestapp.h"
#include "support/windowtesthelpers.h"

using HLX::ZarnPatchUI;
using namespace zarntest;

namespace {

// Where each version's notes put their words, in the view's own coordinates.
const QRect kWordsOfVersion[] = {{}, {20, 20, 200, 30}, {200, 120, 200, 30}};

class MainWindowNotes : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_RUNTIME_DIR", tmp.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (tmp / "config").c_str(), 1);
        WriteTree(tmp / "v1", {{"readme.txt", "one"}});
        WriteTree(tmp / "v2", {{"readme.txt", "two"}});
        PatchServerOptions options;
        options.versions = {{"1", tmp / "v1", ""}, {"2", tmp / "v2", ""}};
        ASSERT_TRUE(server.Build(options, tmp / "server"));
        // Transparent pages over the skin, each with its words in a place of their own.
        for (int version : {1, 2}) {
            const QRect at = kWordsOfVersion[version];
            Route notes;
            notes.headers = {{"Content-Type", "text/html; charset=utf-8"}};
            notes.body = "<html><body style=\"margin:0;color:#fff;font:22px sans-serif\"><div style=\"position:absolute;"
                         "left:" + std::to_string(at.x()) + "px;top:" + std::to_string(at.y()) +
                         "px\">Notes of version " + std::to_string(version) + "</div></body></html>";
            server.SetRoute("notes of " + std::to_string(version), notes);
        }
        game = tmp / "game";
        WriteTree(game, {{"readme.txt", "one"}});
        WriteFile(game + "/manifest.txt", server.Body("1/1.manifest"));
    }

    // A depot without a login: its main page comes with the LOGIN button alone.
    std::string Config() const
    {
        return "<Config><Depots><Depot Name=\"Live\"><DisplayName>Live Realm</DisplayName>"
               "<LocalDir>" + game + "</LocalDir><ApplyDir>" + game + "\\New</ApplyDir>"
               "<DownloadDir>" + game + "\\Download</DownloadDir><OldDir>" + game + "\\Old</OldDir>"
               "<RemoteUrl>" + server.RemoteUrl() + "</RemoteUrl></Depot></Depots>"
               "<Settings><DefaultDepot>Live</DefaultDepot></Settings></Config>";
    }

    // Opens the main page and waits until the newest version's notes are shown.
    void Open(ZarnPatchUI& window)
    {
        window.SetTaskbarProgress(std::make_unique<RecordingTaskbar>());
        window.SetMessageBoxes(&boxes);
        ASSERT_TRUE(window.LoadConfigString(Config().c_str()));
        window.Init();
        window.show();
        Button(window, "loginButton")->click();
        ASSERT_TRUE(ProcessEventsUntil([&] {
            return Widget<QStackedWidget>(window, "screens")->currentIndex() == 1 && !window.IsTaskRunning() &&
                   Widget<QComboBox>(window, "combo_versions")->count() == 2;
        }));
        ASSERT_TRUE(WaitForNotes(window, 2));
    }

    static QWebEngineView* Notes(ZarnPatchUI& window) { return window.findChild<QWebEngineView*>("webView"); }

    // The view as the screen shows it: with a real display, what the compositor made of the
    // widgets and the engine's frames.
    static QImage Shot(ZarnPatchUI& window)
    {
        QWebEngineView* view = Notes(window);
        const QRect rect(view->mapTo(&window, QPoint(0, 0)), view->size());
        return window.screen()
            ->grabWindow(window.winId(), rect.x(), rect.y(), rect.width(), rect.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // Waits until the version's page is loaded and drawn: the same picture several times in a row.
    bool WaitForNotes(ZarnPatchUI& window, int version)
    {
        QWebEngineView* view = Notes(window);
        const QString page = QStringLiteral("of %1").arg(version);
        if (!ProcessEventsUntil([&] { return view->url().toString(QUrl::PrettyDecoded).endsWith(page); }))
            return false;
        int same = 0;
        QImage last;
        return ProcessEventsUntil([&] {
            ProcessEventsUntil([] { return false; }, 40);
            QImage now = Shot(window);
            same = !last.isNull() && now == last && Bright(now, kWordsOfVersion[version]) > 0 ? same + 1 : 0;
            last = now;
            shot = now;
            return same >= 4;
        });
    }

    // Pixels of light text in the rectangle.
    static int Bright(const QImage& image, const QRect& rect)
    {
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom() && y < image.height(); ++y)
            for (int x = rect.left(); x <= rect.right() && x < image.width(); ++x)
                count += qGray(image.pixel(x, y)) > 180 ? 1 : 0;
        return count;
    }

    TempDir tmp;
    PatchServer server;
    std::string game;
    RecordingMessageBoxes boxes;
    QImage shot;  // the last picture WaitForNotes took
};

} // namespace

TEST_F(MainWindowNotes, TheWebViewsCarryNoGraphicsEffect)
{
    ZarnPatchUI window;
    window.SetTaskbarProgress(std::make_unique<RecordingTaskbar>());
    window.SetMessageBoxes(&boxes);
    window.Init();
    const QList<QWebEngineView*> views = window.findChildren<QWebEngineView*>();
    ASSERT_EQ(3, views.size());
    for (QWebEngineView* view : views) {
        for (QWidget* w = view; w; w = w->parentWidget())
            EXPECT_EQ(nullptr, w->graphicsEffect()) << view->objectName().toStdString() << " under "
                                                    << w->objectName().toStdString();
    }
}

TEST_F(MainWindowNotes, EachSwitchOfVersionShowsThatVersionsNotesAlone)
{
    QImage fresh[3];
    {
        ZarnPatchUI window;
        Open(window);
        fresh[2] = shot;
        Widget<QComboBox>(window, "combo_versions")->setCurrentIndex(1);
        ASSERT_TRUE(WaitForNotes(window, 1));
        fresh[1] = shot;
    }
    ASSERT_EQ(0, Bright(fresh[2], kWordsOfVersion[1]));
    ASSERT_EQ(0, Bright(fresh[1], kWordsOfVersion[2]));

    ZarnPatchUI window;
    Open(window);
    QComboBox* versions = Widget<QComboBox>(window, "combo_versions");
    for (int version : {1, 2, 1, 2, 1, 2}) {
        SCOPED_TRACE(version);
        versions->setCurrentIndex(version == 2 ? 0 : 1);  // the newest first
        ASSERT_TRUE(WaitForNotes(window, version));
        EXPECT_EQ(0, Bright(shot, kWordsOfVersion[3 - version])) << "the other version's notes show through";
        EXPECT_TRUE(shot == fresh[version]) << "not what a fresh window shows";
    }
}
