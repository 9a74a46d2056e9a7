#include "quickmendui/login/authclient.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <tinyxml.h>

#include "core/boundedtext.h"
#include "curlhttpdownloader.h"
#include "secreturl.h"
#include "xml/xmltext.h"

namespace HLX {

const char PATCH_COOKIE_HEADER[] = "X-corvath-patch-cookie";

namespace {

const uint32_t AUTH_TIMEOUT_SECONDS = 10;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\b';
}

// atoi's reading of a number, without its overflow: out-of-range values are clamped.
long long ReadSeconds(const char* text)
{
    return strtoll(text, nullptr, 10);
}

} // namespace

hlx::string UrlEncode(const char* text)
{
    hlx::string encoded;
    size_t length = text ? strlen(text) : 0;
    encoded.reserve(length * 3);
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)text[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            encoded.push_back(char(c));
        } else {
            char escape[3] = {'%', kHex[c >> 4], kHex[c & 15]};
            encoded.append(escape, 3);
        }
    }
    return encoded;
}

void TrimRight(hlx::string& text)
{
    size_t n = text.size();
    while (n > 0 && IsBlank(text[n - 1]))
        --n;
    if (n != text.size())
        text.resize(n);
}

int HttpRequest(const char* username, const char* password, const char* proxy, const char* noProxy,
                const char* url, const char* body, DownloadBuffer& reply, HeaderLines& headers)
{
    CurlHttpDownloader downloader(nullptr);
    downloader.SetUsername(username);
    downloader.SetPassword(password);
    downloader.SetProxy(proxy);
    downloader.SetNoProxy(noProxy);
    downloader.SetTimeout(AUTH_TIMEOUT_SECONDS);
    downloader.SetConnectTimeout(AUTH_TIMEOUT_SECONDS);
    if (body)
        downloader.SetPostData(body);
    if (downloader.DownloadToMemory(url, reply, &headers))
        return AUTH_OK;
    return downloader.GetResponseCode() == 403 ? AUTH_FORBIDDEN : AUTH_TRANSFER_FAILED;
}

bool ParseCookieHeader(const HeaderLines& headers, hlx::fixed_string& cookie, QDateTime& expiration)
{
    const size_t nameLength = strlen(PATCH_COOKIE_HEADER);
    for (const hlx::fixed_string& line : headers) {
        const char* text = line.c_str();
        // HTTP/2 sends header names in lower case.
        if (!text || line.size() <= nameLength || strncasecmp(text, PATCH_COOKIE_HEADER, nameLength) != 0 ||
            text[nameLength] != ':')
            continue;
        const char* start = text + nameLength + 1;
        while (*start == ' ' || *start == '\t')
            ++start;
        hlx::string value;
        for (const char* p = start; *p; ++p) {
            if (*p != '"')
                value.push_back(*p);
        }
        TrimRight(value);
        if (!IsCleanCookie(value.c_str()))
            continue;
        const char* expires = value.c_str() ? strstr(value.c_str(), "expires=") : nullptr;
        if (!expires)
            continue;
        long long seconds = ReadSeconds(expires + strlen("expires="));
        cookie = value;
        expiration = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        return true;
    }
    return false;
}

bool ComputeKeepAliveInterval(const QDateTime& tokenExpiration, const QDateTime& cookieExpiration,
                              const QDateTime& now, int* intervalMs)
{
    QDateTime expiry = cookieExpiration;
    if (tokenExpiration.isValid() && (!cookieExpiration.isValid() || tokenExpiration <= cookieExpiration))
        expiry = tokenExpiration;
    if (!expiry.isValid() || !now.isValid())
        return false;
    long long seconds = (long long)now.secsTo(expiry) - KEEP_ALIVE_LEAD_SECONDS;
    if (seconds < 0)
        seconds = 0;
    const long long limit = INT_MAX / 1000;
    long long ms = seconds > limit ? (long long)INT_MAX : seconds * 1000;
    if (intervalMs)
        *intervalMs = int(ms);
    return true;
}

AuthClient::AuthClient() = default;

void AuthClient::SetUsername(const char* username) { m_username = OrEmpty(username); }
void AuthClient::SetPassword(const char* password) { m_password = OrEmpty(password); }
void AuthClient::SetProxy(const char* proxy) { m_proxy = OrEmpty(proxy); }
void AuthClient::SetNoProxy(const char* noProxy) { m_noProxy = OrEmpty(noProxy); }

void AuthClient::SetAuthUrl(const char* url)
{
    m_authUrl = OrEmpty(url);
    if (!m_authUrl.empty() && m_authUrl[m_authUrl.size() - 1] == '/')
        m_authUrl.resize(m_authUrl.size() - 1);
}

const char* AuthClient::GetToken() const { return OrEmpty(m_token); }
const char* AuthClient::GetCookie() const { return OrEmpty(m_cookie); }

int AuthClient::FindEntitlement(const char* id) const
{
    if (!id)
        return 0;
    for (const Entitlement& entitlement : m_entitlements) {
        if (entitlement.id.c_str() && strcmp(entitlement.id.c_str(), id) == 0)
            return entitlement.n;
    }
    return 0;
}

int AuthClient::Login()
{
    m_entitlements.clear();
    m_token.clear();
    m_cookie.clear();
    m_tokenExpiration = QDateTime();
    m_cookieExpiration = QDateTime();

    // Built whole rather than into a fixed buffer: a cut password would be sent as if it were valid.
    hlx::string body("username=");
    body.append(UrlEncode(m_username.c_str()));
    body.append("&password=");
    body.append(UrlEncode(m_password.c_str()));
    body.append("&channel=1&sendPatchURL");
    hlx::string url(OrEmpty(m_authUrl));
    url.append("/auth");
    // The form holds the password: it is never sent where others could read it on the way.
    if (!MayCarrySecrets(url.c_str())) {
        qWarning("Not logging in at '%s': the password travels only over https, or over http to this computer",
                 url.c_str());
        return AUTH_TRANSFER_FAILED;
    }

    DownloadBuffer reply;
    HeaderLines headers;
    int result = HttpRequest(m_username.c_str(), m_password.c_str(), m_proxy.c_str(), m_noProxy.c_str(),
                             url.c_str(), body.c_str(), reply, headers);
    if (result != AUTH_OK)
        return result;
    reply.push_back('\0');
    const char* text = reply.begin();

    const char* lineEnd = strchr(text, '\n');
    if (!lineEnd)
        return AUTH_BAD_REPLY;

    TiXmlDocument document;
    bool parsed = ParseXmlText(document, lineEnd + 1, TIXML_ENCODING_UNKNOWN);
    const TiXmlElement* root = document.RootElement();
    if (!parsed || !root || root->ValueStr() != "authInfo")
        return AUTH_BAD_REPLY;

    TiXmlHandle rootHandle(const_cast<TiXmlElement*>(root));
    const TiXmlElement* entitlements =
        rootHandle.FirstChildElement("account").FirstChildElement("entitlements").ToElement();
    if (entitlements) {
        for (const TiXmlElement* item = entitlements->FirstChildElement(); item; item = item->NextSiblingElement()) {
            const char* id = item->Attribute("id");
            const char* n = item->Attribute("n");
            const char* ch = item->Attribute("ch");
            if (!id || !n || !ch) {
                m_entitlements.clear();
                return AUTH_BAD_REPLY;
            }
            Entitlement& entitlement = m_entitlements.emplace_back();
            entitlement.id = id;
            entitlement.n = atoi(n);
            entitlement.ch = ch;
        }
    }

    const TiXmlElement* ticket = root->FirstChildElement("ticket");
    const char* expirationText = ticket ? ticket->Attribute("expirationDate") : nullptr;
    QDateTime tokenExpiration;
    if (expirationText)
        tokenExpiration = QDateTime::fromString(QString::fromLatin1(expirationText), Qt::ISODate);
    if (!tokenExpiration.isValid()) {
        m_entitlements.clear();
        return AUTH_BAD_REPLY;
    }

    m_tokenExpiration = tokenExpiration;
    m_token = text;
    ParseCookieHeader(headers, m_cookie, m_cookieExpiration);
    return AUTH_OK;
}

} // namespace HLX
