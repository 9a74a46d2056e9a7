#include "quickmendui/login/authtokendownloader.h"

namespace HLX {

AuthTokenDownloader::AuthTokenDownloader() : m_recipient(nullptr), m_mode(MODE_LOGIN) {}

AuthTokenDownloader::~AuthTokenDownloader() = default;

void AuthTokenDownloader::run()
{
    if (m_mode == MODE_LOGIN) {
        int result = m_client.Login();
        if (m_recipient)
            m_recipient->OnAuthToken(m_client.GetToken(), m_client.GetTokenExpiration(), m_client.GetCookie(),
                                     m_client.GetCookieExpiration(), result);
    } else if (m_mode == MODE_KEEP_ALIVE) {
        int result = m_client.Login();
        if (!m_recipient)
            return;
        if (result == AUTH_OK)
            m_recipient->OnAuthTokenKeptAlive(m_client.GetToken(), m_client.GetTokenExpiration(),
                                              m_client.GetCookie(), m_client.GetCookieExpiration());
        else
            m_recipient->OnAuthTokenKeptAlive(nullptr, QDateTime(), nullptr, QDateTime());
    }
}

} // namespace HLX
