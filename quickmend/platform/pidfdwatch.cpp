#include "platform/pidfdwatch.h"

#include <errno.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/procstat.h"

namespace HLX {

ProcessWatch::~ProcessWatch()
{
    Close();
}

int ProcessWatch::Open(pid_t pid)
{
    Close();
    if (pid <= 0)
        return ESRCH;
    long fd = syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0)
        return errno;
    m_fd = static_cast<int>(fd);
    m_pid = pid;
    return 0;
}

void ProcessWatch::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_pid = 0;
}

bool ProcessWatch::HasExited() const
{
    if (m_fd < 0)
        return true;
    // A pidfd becomes readable when its process ends.
    pollfd p = {m_fd, POLLIN, 0};
    int r;
    do {
        r = poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    return r != 0;
}

ProcessWatch::IdleState ProcessWatch::QueryIdle() const
{
    if (HasExited())
        return Failed;
    ProcStat stat;
    const char state = ReadProcStat(m_pid, &stat) ? stat.state : 0;
    // The id may have been reused between the two looks: the state counts only while the pidfd
    // still says our process lives.
    if (state == 0 || HasExited())
        return Failed;
    switch (state) {
    case 'S':
        return Idle;
    case 'Z':
    case 'X':
    case 'x':
        return Failed;
    default:
        return Busy;
    }
}

} // namespace HLX
