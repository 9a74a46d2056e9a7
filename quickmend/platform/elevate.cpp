#include "platform/elevate.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/process.h"
#include "platform/procstat.h"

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
    ProcStat stat;
    if (!ReadProcStat(pid, &stat))
        return true;
    const unsigned long kExiting = 0x4;
    return stat.state == 'Z' || stat.state == 'X' || (stat.flags & kExiting) != 0;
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

// What the reader of an elevated child's standard error shares with the object; it outlives the
// object while a writer still holds the pipe.
struct ChildProcess::ErrorCapture {
    std::mutex lock;
    std::condition_variable changed;
    std::string text; // the last ERROR_OUTPUT_KEPT bytes
    bool ended = false;
};

ChildProcess::ChildProcess() : m_pid(-1), m_elevated(false), m_exited(false), m_exitCode(0), m_verdictFd(-1)
{
}

ChildProcess::~ChildProcess()
{
    // The launcher never waits for its patching process; only its exit status is collected later.
    if (m_pid > 0 && !m_exited)
        ReapInBackground(m_pid);
    if (m_verdictFd >= 0)
        close(m_verdictFd);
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
    // pkexec's reason for giving up goes to its standard error; the verdict pipe ends once it has
    // run the program or ended (see StartIndependentProgram).
    int errors[2] = {-1, -1};
    int verdict[2] = {-1, -1};
    if (elevate) {
        if (pipe2(errors, O_CLOEXEC) != 0)
            return StartErrnoToWin32(errno);
        if (pipe2(verdict, O_CLOEXEC | O_NONBLOCK) != 0) {
            const int err = errno;
            close(errors[0]);
            close(errors[1]);
            return StartErrnoToWin32(err);
        }
        options.errorFd = errors[1];
        options.keepFd = verdict[1];
    }
    // A socket rather than a pipe: writing to a child that has gone fails without SIGPIPE.
    int input[2] = {-1, -1};
    if (standardInput) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
            const int err = errno;
            for (int fd : {errors[0], errors[1], verdict[0], verdict[1]})
                if (fd >= 0)
                    close(fd);
            return StartErrnoToWin32(err);
        }
        shutdown(input[1], SHUT_WR);
        options.inputFd = input[1];
    }
    pid_t pid = -1;
    int err = StartProcess(options, &pid, nullptr);
    if (elevate) {
        close(errors[1]);
        close(verdict[1]);
        if (err != 0) {
            close(errors[0]);
            close(verdict[0]);
        } else {
            m_verdictFd = verdict[0];
            m_errorCapture = std::make_shared<ErrorCapture>();
            std::thread(ReadErrorOutput, errors[0], m_errorCapture).detach();
        }
    }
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

void ChildProcess::ReadErrorOutput(int fd, std::shared_ptr<ErrorCapture> capture)
{
    // Our own standard error may be a pipe nobody reads: a failed copy must not end this process.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    char buffer[1024];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // It showed on our standard error before it was captured: it still does.
        if (write(STDERR_FILENO, buffer, size_t(got)) < 0) {
            // Nothing to do about it.
        }
        std::lock_guard<std::mutex> lock(capture->lock);
        capture->text.append(buffer, size_t(got));
        if (capture->text.size() > ERROR_OUTPUT_KEPT)
            capture->text.erase(0, capture->text.size() - ERROR_OUTPUT_KEPT);
    }
    close(fd);
    std::lock_guard<std::mutex> lock(capture->lock);
    capture->ended = true;
    capture->changed.notify_all();
}

std::string ChildProcess::ErrorOutput(int waitMs)
{
    if (!m_errorCapture)
        return std::string();
    std::unique_lock<std::mutex> lock(m_errorCapture->lock);
    m_errorCapture->changed.wait_for(lock, std::chrono::milliseconds(waitMs > 0 ? waitMs : 0),
                                     [this]() { return m_errorCapture->ended; });
    return m_errorCapture->text;
}

bool ChildProcess::AwaitsElevation()
{
    if (m_verdictFd < 0)
        return false;
    char byte;
    ssize_t got;
    do {
        got = read(m_verdictFd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    if (got < 0 && errno == EAGAIN)
        return true;
    // The pipe has ended (nothing writes to it): pkexec has run the program or ended.
    close(m_verdictFd);
    m_verdictFd = -1;
    return false;
}

bool ChildProcess::Terminate()
{
    if (m_pid <= 0 || m_exited)
        return false;
    return kill(m_pid, SIGTERM) == 0;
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
