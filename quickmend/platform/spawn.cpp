#include "platform/spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace HLX {

SpawnedProcess::SpawnedProcess() : m_pid(-1), m_output(nullptr) {}

SpawnedProcess::~SpawnedProcess()
{
    if (m_pid > 0 || m_output) {
        int status;
        Wait(&status);
    }
}

int SpawnedProcess::Start(const char* const* argv, bool captureOutput)
{
    if (m_pid > 0 || !argv || !argv[0])
        return EINVAL;

    int fds[2] = {-1, -1};
    if (captureOutput && pipe2(fds, O_CLOEXEC) != 0)
        return errno;

    posix_spawn_file_actions_t actions;
    int err = posix_spawn_file_actions_init(&actions);
    if (err != 0) {
        if (captureOutput) {
            close(fds[0]);
            close(fds[1]);
        }
        return err;
    }
    err = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (err == 0 && captureOutput)
        err = posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);

    // The child starts with default signal handling, whatever this process ignores.
    posix_spawnattr_t attr;
    bool haveAttr = false;
    if (err == 0) {
        err = posix_spawnattr_init(&attr);
        haveAttr = (err == 0);
    }
    if (err == 0) {
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        err = posix_spawnattr_setsigdefault(&attr, &defaults);
    }
    if (err == 0)
        err = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    if (err == 0)
        err = posix_spawnp(&pid, argv[0], &actions, haveAttr ? &attr : nullptr,
                           const_cast<char* const*>(argv), environ);

    if (haveAttr)
        posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);

    if (captureOutput)
        close(fds[1]);
    if (err != 0) {
        if (captureOutput)
            close(fds[0]);
        return err;
    }

    m_pid = pid;
    if (captureOutput) {
        m_output = fdopen(fds[0], "r");
        if (!m_output) {
            int openErr = errno;
            close(fds[0]);
            int status;
            Wait(&status);
            return openErr;
        }
    }
    return 0;
}

bool SpawnedProcess::Wait(int* exitStatus)
{
    *exitStatus = -1;
    if (m_output) {
        fclose(m_output);
        m_output = nullptr;
    }
    if (m_pid <= 0)
        return false;

    int status = 0;
    pid_t r;
    do {
        r = waitpid(m_pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    m_pid = -1;
    if (r < 0 || !WIFEXITED(status))
        return false;
    *exitStatus = WEXITSTATUS(status);
    return true;
}

bool RunProgram(const char* const* argv, int* exitStatus, int* startError)
{
    int status = -1;
    SpawnedProcess process;
    int err = process.Start(argv, false);
    if (startError)
        *startError = err;
    bool exited = (err == 0) && process.Wait(&status);
    if (exitStatus)
        *exitStatus = exited ? status : -1;
    return exited && status == 0;
}

} // namespace HLX
