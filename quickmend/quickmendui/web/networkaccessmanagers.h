#pragma once
// Request interceptors of the launcher's web views. The notes view sends the player's credentials and
// the patch cookie to the depot's server, and to nowhere else; the announcement and ad views rely on
// the shared disk cache.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>

namespace HLX {

struct DepotConfig;

// What the interceptors read from the main window, per request, on the GUI thread.
class WebAuthSource {
public:
    virtual QString GetToken() const = 0;
    virtual QString GetAccountName() const = 0;
    virtual QString GetCookie() const = 0;
    virtual const DepotConfig& GetCurrentDepot() const = 0;

protected:
    ~WebAuthSource() = default;
};

// True when both are http(s) addresses of the same scheme, host and port (default ports filled in).
bool IsSameOrigin(const QUrl& a, const QUrl& b);

// "Basic " + Base64 of account ":" token.
QByteArray BasicAuthorization(const QString& account, const QString& token);

// True when a request to url may carry the credentials of the depot at remoteUrl: the depot's own
// origin, reached over https (or over http on this computer).
bool MayCarryDepotCredentials(const QUrl& url, const QUrl& remoteUrl);

// The notes view's interceptor: on a depot with patch authentication, loads of the page and its
// frames that may carry the depot's credentials (MayCarryDepotCredentials) carry the Authorization
// header and, when there is one, the cookie. Install it on a page (page interceptors run on the GUI
// thread, where the window's values live).
class HlxNetworkAccessManager : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT

public:
    explicit HlxNetworkAccessManager(const WebAuthSource* owner, QObject* parent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // Whether a page or frame may follow a redirect to url. The headers of the hop before stay on the
    // next one, so on a depot with patch authentication only redirects that may carry its credentials
    // are followed.
    bool MayFollowRedirect(const QUrl& url) const;

private:
    const WebAuthSource* m_owner;
};

// The announcement and ad views' interceptor. The engine has no per-request cache control (it sets
// no load flags from an interceptor and ignores a request's "Cache-Control: max-stale"): these
// views use the profile's disk cache by its HTTP rules only, so the requests pass unchanged.
class CachePreferingNetworkAccessManager : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT

public:
    explicit CachePreferingNetworkAccessManager(QObject* parent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

} // namespace HLX
