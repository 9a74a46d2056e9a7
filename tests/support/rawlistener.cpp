#include "support/rawlistener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zarntest {

RawListener::RawListener()
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (m_fd < 0 || bind(m_fd, (struct sockaddr*)&address, sizeof(address)) != 0 || listen(m_fd, 16) != 0 ||
        getsockname(m_fd, (struct sockaddr*)&address, &size) != 0 || pipe2(m_stop, O_CLOEXEC) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

RawListener::~RawListener()
{
    if (m_thread.joinable()) {
        char c = 0;
        (void)!write(m_stop[1], &c, 1);
        m_thread.join();
    }
    for (int fd : {m_fd, m_stop[0], m_stop[1]})
        if (fd >= 0)
            close(fd);
}

std::string RawListener::Url(const std::string& scheme, const std::string& path) const
{
    return scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
}

void RawListener::Serve()
{
    for (;;) {
        struct pollfd wait[2] = {{m_fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (poll(wait, 2, -1) < 0)
            continue;
        if (wait[1].revents)
            return;
        const int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            ++m_connections;
            close(fd);
        }
    }
}

} // namespace zarntest
