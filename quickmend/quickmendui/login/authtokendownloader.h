#pragma once
// The login task: logs in (mode 0) or renews the login before it expires (mode 1) on its own
// thread, or inside a patch runner's thread, and hands the outcome to its recipient.
#include <QDateTime>

#include "quickmendui/login/authclient.h"
#include "quickmendui/task/patchertask.h"

namespace HLX {

// Receives a login's outcome on the task's thread (the main window turns it into queued signals).
class AuthTokenRecipient {
public:
    virtual ~AuthTokenRecipient() = default;
    // After a login: the values are empty and invalid unless result is AUTH_OK.
    virtual void OnAuthToken(const char* token, QDateTime tokenExpiration, const char* cookie,
                             QDateTime cookieExpiration, int result) = 0;
    // After a renewal: a null token and cookie with invalid dates mean it failed.
    virtual void OnAuthTokenKeptAlive(const char* token, QDateTime tokenExpiration, const char* cookie,
                                      QDateTime cookieExpiration) = 0;
};

class AuthTokenDownloader : public PatcherTask {
    Q_OBJECT

public:
    enum Mode { MODE_LOGIN = 0, MODE_KEEP_ALIVE = 1 };

    AuthTokenDownloader();
    ~AuthTokenDownloader() override;

    AuthClient& GetClient() { return m_client; }
    const AuthClient& GetClient() const { return m_client; }
    void SetRecipient(AuthTokenRecipient* recipient) { m_recipient = recipient; }
    void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }

protected:
    void run() override;

private:
    AuthClient m_client;
    AuthTokenRecipient* m_recipient;
    int m_mode;
};

} // namespace HLX
