#include "quickmendui/web/webviews.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QShortcut>
#include <QtWebEngineCore/QWebEngineCookieStore>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineView>

#include "depotconfig.h"
#include "platform/ownfolders.h"
#include "quickmendui/web/externallinkpage.h"
#include "quickmendui/web/networkaccessmanagers.h"

namespace HLX {

QUrl NotesPageUrl(const char* remoteUrl, const char* notesText)
{
    const QString text = QString::fromUtf8(notesText);
    if (QUrl(text).isRelative())
        return QUrl(QStringLiteral("%1/%2").arg(QString::fromUtf8(remoteUrl), text));
    return QUrl(text);
}

WebViews::WebViews(const WebAuthSource* auth, QObject* parent, const QString& cacheDirectory)
    : QObject(parent)
    , m_profile(new QWebEngineProfile(QStringLiteral("zarnpatch"), this))
    , m_notesInterceptor(new HlxNetworkAccessManager(auth, this))
    , m_cacheInterceptor(new CachePreferingNetworkAccessManager(this))
{
    // What the pages kept is the player's alone, also in folders an earlier version made open.
    const QFileInfo cache(cacheDirectory);
    MakeOwnFolders(cache.absolutePath().toStdString(), (cache.fileName() + QStringLiteral("/storage")).toStdString());
    m_profile->setCachePath(cacheDirectory);
    // The engine's own storage (not the HTTP cache) stays beside it instead of in the user's data folder.
    m_profile->setPersistentStoragePath(cacheDirectory + QStringLiteral("/storage"));
    m_profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // The engine's cookie store would replace the patch cookie the notes interceptor sends.
    m_profile->cookieStore()->setCookieFilter([](const QWebEngineCookieStore::FilterRequest&) { return false; });
}

WebViews::~WebViews()
{
    // Pages must go before the profile they were made with.
    for (const QPointer<ExternalLinkPage>& page : std::as_const(m_pages))
        delete page.data();
}

ExternalLinkPage* WebViews::MakePage(QWebEngineView* view)
{
    auto* page = new ExternalLinkPage(m_profile, view);
    connect(page, &ExternalLinkPage::linkClicked, this, &WebViews::webLinkClicked);
    view->setPage(page);
    m_pages.append(page);
    return page;
}

void WebViews::SetUp(QWebEngineView* notes, QWebEngineView* announcements, QWebEngineView* ads, QWidget* adDefault)
{
    m_notes = notes;
    m_announcements = announcements;
    m_ads = ads;
    m_adDefault = adDefault;

    ExternalLinkPage* notesPage = MakePage(notes);
    notesPage->setUrlRequestInterceptor(m_notesInterceptor);
    HlxNetworkAccessManager* interceptor = m_notesInterceptor;
    notesPage->SetRedirectGuard([interceptor](const QUrl& url) { return interceptor->MayFollowRedirect(url); });
    MakePage(ads)->setUrlRequestInterceptor(m_cacheInterceptor);
    MakePage(announcements)->setUrlRequestInterceptor(m_cacheInterceptor);

    auto* copy = new QShortcut(QKeySequence::Copy, notes, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, &WebViews::slot_webView_copy);
    connect(ads, &QWebEngineView::loadFinished, this, &WebViews::on_webViewAds_loadFinished);
}

void WebViews::ShowAnnouncements(const DepotConfig& depot)
{
    if (m_announcements)
        m_announcements->setUrl(QUrl(QString::fromUtf8(depot.AnnouncementUrl.c_str())));
}

void WebViews::ShowNotes(const DepotConfig& depot, const char* notesText)
{
    if (m_notes)
        m_notes->load(NotesPageUrl(depot.RemoteUrl.c_str(), notesText));
}

void WebViews::slot_webView_copy()
{
    if (m_notes)
        m_notes->triggerPageAction(QWebEnginePage::Copy);
}

void WebViews::on_webViewAds_loadFinished(bool ok)
{
    if (!ok)
        return;
    if (m_ads)
        m_ads->show();
    if (m_adDefault)
        m_adDefault->hide();
}

void WebViews::webLinkClicked(const QUrl& link)
{
    OpenLinkOnDesktop(link);
}

} // namespace HLX
