#pragma once
// The three web views of the main window: one profile with the disk cache in the per-user cache
// folder, the request interceptors, transparent pages, the copy shortcut, the ad view's load
// handler, links opened on the desktop, and what the depot and version switches load.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace HLX {

struct DepotConfig;
class ExternalLinkPage;
class WebAuthSource;
class HlxNetworkAccessManager;
class CachePreferingNetworkAccessManager;

// Address of a version's notes page: a relative text (no scheme) is "<RemoteUrl>/<text>", an absolute
// one is taken as it is. Both are UTF-8.
QUrl NotesPageUrl(const char* remoteUrl, const char* notesText);

class WebViews : public QObject {
    Q_OBJECT

public:
    // auth (not owned) gives the credentials and the current depot; it must outlive this object.
    // Make this a child of the window after the form exists, so the views go before the profile.
    WebViews(const WebAuthSource* auth, QObject* parent, const QString& cacheDirectory);
    ~WebViews() override;

    // Gives the views their pages; adDefault is the picture shown until an ad page has loaded.
    void SetUp(QWebEngineView* notes, QWebEngineView* announcements, QWebEngineView* ads, QWidget* adDefault);

    // Depot switch: the announcement view shows the depot's AnnouncementUrl.
    void ShowAnnouncements(const DepotConfig& depot);
    // Version switch: the notes view loads the version's notes page (NotesPageUrl).
    void ShowNotes(const DepotConfig& depot, const char* notesText);

    QWebEngineProfile* Profile() const { return m_profile; }
    HlxNetworkAccessManager* NotesInterceptor() const { return m_notesInterceptor; }
    CachePreferingNetworkAccessManager* CacheInterceptor() const { return m_cacheInterceptor; }

public slots:
    void slot_webView_copy();
    void on_webViewAds_loadFinished(bool ok);
    void webLinkClicked(const QUrl& link);

private:
    ExternalLinkPage* MakePage(QWebEngineView* view);

    QWebEngineProfile* m_profile;
    HlxNetworkAccessManager* m_notesInterceptor;
    CachePreferingNetworkAccessManager* m_cacheInterceptor;
    QPointer<QWebEngineView> m_notes;
    QPointer<QWebEngineView> m_announcements;
    QPointer<QWebEngineView> m_ads;
    QPointer<QWidget> m_adDefault;
    QList<QPointer<ExternalLinkPage>> m_pages;
};

} // namespace HLX
