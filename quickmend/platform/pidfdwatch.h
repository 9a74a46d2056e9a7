#pragma once
// A handle on a process that is not our child: a pidfd, which keeps naming the same process even
// after its id is reused, and a reading of whether the process waits for input.
#include <sys/types.h>

namespace HLX {

class ProcessWatch {
public:
    // What WaitForInputIdle with no time-out would answer.
    enum IdleState {
        Idle,    // alive and asleep, waiting for an event
        Busy,    // alive and running, in uninterruptible wait, or stopped
        Failed,  // no process to wait on: never opened, gone, or unreadable
    };

    ProcessWatch() = default;
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    // Opens the process (closing any previous one). 0, or the errno of pidfd_open.
    int Open(pid_t pid);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // True once the process has ended (or when nothing is open).
    bool HasExited() const;
    IdleState QueryIdle() const;

private:
    int m_fd = -1;
    pid_t m_pid = 0;
};

} // namespace HLX
