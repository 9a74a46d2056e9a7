#include "platform/elevate.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "platform/process.h"

namespace HLX {

int StartErrnoToWin32(int err)
{
    return (int)Win32FromErrno(err);
}

int ElevationExitToWin32(int exitCode)
{
    // pkexec's own codes: the prompt was dismissed, or the user is not authorised.
    if (exitCode == 126)
        return ERROR_CANCELLED;
    if (exitCode == 127)
        return ERROR_ACCESS_DISABLED_BY_POLICY;
    return ERROR_SUCCESS;
}

namespace {

const char kPkexec[] = "/usr/bin/pkexec";
std::string g_elevationProgram = kPkexec;

// The argument vector to start: through pkexec when elevated, ended by a null.
std::vector<const char*> CommandLine(const std::vector<std::string>& args, bool elevate)
{
    std::vector<const char*> argv;
    if (elevate)
        argv.push_back(g_elevationProgram.c_str());
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    return argv;
}

// True when the process has ended or is ending (the kernel's PF_EXITING flag, or a zombie), false while
// it runs. It closes its descriptors only after the flag is set.
bool IsEndingOrEnded(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/stat", int(pid));
    FILE* f = fopen(path, "re");
    if (!f)
        return true;
    char text[1024];
    const size_t got = fread(text, 1, sizeof(text) - 1, f);
    fclose(f);
    text[got] = '\0';
    // The name in parentheses may hold anything: the fields follow the last ')'.
    const char* p = strrchr(text, ')');
    char state = 0;
    unsigned long flags = 0;
    if (!p || sscanf(p + 1, " %c %*d %*d %*d %*d %*d %lu", &state, &flags) != 2)
        return true;
    const unsigned long kExiting = 0x4;
    return state == 'Z' || state == 'X' || (flags & kExiting) != 0;
}

// Blocks until nothing holds the write end of the pipe any more.
void ReadToEnd(int fd)
{
    char buffer[64];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got == 0 || (got < 0 && errno != EINTR))
            return;
    }
}

} // namespace

void SetElevationProgram(const char* path)
{
    g_elevationProgram = path && *path ? path : kPkexec;
}

const char* ElevationProgram()
{
    return g_elevationProgram.c_str();
}

int StartIndependentProgram(const std::vector<std::string>& args, bool elevate, const char* workingDir, pid_t* pid)
{
    if (args.empty())
        return ERROR_GEN_FAILURE;
    std::vector<const char*> argv = CommandLine(args, elevate);

    ProcessOptions options;
    options.argv = argv.data();
    options.workingDir = workingDir;
    pid_t child = -1;
    if (!elevate) {
        const int err = StartDetachedProcess(options, &child);
        if (err != 0)
            return StartErrnoToWin32(err);
        if (pid)
            *pid = child;
        return ERROR_SUCCESS;
    }

    // pkexec keeps this pipe's write end open while it asks, and marks every descriptor above the
    // standard ones close-on-exec before it runs the program: the end of the pipe is its verdict.
    int verdict[2] = {-1, -1};
    if (pipe2(verdict, O_CLOEXEC) != 0)
        return StartErrnoToWin32(errno);
    options.keepFd = verdict[1];
    const int err = StartProcess(options, &child, nullptr);
    close(verdict[1]);
    if (err != 0) {
        close(verdict[0]);
        return StartErrnoToWin32(err);
    }
    ReadToEnd(verdict[0]);
    close(verdict[0]);
    if (IsEndingOrEnded(child)) {
        int exitCode = 0;
        if (WaitProcess(child, -1, &exitCode) == WAIT_ENDED && ElevationExitToWin32(exitCode) != ERROR_SUCCESS)
            return ElevationExitToWin32(exitCode);
    } else {
        ReapInBackground(child);
    }
    if (pid)
        *pid = child;
    return ERROR_SUCCESS;
}

ChildProcess::ChildProcess() : m_pid(-1), m_elevated(false), m_exited(false), m_exitCode(0) {}

ChildProcess::~ChildProcess()
{
    // The launcher never waits for its patching process; only its exit status is collected later.
    if (m_pid > 0 && !m_exited)
        ReapInBackground(m_pid);
}

int ReadStandardInput(size_t maxBytes, int timeoutMs, std::string* out)
{
    out->clear();
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    char buffer[4096];
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= timeoutMs)
            return ERROR_GEN_FAILURE;
        struct pollfd p = {0, POLLIN, 0};
        int rc = poll(&p, 1, int(timeoutMs - elapsed));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return ERROR_GEN_FAILURE;
        ssize_t got = read(0, buffer, sizeof(buffer));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return ERROR_GEN_FAILURE;
        if (got == 0)
            return ERROR_SUCCESS;
        if (out->size() + size_t(got) > maxBytes)
            return ERROR_GEN_FAILURE;
        out->append(buffer, size_t(got));
    }
}

int ChildProcess::Start(const std::vector<std::string>& args, bool elevate, const std::string* standardInput)
{
    if (m_pid > 0 || args.empty())
        return ERROR_GEN_FAILURE;
    std::vector<const char*> argv = CommandLine(args, elevate);

    ProcessOptions options;
    options.argv = argv.data();
    // A socket rather than a pipe: writing to a child that has gone fails without SIGPIPE.
    int input[2] = {-1, -1};
    if (standardInput) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
            return StartErrnoToWin32(errno);
        shutdown(input[1], SHUT_WR);
        options.inputFd = input[1];
    }
    pid_t pid = -1;
    int err = StartProcess(options, &pid, nullptr);
    if (standardInput) {
        close(input[1]);
        size_t done = 0;
        while (err == 0 && done < standardInput->size()) {
            ssize_t sent = send(input[0], standardInput->data() + done, standardInput->size() - done, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                break; // the child has gone; it reports that itself
            done += size_t(sent);
        }
        close(input[0]); // the child reads to the end
    }
    if (err != 0)
        return StartErrnoToWin32(err);
    m_pid = pid;
    m_elevated = elevate;
    m_exited = false;
    m_exitCode = 0;
    return ERROR_SUCCESS;
}

bool ChildProcess::HasExited(int* exitCode)
{
    if (m_pid <= 0)
        return false;
    if (!m_exited) {
        int code = -1;
        WaitResult result = WaitProcess(m_pid, 0, &code);
        if (result == WAIT_RUNNING)
            return false;
        m_exited = true;
        m_exitCode = result == WAIT_ENDED ? code : -1;
    }
    if (exitCode)
        *exitCode = m_exitCode;
    return true;
}

} // namespace HLX
