#pragma once
// A TCP listener on 127.0.0.1 that speaks no protocol: it counts the connections made to it and
// closes each at once. Tests point URLs of schemes that must never be used at it.
#include <atomic>
#include <string>
#include <thread>

namespace zarntest {

class RawListener {
public:
    RawListener();
    ~RawListener();
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    bool ok() const { return m_port > 0; }
    // scheme + "://127.0.0.1:<port>" + path.
    std::string Url(const std::string& scheme, const std::string& path = "/") const;
    int Connections() const { return m_connections.load(); }

private:
    void Serve();

    int m_fd = -1;
    int m_stop[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

} // namespace zarntest
