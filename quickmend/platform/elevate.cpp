#include "platform/elevate.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace HLX {

int StartErrnoToWin32(int err)
{
    switch (err) {
    case 0:
        return START_ERROR_NONE;
    case ENOENT:
    case ENOTDIR:
        return START_ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return START_ERROR_ACCESS_DENIED;
    case ENOMEM:
    case EAGAIN:
        return START_ERROR_NOT_ENOUGH_MEMORY;
    case ENOEXEC:
        return START_ERROR_BAD_EXE_FORMAT;
    default:
        return START_ERROR_GEN_FAILURE;
    }
}

int ElevationExitToWin32(int exitCode)
{
    if (exitCode == 126)
        return START_ERROR_CANCELLED;
    if (exitCode == 127)
        return START_ERROR_BLOCKED_BY_POLICY;
    return START_ERROR_NONE;
}

ChildProcess::ChildProcess() : m_pid(-1), m_elevated(false), m_exited(false), m_exitCode(0) {}

ChildProcess::~ChildProcess()
{
    if (m_pid <= 0 || m_exited)
        return;
    int status;
    if (waitpid(m_pid, &status, WNOHANG) != 0)
        return;
    // The launcher never waits for its patching process; only its exit status is collected later.
    pid_t pid = m_pid;
    std::thread([pid]() {
        int ignored;
        while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

int ChildProcess::Start(const std::vector<std::string>& args, bool elevate)
{
    if (m_pid > 0 || args.empty())
        return START_ERROR_GEN_FAILURE;
    std::vector<char*> argv;
    if (elevate)
        argv.push_back(const_cast<char*>("pkexec"));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return START_ERROR_NOT_ENOUGH_MEMORY;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    int err = elevate ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ)
                      : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return StartErrnoToWin32(err);
    m_pid = pid;
    m_elevated = elevate;
    m_exited = false;
    m_exitCode = 0;
    return START_ERROR_NONE;
}

bool ChildProcess::HasExited(int* exitCode)
{
    if (m_pid <= 0)
        return false;
    if (!m_exited) {
        int status = 0;
        pid_t done;
        do {
            done = waitpid(m_pid, &status, WNOHANG);
        } while (done < 0 && errno == EINTR);
        if (done == 0)
            return false;
        m_exited = true;
        m_exitCode = (done > 0 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    }
    if (exitCode)
        *exitCode = m_exitCode;
    return true;
}

} // namespace HLX
