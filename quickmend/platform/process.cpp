/*
 * Starts child processes with posix_spawn, setting up their standard streams, working folder and
 * signal defaults, and waits for or reaps them. StartProcess builds file actions and attributes
 * through SetUp and can capture standard output through a close-on-exec pipe whose read end goes
 * to the caller. WaitProcess waits with a time limit through a pidfd when the kernel offers one
 * and collects the exit status with waitpid. StartDetachedProcess starts the child in a new
 * session, and ReapInBackground collects it on a detached thread so its exit is reaped without the
 * caller waiting.
 */
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace HLX {

namespace {

int SetUp(const ProcessOptions& options, int outputWriteFd, posix_spawn_file_actions_t* actions,
          posix_spawnattr_t* attr)
{
    // Without an input descriptor the child reads from /dev/null instead of sharing this process's
    // standard input.
    int err = options.inputFd >= 0 ? posix_spawn_file_actions_adddup2(actions, options.inputFd, STDIN_FILENO)
                                   : posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (err == 0 && outputWriteFd >= 0)
        err = posix_spawn_file_actions_adddup2(actions, outputWriteFd, STDOUT_FILENO);
    if (err == 0 && options.errorFd >= 0)
        err = posix_spawn_file_actions_adddup2(actions, options.errorFd, STDERR_FILENO);
    // Duplicating a descriptor onto itself clears its close-on-exec flag in the child only.
    if (err == 0 && options.keepFd >= 0)
        err = posix_spawn_file_actions_adddup2(actions, options.keepFd, options.keepFd);
    if (err == 0 && options.workingDir)
        err = posix_spawn_file_actions_addchdir_np(actions, options.workingDir);
    // The child starts with default signal handling, whatever this process ignores.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (err == 0)
        err = posix_spawnattr_setsigdefault(attr, &defaults);
    if (err == 0)
        err = posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGDEF | (options.newSession ? POSIX_SPAWN_SETSID : 0));
    return err;
}

int ExitCodeOf(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int StartProcess(const ProcessOptions& options, pid_t* pid, int* outputFd)
{
    if (!options.argv || !options.argv[0] || !pid || (options.captureOutput && !outputFd))
        return EINVAL;
    int fds[2] = {-1, -1};
    // Both ends are close-on-exec; the dup2 onto standard output gives the child a copy without
    // the flag.
    if (options.captureOutput && pipe2(fds, O_CLOEXEC) != 0)
        return errno;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    int err = posix_spawn_file_actions_init(&actions);
    if (err == 0) {
        err = posix_spawnattr_init(&attr);
        if (err == 0) {
            err = SetUp(options, fds[1], &actions, &attr);
            char* const* argv = const_cast<char* const*>(options.argv);
            if (err == 0)
                err = options.searchPath ? posix_spawnp(pid, argv[0], &actions, &attr, argv, environ)
                                         : posix_spawn(pid, argv[0], &actions, &attr, argv, environ);
            posix_spawnattr_destroy(&attr);
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    // The parent's write end is closed whether or not the spawn worked, so the reader sees end of
    // file once the child exits.
    if (fds[1] >= 0)
        close(fds[1]);
    if (err != 0) {
        if (fds[0] >= 0)
            close(fds[0]);
        return err;
    }
    if (options.captureOutput)
        *outputFd = fds[0];
    return 0;
}

WaitResult WaitProcess(pid_t pid, int timeoutMs, int* exitCode)
{
    if (pid <= 0)
        return WAIT_FAILED;
    // timeoutMs 0 checks without waiting; a negative value blocks in waitpid until the child ends.
    int flags = timeoutMs == 0 ? WNOHANG : 0;
    if (timeoutMs > 0) {
        int fd = (int)syscall(SYS_pidfd_open, pid, 0);
        if (fd >= 0) {
            pollfd pfd{fd, POLLIN, 0};
            int ready;
            do {
                ready = poll(&pfd, 1, timeoutMs);
            } while (ready < 0 && errno == EINTR);
            close(fd);
            // A ready pidfd means the child has ended, so waitpid below returns at once.
            if (ready == 0)
                return WAIT_RUNNING;
            if (ready < 0)
                return WAIT_FAILED;
        } else {
            // Without pidfd (old kernels) only a child that has already ended is collected.
            flags = WNOHANG;
        }
    }
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid, &status, flags);
    } while (done < 0 && errno == EINTR);
    if (done == 0)
        return WAIT_RUNNING;
    // Any other result, such as ECHILD for a pid already reaped, is a failure.
    if (done != pid)
        return WAIT_FAILED;
    if (exitCode)
        *exitCode = ExitCodeOf(status);
    return WAIT_ENDED;
}

void ReapInBackground(pid_t pid)
{
    if (pid <= 0)
        return;
    // A child that has already ended, or cannot be waited for, is dealt with now without starting
    // a thread.
    if (WaitProcess(pid, 0, nullptr) != WAIT_RUNNING)
        return;
    std::thread([pid]() { WaitProcess(pid, -1, nullptr); }).detach();
}

int StartDetachedProcess(const ProcessOptions& options, pid_t* pid)
{
    // The options are copied so the caller's stay unchanged; no output pipe is made because nobody
    // would read it.
    ProcessOptions detached = options;
    detached.newSession = true;
    detached.captureOutput = false;
    int err = StartProcess(detached, pid, nullptr);
    if (err == 0)
        ReapInBackground(*pid);
    return err;
}

} // namespace HLX
