#pragma once
// The demo's login server on 127.0.0.1: "<url>/auth" takes the form the launcher posts and answers
// one account with the login reply (a first line, then the authInfo document with a ticket valid for
// a day) and the patch cookie; any other account or password gets 403.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace zarndemo {

extern const char kDemoAccount[];
extern const char kDemoPassword[];

// The body of a good login whose ticket expires at expiresAt (seconds since 1970, UTC).
std::string LoginReply(long long expiresAt);
// The patch cookie header's value for a session that ends at expiresAt.
std::string PatchCookie(const std::string& session, long long expiresAt);

class DemoLoginServer {
public:
    DemoLoginServer(const std::string& account, const std::string& password);
    ~DemoLoginServer();
    DemoLoginServer(const DemoLoginServer&) = delete;
    DemoLoginServer& operator=(const DemoLoginServer&) = delete;

    bool ok() const { return m_port > 0; }
    // "http://127.0.0.1:<port>/": the depot's AuthUrl.
    std::string Url() const;
    // Logins answered so far, good or refused.
    int Logins() const { return m_logins; }

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_logins {0};
};

} // namespace zarndemo
