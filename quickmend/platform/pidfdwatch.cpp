#include "platform/pidfdwatch.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace HLX {

namespace {

// The state letter of /proc/<pid>/stat: after the command name, which ends at the last ')'.
char ReadStateLetter(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* file = fopen(path, "re");
    if (!file)
        return 0;
    char line[1024];
    size_t n = fread(line, 1, sizeof line - 1, file);
    fclose(file);
    line[n] = '\0';
    const char* close = strrchr(line, ')');
    return close && close[1] == ' ' ? close[2] : 0;
}

} // namespace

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
    char state = ReadStateLetter(m_pid);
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
