#include "demo/demologin.h"

#include <httplib.h>

#include <time.h>

#include <chrono>

namespace zarndemo {

const char kDemoAccount[] = "player@zarn.example";
const char kDemoPassword[] = "demo";

namespace {

constexpr long long kDay = 24 * 60 * 60;

std::string IsoTime(long long seconds)
{
    time_t t = time_t(seconds);
    struct tm utc;
    gmtime_r(&t, &utc);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

long long Now()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::string LoginReply(long long expiresAt)
{
    return "OK\n<authInfo><account><entitlements><entitlement id=\"zarn\" n=\"1\" ch=\"1\"/></entitlements></account>"
           "<ticket expirationDate=\"" + IsoTime(expiresAt) + "\"/></authInfo>";
}

std::string PatchCookie(const std::string& session, long long expiresAt)
{
    return "session=" + session + "; expires=" + std::to_string(expiresAt);
}

DemoLoginServer::DemoLoginServer(const std::string& account, const std::string& password)
    : m_server(std::make_unique<httplib::Server>())
{
    m_server->Post("/auth", [this, account, password](const httplib::Request& req, httplib::Response& res) {
        ++m_logins;
        // The launcher posts a urlencoded form; the same pair also arrives as basic credentials.
        if (req.get_param_value("username") != account || req.get_param_value("password") != password) {
            res.status = 403;
            res.set_content("Forbidden\n", "text/plain");
            return;
        }
        const long long expiresAt = Now() + kDay;
        res.set_header("X-corvath-patch-cookie", PatchCookie(std::to_string(m_logins.load()), expiresAt));
        res.set_content(LoginReply(expiresAt), "text/xml");
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port > 0)
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

DemoLoginServer::~DemoLoginServer()
{
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

std::string DemoLoginServer::Url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

} // namespace zarndemo
