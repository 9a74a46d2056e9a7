#pragma once
// Holds a server's answer until the test lets it go.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace renewertest {

class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // True once open; false when still closed after timeoutMs.
    bool Wait(int timeoutMs)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace renewertest
