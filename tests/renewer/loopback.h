#pragma once
// A web server on 127.0.0.1 with a port the system picks, running on its own thread for one test.
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace renewertest {

class Loopback {
public:
    // Plain HTTP.
    Loopback();
    // HTTPS with a self-signed certificate for 127.0.0.1, made in folder.
    explicit Loopback(const std::string& certificateFolder);
    ~Loopback();
    Loopback(const Loopback&) = delete;
    Loopback& operator=(const Loopback&) = delete;

    // Add routes before Start().
    httplib::Server& server() { return *m_server; }
    // Listens; fails the current test when it cannot.
    void Start();
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path ("https" with a certificate).
    std::string Url(const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;
    bool m_tls = false;
};

// count bytes that differ from each other along the way, so a shifted or cut copy shows.
std::string PatternBytes(size_t count);

} // namespace renewertest
