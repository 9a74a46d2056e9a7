#pragma once
// The login client: one form POST to the depot's authentication server, whose reply (a first line,
// then an authInfo XML document) becomes the login token, and whose patch-cookie header becomes the
// cookie the patch server wants.
#include <stdint.h>

#include <QDateTime>

#include "core/hlxstring.h"
#include "core/vector.h"
#include "httpdownloader.h"

namespace HLX {

// Login results.
enum AuthResult {
    AUTH_OK = 1,
    AUTH_TRANSFER_FAILED = 2,   // no reply, or a status other than 403 outside 200..299
    AUTH_FORBIDDEN = 3,         // HTTP 403
    AUTH_BAD_REPLY = 4          // the reply is not a login reply
};

// Name of the response header that carries the patch cookie (matched without regard to case).
extern const char PATCH_COOKIE_HEADER[];
// Seconds before the expiry at which the login is renewed.
const int KEEP_ALIVE_LEAD_SECONDS = 900;

struct Entitlement {
    hlx::string ch;
    hlx::string id;
    int32_t n = 0;
};

class AuthClient {
public:
    AuthClient();

    void SetUsername(const char* username);
    void SetPassword(const char* password);
    void SetProxy(const char* proxy);
    void SetNoProxy(const char* noProxy);
    // The depot's AuthUrl; one trailing '/' is dropped, the request goes to <url>/auth.
    void SetAuthUrl(const char* url);

    // One login; an AuthResult. Token, cookie, expirations and entitlements are cleared first
    // and stay empty unless the result is AUTH_OK.
    int Login();

    // Never null; empty when there is none.
    const char* GetToken() const;
    const char* GetCookie() const;
    QDateTime GetTokenExpiration() const { return m_tokenExpiration; }
    QDateTime GetCookieExpiration() const { return m_cookieExpiration; }
    // The "n" of the entitlement with that id; 0 when absent.
    int FindEntitlement(const char* id) const;
    const hlx::vector<Entitlement>& GetEntitlements() const { return m_entitlements; }

private:
    hlx::vector<Entitlement> m_entitlements;
    hlx::fixed_string m_username;
    hlx::fixed_string m_password;
    hlx::fixed_string m_proxy;
    hlx::fixed_string m_noProxy;
    hlx::fixed_string m_authUrl;
    hlx::fixed_string m_token;
    hlx::fixed_string m_cookie;
    QDateTime m_tokenExpiration;
    QDateTime m_cookieExpiration;
};

// Every byte but A-Z, a-z and 0-9 becomes "%XX" (upper-case hex).
hlx::string UrlEncode(const char* text);
// Drops trailing blanks: ' ', '\t', '\r', '\n' and '\b'.
void TrimRight(hlx::string& text);

// One request (a POST when body is given) with user name and password, proxy settings and 10 s
// time-outs; the body and the header lines go to reply and headers. An AuthResult (1, 2 or 3).
int HttpRequest(const char* username, const char* password, const char* proxy, const char* noProxy,
                const char* url, const char* body, DownloadBuffer& reply, HeaderLines& headers);

// Finds the patch cookie among the header lines: the first cookie header whose value (quotes
// removed, trailing blanks dropped) holds "expires="; the number after it is the expiry in seconds
// since 1970 UTC. False when no such line exists (cookie and expiry are then left alone).
bool ParseCookieHeader(const HeaderLines& headers, hlx::fixed_string& cookie, QDateTime& expiration);

// When the login is to be renewed: the token's expiry when it is valid and not later than the
// cookie's (or the cookie has none), else the cookie's; KEEP_ALIVE_LEAD_SECONDS before it, never
// in the past, at most INT32_MAX ms away. False when neither expiry is valid.
bool ComputeKeepAliveInterval(const QDateTime& tokenExpiration, const QDateTime& cookieExpiration,
                              const QDateTime& now, int* intervalMs);

} // namespace HLX
