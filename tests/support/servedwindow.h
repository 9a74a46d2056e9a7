#pragma once
// A window stand-in for tests: listens under a class and title and answers every message on a thread
// of its own with a fixed result, recording what it received.
#include <stdint.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/windowmessages.h"

namespace zarntest {

class ServedWindow {
public:
    ServedWindow() = default;
    ~ServedWindow() { Stop(); }
    ServedWindow(const ServedWindow&) = delete;
    ServedWindow& operator=(const ServedWindow&) = delete;

    // Listens and starts answering; false when Listen failed.
    bool Start(const char* windowClass, const char* title, int64_t answer = 1);
    // Stops answering and closes the window.
    void Stop();
    std::vector<HLX::WindowMessage> Received() const;

private:
    HLX::WindowMessageListener m_listener;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<HLX::WindowMessage> m_received;
};

} // namespace zarntest
