#pragma once
// A small HTTP (or HTTPS) server on 127.0.0.1 with a port chosen by the system, for tests that need a
// real server: a table of routes says what each path answers, and every request is recorded.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace zarntest {

// A barrier that answers stop at, for a test that must act while a client is held inside a
// transfer: the test learns when answers have arrived there, and lets them on when it is done.
class RouteGate {
public:
    // Test side: waits until count answers wait at the gate (true), or until CallOff (false): the
    // client the test waits for has ended without coming this far.
    bool WaitForArrivals(int count);
    // Lets the answers at the gate, and every later one, go on.
    void Open();
    void CallOff();

    // Server side: counts the arrival and holds it until the gate opens (true) or the server stops (false).
    bool Pass();
    void Shutdown();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    bool m_open = false;
    bool m_calledOff = false;
    bool m_shutdown = false;
};

// What one path answers (any method).
struct Route {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int delayMs = 0;              // wait before answering (counted as in flight)
    long dropAfter = -1;          // close the connection after this many body bytes (-1: never)
    long stallAfter = -1;         // send this many body bytes, then hold until ReleaseStalls() or stop
    bool chunked = false;         // no Content-Length: the client cannot know the size
    size_t chunkSize = 0;         // send the body in pieces of this size (0: at once)
    int chunkDelayMs = 0;         // pause between pieces
    std::shared_ptr<RouteGate> gate = nullptr; // with stallAfter: hold at this gate, not until ReleaseStalls()
};

struct RecordedRequest {
    std::string method;
    std::string target;           // the request target exactly as sent (still escaped)
    std::string path;             // decoded, without the query
    std::string query;            // raw text after '?', if any
    std::multimap<std::string, std::string> headers;
    std::string body;

    // First value of a header, compared without regard to case; empty when missing.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

class LoopbackServer {
public:
    enum class Tls { None, SelfSigned };

    // Starts listening at once; ok() tells whether it did. With Tls::SelfSigned a key and certificate
    // for 127.0.0.1 and localhost (or certificateHost) are made into a private folder first.
    explicit LoopbackServer(Tls tls = Tls::None, const std::string& certificateHost = "");
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool ok() const { return m_port > 0; }
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path (or https).
    std::string Url(const std::string& path = "") const;
    // PEM file of the self-signed certificate; empty without TLS.
    const std::string& CertificatePath() const { return m_certPath; }

    void SetRoute(const std::string& path, const Route& route);
    // Shorthand: 200 with this body.
    void SetBody(const std::string& path, const std::string& body);

    std::vector<RecordedRequest> Requests() const;
    size_t CountRequests(const std::string& path) const;
    int InFlight() const;
    int MaxInFlight() const;
    // Lets held (stalled) answers go on with the rest of their body.
    void ReleaseStalls();

private:
    struct Shared;
    void Handle(const void* request, void* response);

    std::unique_ptr<httplib::Server> m_server;
    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
    std::atomic<bool> m_listenEnded{false};
    int m_port = 0;
    bool m_tls = false;
    std::string m_certDir;
    std::string m_certPath;
};

} // namespace zarntest
