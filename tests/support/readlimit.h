#pragma once
// A test's reads from a socket never wait without a limit: past it the read fails (EAGAIN), and the
// test with it, instead of hanging until CTest's time-out.
#include <sys/socket.h>
#include <sys/time.h>

namespace zarntest {

inline bool LimitReadWait(int fd, int limitMs)
{
    struct timeval limit = {limitMs / 1000, (limitMs % 1000) * 1000};
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit)) == 0;
}

} // namespace zarntest
