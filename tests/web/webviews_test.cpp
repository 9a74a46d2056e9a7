// The web views on the real form, offscreen, against loopback servers: credentials only to the depot's
// origin, the notes and announcement addresses, the ad picture, links handed to the desktop, refused
// certificates and the disk cache and its rules.
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDirIterator>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineView>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

#include "depotconfig.h"
#include "quickmendui/web/networkaccessmanagers.h"
#include "quickmendui/web/webviews.h"
#include "support/loopbackserver.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "support/uitestapp.h"
#include "web/urlrecorder.h"
#include "ui_zarnpatchui.h"

namespace {

// Upper bound in milliseconds for every wait in this file; engine loads, subresource requests and
// cache writes all finish asynchronously and can take seconds on a busy machine.
const int kWaitMs = 30000;

// Turns the std::string addresses the loopback servers hand out into QString for the Qt calls.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Builds a route that serves body as HTML; Content-Type is appended after the caller's headers, so
// callers pass only extras, e.g. Html("<p>x</p>", {{"ETag", "\"v1\""}}) gives the ETag header and
// then Content-Type.
zarntest::Route Html(const std::string& body, std::vector<std::pair<std::string, std::string>> headers = {})
{
    zarntest::Route route;
    route.body = body;
    route.headers = std::move(headers);
    route.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    return route;
}

// Authentication source whose answers are plain public fields, so each test sets token, account,
// cookie and depot directly; every getter returns whatever was last stored, empty strings until
// then.
class FakeAuth : public HLX::WebAuthSource {
public:
    QString GetToken() const override { return token; }
    QString GetAccountName() const override { return account; }
    QString GetCookie() const override { return cookie; }
    const HLX::DepotConfig& GetCurrentDepot() const override { return depot; }

    QString token;
    QString account;
    QString cookie;
    HLX::DepotConfig depot;
};

class WebViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both servers must be listening before any address is taken from them; a failed start
        // stops the test here.
        ASSERT_TRUE(depotServer.ok());
        ASSERT_TRUE(foreignServer.ok());
        ui.setupUi(&window);
        // Relative notes paths are resolved against this address, so ShowNotes with "notes/1.html"
        // is expected at /live/notes/1.html on depotServer, as the tests below check.
        auth.depot.RemoteUrl = depotServer.Url("/live").c_str();
        // As an earlier version left it: open to everyone.
        zarntest::MakeDirs(CacheDir().toStdString());
        // Making the existing folder 0755 before WebViews is built lets
        // TheCacheFolderIsThePlayersAlone show that construction narrows a folder that is already
        // there, not only a new one.
        chmod(CacheDir().toLocal8Bit().constData(), 0755);
        // Tests fill auth only after this point, so their expectations rely on its values being
        // read when a page is requested.
        webViews = new HLX::WebViews(&auth, &window, CacheDir());
        // Hands the form's three views and the default ad picture to WebViews; the tests then
        // drive those same widgets directly.
        webViews->SetUp(ui.webView, ui.webViewAnnouncements, ui.webViewAds, ui.adDefault);
        window.show();
        // Views render only once the window is on screen; SetUp fails if it never gets exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Lies inside temp, so each test starts with an empty cache of its own and nothing carries
    // over between tests.
    QString CacheDir() const { return Q(temp / "patcher_cache"); }

    // Brings the screen holding the view to the front: a hidden view neither paints nor takes input.
    void Reveal(QWidget* view)
    {
        // Checks every ancestor, not just the direct parent, so a view nested several levels below
        // a page of the screens stack still brings that page forward.
        for (QWidget* w = view; w; w = w->parentWidget())
            if (ui.screens->indexOf(w) >= 0)
                ui.screens->setCurrentWidget(w);
    }

    // Loads through fn and waits for the view's load to end; returns its success.
    template <typename Fn>
    bool LoadAndWait(QWebEngineView* view, Fn fn)
    {
        // The spy must exist before fn runs; a load that ends quickly would otherwise emit
        // loadFinished unseen.
        QSignalSpy spy(view, &QWebEngineView::loadFinished);
        fn();
        // A timeout counts as a failed load.
        if (!spy.wait(kWaitMs))
            return false;
        // Only the first loadFinished is read, so a later emission within the same wait does not
        // change the result.
        return spy.takeFirst().at(0).toBool();
    }

    // Declared first, so the temporary folder is removed only after the window and its views are
    // destroyed.
    zarntest::TempDir temp;
    zarntest::LoopbackServer depotServer;
    zarntest::LoopbackServer foreignServer;
    FakeAuth auth;
    QWidget window;
    Ui::zarnpatchuiClass ui;
    HLX::WebViews* webViews = nullptr;
};

// All three views share one profile, draw on a transparent background, and that profile keeps its
// HTTP cache on disk in CacheDir.
TEST_F(WebViewsTest, PagesAreTransparentAndShareOneProfile)
{
    for (QWebEngineView* view : {ui.webView, ui.webViewAnnouncements, ui.webViewAds}) {
        EXPECT_EQ(view->page()->backgroundColor(), QColor(Qt::transparent)) << view->objectName().toStdString();
        EXPECT_EQ(view->page()->profile(), webViews->Profile());
    }
    // The copy shortcut belongs to the notes view and its children.
    const QList<QShortcut*> shortcuts = ui.webView->findChildren<QShortcut*>();
    // Exactly one: two shortcuts on the same key would be ambiguous to Qt and neither would fire.
    ASSERT_EQ(shortcuts.size(), 1);
    EXPECT_EQ(shortcuts[0]->key(), QKeySequence(QKeySequence::Copy));
    // WidgetWithChildrenShortcut lets the key work while the engine's child widget inside the
    // notes view holds focus, and keeps it from firing in the other views.
    EXPECT_EQ(shortcuts[0]->context(), Qt::WidgetWithChildrenShortcut);
    EXPECT_EQ(webViews->Profile()->cachePath(), CacheDir());
    EXPECT_EQ(webViews->Profile()->httpCacheType(), QWebEngineProfile::DiskHttpCache);
}

// One row of the credential table: the depot flag and cookie to set, and whether the depot's
// request for the notes page must carry Authorization and Cookie headers.
struct HeaderCase {
    const char* name;
    bool patchAuthentication;
    const char* cookie;
    bool expectAuthorization;
    bool expectCookie;
};

// gtest prints parameters through this, so a failure names the row instead of dumping its bytes.
void PrintTo(const HeaderCase& c, std::ostream* os)
{
    *os << c.name;
}

class NotesHeaders : public WebViewsTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(NotesHeaders, CredentialsGoOnlyToTheDepotsOrigin)
{
    const HeaderCase& c = GetParam();
    auth.depot.PatchAuthentication = c.patchAuthentication;
    auth.account = QStringLiteral("player@example.org");
    auth.token = QStringLiteral("secret-token");
    // Account and token stay fixed across rows; only the flag and the cookie vary.
    auth.cookie = QString::fromLatin1(c.cookie);
    // The notes page pulls a picture and a script from another server.
    depotServer.SetRoute("/live/notes/1.html",
                         Html("<html><body><p>Notes</p><img src=\"" + foreignServer.Url("/pic.png") +
                              "\"><script src=\"" + foreignServer.Url("/track.js") + "\"></script></body></html>"));
    // Empty bodies are enough: only whether the other server was asked, and with which headers, is
    // checked.
    foreignServer.SetBody("/pic.png", "");
    foreignServer.SetBody("/track.js", "");

    EXPECT_TRUE(LoadAndWait(ui.webView, [&] { webViews->ShowNotes(auth.depot, "notes/1.html"); }));
    // The page can report its load finished before its picture and script reach the other server,
    // so wait for both before reading that server's log.
    ASSERT_TRUE(QTest::qWaitFor([&] { return foreignServer.CountRequests("/pic.png") > 0 &&
                                             foreignServer.CountRequests("/track.js") > 0; }, kWaitMs));

    // Exactly one request for the page, so the checks below look at that one request.
    ASSERT_EQ(depotServer.CountRequests("/live/notes/1.html"), 1u);
    for (const zarntest::RecordedRequest& r : depotServer.Requests()) {
        if (r.path != "/live/notes/1.html")
            continue;
        EXPECT_EQ(r.HasHeader("Authorization"), c.expectAuthorization);
        if (c.expectAuthorization) {
            // Basic authentication is the base64 of "account:token", here the pair set above.
            EXPECT_EQ(r.Header("Authorization"), "Basic " + QByteArray("player@example.org:secret-token").toBase64().toStdString());
        }
        EXPECT_EQ(r.HasHeader("Cookie"), c.expectCookie);
        if (c.expectCookie) {
            // The cookie is sent exactly as given, with no change.
            EXPECT_EQ(r.Header("Cookie"), c.cookie);
        }
    }
    for (const zarntest::RecordedRequest& r : foreignServer.Requests()) {
        EXPECT_FALSE(r.HasHeader("Authorization")) << r.path;
        EXPECT_FALSE(r.HasHeader("Cookie")) << r.path;
    }
}

// Rows: an empty cookie sends no Cookie header; without PatchAuthentication nothing is sent though
// a cookie is set; a cookie holding CR LF is dropped while Authorization still goes. The lambda
// names each instance after its row.
INSTANTIATE_TEST_SUITE_P(Table, NotesHeaders,
    ::testing::Values(HeaderCase{"Authenticated", true, "PATCHCOOKIE=abc123", true, true},
                      HeaderCase{"EmptyCookie", true, "", true, false},
                      HeaderCase{"PlainDepot", false, "PATCHCOOKIE=abc123", false, false},
                      HeaderCase{"CookieWithLineBreak", true, "a\r\nX-Injected: 1", true, false}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// Answers with status 302 and an absolute Location, with no body.
zarntest::Route Redirect(const std::string& location)
{
    zarntest::Route route;
    route.status = 302;
    route.headers = {{"Location", location}};
    return route;
}

struct ForeignCase {
    const char* name;
    bool pageRedirects;   // the notes page itself answers with a redirect to the other server
};

void PrintTo(const ForeignCase& c, std::ostream* os)
{
    *os << c.name;
}

class ForeignServer : public WebViewsTest, public ::testing::WithParamInterface<ForeignCase> {};

// The other server tries every way a page can reach it: the notes page redirected there, and
// pictures, scripts and frames of it, directly or through a redirect on the depot's server.
TEST_P(ForeignServer, NeverSeesTheCredentials)
{
    auth.depot.PatchAuthentication = true;
    auth.account = QStringLiteral("player@example.org");
    auth.token = QStringLiteral("secret-token");
    // All three credentials are set so any leak of either header would show on the other server.
    auth.cookie = QStringLiteral("PATCHCOOKIE=abc123");
    for (const char* path : {"/landing.html", "/frame.html", "/moved-frame.html"})
        foreignServer.SetRoute(path, Html("<p>elsewhere</p>"));
    for (const char* path : {"/pic.png", "/moved-pic.png", "/track.js"})
        foreignServer.SetBody(path, "");
    // These two depot routes bounce straight to the other server, so a frame and a picture reach
    // it only through a redirect that starts on the depot's origin.
    depotServer.SetRoute("/live/moved-frame.html", Redirect(foreignServer.Url("/moved-frame.html")));
    depotServer.SetRoute("/live/moved-pic.png", Redirect(foreignServer.Url("/moved-pic.png")));
    if (GetParam().pageRedirects) {
        depotServer.SetRoute("/live/notes/1.html", Redirect(foreignServer.Url("/landing.html")));
    } else {
        depotServer.SetRoute("/live/notes/1.html",
                             Html("<html><body><img src=\"" + foreignServer.Url("/pic.png") + "\"><script src=\"" +
                                  foreignServer.Url("/track.js") + "\"></script><iframe src=\"" +
                                  foreignServer.Url("/frame.html") + "\"></iframe><img src=\"" +
                                  depotServer.Url("/live/moved-pic.png") + "\"><iframe src=\"" +
                                  depotServer.Url("/live/moved-frame.html") + "\"></iframe></body></html>"));
    }

    // The result is not checked: in the redirect row the page ends on the other server, and only
    // the recorded requests matter.
    LoadAndWait(ui.webView, [&] { webViews->ShowNotes(auth.depot, "notes/1.html"); });
    // The depot's server was asked with the credentials; the load has ended with every part of the page.
    ASSERT_GE(depotServer.CountRequests("/live/notes/1.html"), 1u);
    // The first request the depot received is the notes page itself, since the parts of the page
    // are fetched only after it arrives.
    EXPECT_TRUE(depotServer.Requests()[0].HasHeader("Authorization"));
    if (!GetParam().pageRedirects) {
        // One request for each direct part proves the page really loaded them, so the header
        // checks on the other server cover real traffic.
        EXPECT_EQ(foreignServer.CountRequests("/pic.png"), 1u);
        EXPECT_EQ(foreignServer.CountRequests("/frame.html"), 1u);
        // A frame of the depot's server is a page load and gets them; its pictures do not, since
        // nothing could stop their redirects from taking them along.
        EXPECT_EQ(depotServer.CountRequests("/live/moved-frame.html"), 1u);
        EXPECT_EQ(depotServer.CountRequests("/live/moved-pic.png"), 1u);
        for (const zarntest::RecordedRequest& r : depotServer.Requests()) {
            if (r.path == "/live/moved-frame.html" || r.path == "/live/moved-pic.png") {
                // For each redirecting route, Authorization must be present on the frame and
                // absent on the picture.
                EXPECT_EQ(r.HasHeader("Authorization"), r.path == "/live/moved-frame.html") << r.path;
            }
        }
    }
    // Covers every request the other server saw, including the landing page in the redirect row.
    for (const zarntest::RecordedRequest& r : foreignServer.Requests()) {
        EXPECT_FALSE(r.HasHeader("Authorization")) << r.path;
        EXPECT_FALSE(r.HasHeader("Cookie")) << r.path;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ForeignServer,
    ::testing::Values(ForeignCase{"PageRedirect", true}, ForeignCase{"PicturesScriptsAndFrames", false}),
    [](const ::testing::TestParamInfo<ForeignCase>& info) { return std::string(info.param.name); });

TEST_F(WebViewsTest, RedirectWithinTheDepotsServerKeepsTheCredentials)
{
    auth.depot.PatchAuthentication = true;
    auth.account = QStringLiteral("player@example.org");
    auth.token = QStringLiteral("secret-token");
    depotServer.SetRoute("/live/notes/1.html", Redirect(depotServer.Url("/live/notes/1b.html")));
    depotServer.SetRoute("/live/notes/1b.html", Html("<p>moved</p>"));
    EXPECT_TRUE(LoadAndWait(ui.webView, [&] { webViews->ShowNotes(auth.depot, "notes/1.html"); }));
    // The view ends on the redirect's target.
    EXPECT_EQ(ui.webView->url(), QUrl(Q(depotServer.Url("/live/notes/1b.html"))));
    ASSERT_EQ(depotServer.CountRequests("/live/notes/1b.html"), 1u);
    for (const zarntest::RecordedRequest& r : depotServer.Requests()) {
        // rfind with position 0 is a starts-with test, so the original and the redirected notes
        // request must both carry Authorization.
        if (r.path.rfind("/live/notes/", 0) == 0) {
            EXPECT_TRUE(r.HasHeader("Authorization")) << r.path;
        }
    }
}

// auth.depot keeps PatchAuthentication as constructed, and a redirect to another server is
// followed to its end.
TEST_F(WebViewsTest, PlainDepotFollowsRedirectsElsewhere)
{
    depotServer.SetRoute("/live/notes/1.html", Redirect(foreignServer.Url("/landing.html")));
    foreignServer.SetRoute("/landing.html", Html("<p>elsewhere</p>"));
    EXPECT_TRUE(LoadAndWait(ui.webView, [&] { webViews->ShowNotes(auth.depot, "notes/1.html"); }));
    EXPECT_EQ(foreignServer.CountRequests("/landing.html"), 1u);
}

TEST_F(WebViewsTest, RelativeAndAbsoluteNotesAddressesLoadTheRightPage)
{
    depotServer.SetRoute("/live/notes/2.html", Html("<p>relative</p>"));
    foreignServer.SetRoute("/elsewhere/2.html", Html("<p>absolute</p>"));

    // A relative path is joined to the depot's RemoteUrl.
    EXPECT_TRUE(LoadAndWait(ui.webView, [&] { webViews->ShowNotes(auth.depot, "notes/2.html"); }));
    EXPECT_EQ(ui.webView->url(), QUrl(Q(depotServer.Url("/live/notes/2.html"))));
    EXPECT_EQ(depotServer.CountRequests("/live/notes/2.html"), 1u);

    const std::string absolute = foreignServer.Url("/elsewhere/2.html");
    // An absolute address is loaded as given, ignoring RemoteUrl; absolute outlives the lambda
    // since it is declared in this scope.
    EXPECT_TRUE(LoadAndWait(ui.webView, [&] { webViews->ShowNotes(auth.depot, absolute.c_str()); }));
    EXPECT_EQ(ui.webView->url(), QUrl(Q(absolute)));
    EXPECT_EQ(foreignServer.CountRequests("/elsewhere/2.html"), 1u);
}

TEST_F(WebViewsTest, DepotSwitchShowsTheAnnouncements)
{
    depotServer.SetRoute("/news.html", Html("<p>news</p>"));
    // The announcements view loads AnnouncementUrl as given, with no /live prefix.
    auth.depot.AnnouncementUrl = depotServer.Url("/news.html").c_str();
    EXPECT_TRUE(LoadAndWait(ui.webViewAnnouncements, [&] { webViews->ShowAnnouncements(auth.depot); }));
    EXPECT_EQ(depotServer.CountRequests("/news.html"), 1u);
}

TEST_F(WebViewsTest, FailedAdKeepsTheDefaultPictureLoadedAdHidesIt)
{
    ASSERT_FALSE(ui.adDefault->isHidden());
    // The test expects this load to fail; after a failure the default ad picture stays visible.
    EXPECT_FALSE(LoadAndWait(ui.webViewAds, [&] { ui.webViewAds->load(QUrl(QStringLiteral("http://127.0.0.1:1/ad.html"))); }));
    EXPECT_FALSE(ui.adDefault->isHidden());

    depotServer.SetRoute("/ad.html", Html("<p>ad</p>"));
    EXPECT_TRUE(LoadAndWait(ui.webViewAds, [&] { ui.webViewAds->load(QUrl(Q(depotServer.Url("/ad.html")))); }));
    // A successful ad load hides the default picture and leaves the ad view visible.
    EXPECT_TRUE(ui.adDefault->isHidden());
    EXPECT_FALSE(ui.webViewAds->isHidden());
}

TEST_F(WebViewsTest, SelfSignedHttpsPageIsRefused)
{
    // A TLS server with a self-signed certificate that the engine has no reason to accept.
    zarntest::LoopbackServer tlsServer(zarntest::LoopbackServer::Tls::SelfSigned);
    ASSERT_TRUE(tlsServer.ok());
    tlsServer.SetRoute("/notes.html", Html("<p>untrusted</p>"));
    EXPECT_FALSE(LoadAndWait(ui.webView, [&] { ui.webView->load(QUrl(Q(tlsServer.Url("/notes.html")))); }));
    // No request reaches the server: the connection is dropped during the handshake, before any
    // HTTP request is sent.
    EXPECT_EQ(tlsServer.CountRequests("/notes.html"), 0u);
}

struct ClickCase {
    const char* name;
    const char* target;   // the anchor's target attribute
};

void PrintTo(const ClickCase& c, std::ostream* os)
{
    *os << c.name;
}

// Routes http addresses handed to the desktop into recorder instead of a browser, for the length
// of each test.
class LinkClicks : public WebViewsTest, public ::testing::WithParamInterface<ClickCase> {
protected:
    void SetUp() override
    {
        WebViewsTest::SetUp();
        // QDesktopServices calls the slot by this name with the address, so "open" must match
        // UrlRecorder's slot.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    }
    // The handler is unset before recorder is destroyed, so it never refers to a dead object.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    zarntest::UrlRecorder recorder;
};

TEST_P(LinkClicks, ClickedLinkOpensOnTheDesktopNotInTheView)
{
    const std::string link = foreignServer.Url("/target.html");
    foreignServer.SetRoute("/target.html", Html("<p>target</p>"));
    depotServer.SetRoute("/live/links.html",
                         Html(std::string("<html><body style=\"margin:0\"><a id=\"l\" href=\"") + link + "\" target=\"" +
                              GetParam().target + "\" style=\"display:block;width:300px;height:100px\">open</a>"
                              // Two animation frames: the page has been drawn and takes input.
                              "<script>requestAnimationFrame(() => requestAnimationFrame(() => "
                              "document.title = 'drawn'));</script></body></html>"));
    // The same page is tried in each of the three views.
    for (QWebEngineView* view : {ui.webView, ui.webViewAnnouncements, ui.webViewAds}) {
        SCOPED_TRACE(view->objectName().toStdString());
        // Cleared so each view is judged only by its own click.
        recorder.opened.clear();
        const QUrl page(Q(depotServer.Url("/live/links.html")));
        Reveal(view);
        ASSERT_TRUE(LoadAndWait(view, [&] { view->load(page); }));
        // The focus proxy is the engine's render widget and appears only after rendering; the
        // title becomes "drawn" two animation frames after load.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->focusProxy() != nullptr && view->title() == QLatin1String("drawn"); },
                                    kWaitMs));
        // With body margin 0, the anchor is a 300 by 100 block at the top left, so (20, 20) falls
        // inside it.
        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(20, 20));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.opened.isEmpty(); }, kWaitMs));
        // Exactly one address, the link itself: a _blank target must not open it twice.
        EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl(Q(link))});
        // The view itself stays on the page instead of following the link.
        EXPECT_EQ(view->url(), page);
    }
    // The engine never fetched the target; only the desktop handler received it.
    EXPECT_EQ(foreignServer.CountRequests("/target.html"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, LinkClicks,
    ::testing::Values(ClickCase{"SameWindow", "_self"}, ClickCase{"NewWindow", "_blank"}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

TEST_F(WebViewsTest, CopyShortcutCopiesTheNotesSelection)
{
    // The page selects its text once drawn.
    depotServer.SetRoute("/live/text.html", Html("<html><body><p>patch notes text</p><script>"
                                                 "requestAnimationFrame(() => requestAnimationFrame(() => {"
                                                 "document.execCommand('selectAll'); document.title = 'drawn'; }));"
                                                 "</script></body></html>"));
    Reveal(ui.webView);
    // Cleared so a leftover clipboard text cannot pass the final check.
    QApplication::clipboard()->clear();
    ASSERT_TRUE(LoadAndWait(ui.webView, [&] { webViews->ShowNotes(auth.depot, "text.html"); }));
    // Waits for the page script that selects all text to have run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.webView->title() == QLatin1String("drawn") &&
                                             ui.webView->page()->selectedText().contains(QLatin1String("patch notes text")); },
                                kWaitMs));
    // Editing commands go to the focused frame.
    ui.webView->setFocus();
    // Focus moves to the engine's proxy asynchronously; the copy is sent only once it holds focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.webView->focusProxy() && ui.webView->focusProxy()->hasFocus(); }, kWaitMs));
    // Called directly, in place of pressing the shortcut.
    webViews->slot_webView_copy();
    // The clipboard is filled asynchronously, after the engine answers the copy.
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::clipboard()->text().contains(QLatin1String("patch notes text")); },
                                kWaitMs));
}

// What the pages keep is the player's alone, also in a folder an earlier version made open.
TEST_F(WebViewsTest, TheCacheFolderIsThePlayersAlone)
{
    // Owner-only permissions, though SetUp made the folder 0755.
    EXPECT_EQ(zarntest::ModeOf(CacheDir().toStdString()), 0700u);
    // The storage folder beneath it is held to the same mode.
    EXPECT_EQ(zarntest::ModeOf((CacheDir() + QStringLiteral("/storage")).toStdString()), 0700u);
}

TEST_F(WebViewsTest, CacheFolderFills)
{
    // A 4096-byte body with max-age 3600 gives a response the engine can cache.
    depotServer.SetRoute("/cached.html", Html(std::string(4096, 'x'), {{"Cache-Control", "max-age=3600"}}));
    ASSERT_TRUE(LoadAndWait(ui.webViewAnnouncements,
                            [&] { ui.webViewAnnouncements->load(QUrl(Q(depotServer.Url("/cached.html")))); }));
    // The engine writes its cache entries in the background.
    auto cacheFiles = [this] {
        int files = 0;
        QDirIterator it(CacheDir(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (!it.next().startsWith(CacheDir() + QStringLiteral("/storage/")))
                ++files;
        return files;
    };
    // Cache entries appear in the background, so wait for the first one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cacheFiles() > 0; }, kWaitMs));
}

TEST_F(WebViewsTest, TheAnnouncementViewUsesTheDiskCacheByTheRulesOfHttp)
{
    // The engine gives a request no way to prefer a stale copy: a fresh page comes from the cache,
    // a stale one is asked for again, conditionally.
    struct Case {
        const char* path;
        const char* cacheControl;
        // How many times the depot must see this path after two loads.
        size_t requests;
        // Whether a request carried If-None-Match with the page's ETag.
        bool conditional;
    } cases[] = {{"/fresh.html", "max-age=3600", 1, false}, {"/stale.html", "max-age=0", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        depotServer.SetRoute(c.path, Html("<p>news</p>", {{"Cache-Control", c.cacheControl}, {"ETag", "\"v1\""}}));
        const QUrl url(Q(depotServer.Url(c.path)));
        ASSERT_TRUE(LoadAndWait(ui.webViewAnnouncements, [&] { ui.webViewAnnouncements->load(url); }));
        // Leaving for about:blank makes the next load a new navigation rather than a reload of the
        // current page.
        ASSERT_TRUE(LoadAndWait(ui.webViewAnnouncements, [&] { ui.webViewAnnouncements->load(QUrl(QStringLiteral("about:blank"))); }));
        ASSERT_TRUE(LoadAndWait(ui.webViewAnnouncements, [&] { ui.webViewAnnouncements->load(url); }));
        // Each case uses its own path, so counts from the first case do not leak into the second.
        EXPECT_EQ(depotServer.CountRequests(c.path), c.requests);
        const std::vector<zarntest::RecordedRequest> requests = depotServer.Requests();
        bool conditional = false;
        for (const zarntest::RecordedRequest& r : requests)
            conditional = conditional || (r.path == c.path && r.Header("If-None-Match") == "\"v1\"");
        EXPECT_EQ(conditional, c.conditional);
    }
}

} // namespace
