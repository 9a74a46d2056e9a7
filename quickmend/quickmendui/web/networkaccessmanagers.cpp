#include "quickmendui/web/networkaccessmanagers.h"

#include "depotconfig.h"
#include "httpdownloader.h"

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
    // The credentials belong to the depot's server: a picture or script from elsewhere must not get them.
    if (!IsSameOrigin(info.requestUrl(), QUrl(QString::fromUtf8(depot.RemoteUrl.c_str()))))
        return;
    info.setHttpHeader(QByteArrayLiteral("Authorization"),
                       BasicAuthorization(m_owner->GetAccountName(), m_owner->GetToken()));
    const QByteArray cookie = m_owner->GetCookie().toLatin1();
    if (!cookie.isEmpty() && IsCleanCookie(cookie.constData()))
        info.setHttpHeader(QByteArrayLiteral("Cookie"), cookie);
}

CachePreferingNetworkAccessManager::CachePreferingNetworkAccessManager(QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
{
}

void CachePreferingNetworkAccessManager::interceptRequest(QWebEngineUrlRequestInfo&)
{
}

} // namespace HLX
