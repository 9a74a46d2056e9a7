#include "quickmendui/web/networkaccessmanagers.h"

#include "depotconfig.h"
#include "httpdownloader.h"
#include "secreturl.h"

namespace HLX {

namespace {

int EffectivePort(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https"))
        return url.port(443);
    return url.port(80);
}

bool IsWebScheme(const QUrl& url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

bool IsSameOrigin(const QUrl& a, const QUrl& b)
{
    if (!a.isValid() || !b.isValid() || !IsWebScheme(a) || !IsWebScheme(b) || a.host().isEmpty())
        return false;
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           EffectivePort(a) == EffectivePort(b);
}

QByteArray BasicAuthorization(const QString& account, const QString& token)
{
    return QByteArrayLiteral("Basic ") + (account.toLatin1() + ':' + token.toLatin1()).toBase64();
}

bool MayCarryDepotCredentials(const QUrl& url, const QUrl& remoteUrl)
{
    return IsSameOrigin(url, remoteUrl) && MayCarrySecrets(url.toEncoded().constData());
}

HlxNetworkAccessManager::HlxNetworkAccessManager(const WebAuthSource* owner, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
    , m_owner(owner)
{
}

void HlxNetworkAccessManager::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    const DepotConfig& depot = m_owner->GetCurrentDepot();
    if (!depot.PatchAuthentication)
        return;
    // Only page and frame loads carry them: their redirects are checked before they are followed
    // (MayFollowRedirect), while a picture or script follows its redirect with the headers it had.
    const QWebEngineUrlRequestInfo::ResourceType type = info.resourceType();
    if (type != QWebEngineUrlRequestInfo::ResourceTypeMainFrame && type != QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
        return;
    // The credentials belong to the depot's server: a page or frame from elsewhere must not get them.
    const QUrl url = info.requestUrl();
    const QUrl remoteUrl(QString::fromUtf8(depot.RemoteUrl.c_str()));
    if (!IsSameOrigin(url, remoteUrl))
        return;
    if (!MayCarryDepotCredentials(url, remoteUrl)) {
        qWarning("Sending '%s' without the login and cookie: they travel only over https, or over http to this "
                 "computer", url.toEncoded().constData());
        return;
    }
    info.setHttpHeader(QByteArrayLiteral("Authorization"),
                       BasicAuthorization(m_owner->GetAccountName(), m_owner->GetToken()));
    const QByteArray cookie = m_owner->GetCookie().toLatin1();
    if (!cookie.isEmpty() && IsCleanCookie(cookie.constData()))
        info.setHttpHeader(QByteArrayLiteral("Cookie"), cookie);
}

bool HlxNetworkAccessManager::MayFollowRedirect(const QUrl& url) const
{
    const DepotConfig& depot = m_owner->GetCurrentDepot();
    if (!depot.PatchAuthentication || MayCarryDepotCredentials(url, QUrl(QString::fromUtf8(depot.RemoteUrl.c_str()))))
        return true;
    qWarning("Not following the redirect to '%s': it would take the login and cookie to another server",
             url.toEncoded().constData());
    return false;
}

CachePreferingNetworkAccessManager::CachePreferingNetworkAccessManager(QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

void CachePreferingNetworkAccessManager::interceptRequest(QWebEngineUrlRequestInfo&)
{
}

} // namespace HLX
