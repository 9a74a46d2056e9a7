#pragma once
// A lock held by another process for as long as a test needs it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace zarntest {

// Forks a child that runs take (which takes a lock and keeps it open) and then waits until it is
// killed. The child's pid once take has reported true; -1 when it reported false or did not start.
inline pid_t StartLockHolder(const std::function<bool()>& take)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        const char ok = take() ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char ok = 0;
    const bool held = child > 0 && read(ready[0], &ok, 1) == 1 && ok == '1';
    close(ready[0]);
    if (child > 0 && !held) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    return held ? child : -1;
}

// Ends the holder; its lock goes with it.
inline void StopLockHolder(pid_t child)
{
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace zarntest
