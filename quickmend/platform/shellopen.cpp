#include "platform/shellopen.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace HLX {

namespace {

int SpawnErrorToWin32(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return kOpenFileNotFound;
    case EACCES:
    case EPERM:
        return kOpenAccessDenied;
    case ENOMEM:
    case EAGAIN:
        return kOpenOutOfMemory;
    default:
        return kOpenFailed;
    }
}

// xdg-open's exit codes: 1 bad arguments, 2 the file does not exist, 3 a required tool is missing,
// 4 the action failed.
int ExitStatusToWin32(int status)
{
    if (!WIFEXITED(status))
        return kOpenFailed;
    switch (WEXITSTATUS(status)) {
    case 0:
        return kOpenOk;
    case 2:
        return kOpenFileNotFound;
    case 3:
        return kOpenNoAssociation;
    default:
        return kOpenFailed;
    }
}

// Waits up to waitMs for the child; true with its status when it ended.
bool WaitForChild(pid_t pid, int waitMs, int& status)
{
    int fd = (int)syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        pollfd pfd{fd, POLLIN, 0};
        int ready;
        do {
            ready = poll(&pfd, 1, waitMs);
        } while (ready < 0 && errno == EINTR);
        close(fd);
        if (ready <= 0)
            return false;
    }
    // Without pidfd (old kernels) only a child that has already ended is collected.
    pid_t done;
    do {
        done = waitpid(pid, &status, fd >= 0 ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    return done == pid;
}

} // namespace

int ShellOpen(const std::string& path, int waitMs)
{
    if (path.empty())
        return kOpenFileNotFound;
    // A name that starts with '-' would read as an option.
    std::string arg = path[0] == '-' ? "./" + path : path;
    char program[] = "xdg-open";
    char* argv[] = {program, arg.data(), nullptr};
    pid_t pid = 0;
    int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (error != 0)
        return SpawnErrorToWin32(error);
    int status = 0;
    if (!WaitForChild(pid, waitMs, status))
        return kOpenOk;
    return ExitStatusToWin32(status);
}

} // namespace HLX
