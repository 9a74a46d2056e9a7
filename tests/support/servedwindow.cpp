#include "support/servedwindow.h"

#include <poll.h>

namespace zarntest {

bool ServedWindow::Start(const char* windowClass, const char* title, int64_t answer)
{
    if (!m_listener.Listen(windowClass, title))
        return false;
    m_stop = false;
    m_thread = std::thread([this, answer] {
        while (!m_stop) {
            // A short poll so Stop is noticed; requests are answered as soon as they come.
            struct pollfd p = {m_listener.Descriptor(), POLLIN, 0};
            if (poll(&p, 1, 20) > 0)
                m_listener.Dispatch([&](const HLX::WindowMessage& m) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_received.push_back(m);
                    return answer;
                });
        }
    });
    return true;
}

void ServedWindow::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_listener.Close();
}

std::vector<HLX::WindowMessage> ServedWindow::Received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

} // namespace zarntest
