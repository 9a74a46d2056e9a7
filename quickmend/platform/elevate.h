#pragma once
// Starting a program as a detached child, either as the user ("open") or elevated through pkexec
// ("runas"). Outcomes are the Win32 codes the callers branch on: 1223 the user refused the
// elevation, 1260 elevation blocked by policy, else the start error's meaning.
#include <stddef.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win32error.h"

namespace HLX {

// The program an elevated start goes through: /usr/bin/pkexec, never looked up in PATH. Tests set a
// stand-in (null or empty: back to pkexec); nothing else does.
void SetElevationProgram(const char* path);
const char* ElevationProgram();

// The errno of a failed start as its Win32 meaning.
int StartErrnoToWin32(int err);
// What pkexec's exit code says about the elevation: 126 the user dismissed the prompt (1223),
// 127 not authorised (1260), anything else 0 (the program itself ran).
int ElevationExitToWin32(int exitCode);

// Reads this process's standard input to its end: at most maxBytes, within timeoutMs. 0, or
// ERROR_GEN_FAILURE when it holds more, does not end in time or cannot be read.
int ReadStandardInput(size_t maxBytes, int timeoutMs, std::string* out);

// Starts args[0] (an absolute path) as a program that lives on its own, with args as its argument
// vector, in workingDir (null: ours), and never waits for it: as the user, or through
// ElevationProgram() when elevate. An elevated start returns once pkexec has run the program or
// given up, so a dismissed prompt gives ERROR_CANCELLED and a refused one
// ERROR_ACCESS_DISABLED_BY_POLICY. Returns
// ERROR_SUCCESS (with *pid, when given) or the start failure.
int StartIndependentProgram(const std::vector<std::string>& args, bool elevate, const char* workingDir,
                            pid_t* pid = nullptr);

class ChildProcess {
public:
    ChildProcess();
    // A child still running is not waited for: it is reaped in the background when it ends.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts args[0] (an absolute path) with args as its argument vector, no shell in between;
    // elevate runs it through ElevationProgram(). Standard input reads standardInput's bytes then
    // ends (what must not show on a command line travels there, through pkexec too), or /dev/null
    // without it. An elevated child's standard error is captured (ErrorOutput) and still copied to
    // ours. Returns ERROR_SUCCESS or the start failure.
    int Start(const std::vector<std::string>& args, bool elevate, const std::string* standardInput = nullptr);

    pid_t pid() const { return m_pid; }
    bool IsElevated() const { return m_elevated; }

    // Does not block. True once the child has ended; *exitCode gets its exit code (-1 when killed
    // by a signal).
    bool HasExited(int* exitCode);

    // Does not block. True while an elevated child is still pkexec deciding (asking for the
    // password): it has neither run the program nor ended.
    bool AwaitsElevation();

    // Sends SIGTERM to the child while it has not been collected, so its pid cannot have been taken
    // by another. A player may signal the pkexec it started; the program pkexec then runs as root
    // refuses it. True when sent.
    bool Terminate();

    // The last bytes (at most ERROR_OUTPUT_KEPT) an elevated child and what it ran wrote to standard
    // error: pkexec's reason for giving up, or the program's own lines. They are read as they come,
    // so the child never blocks on a full pipe. Waits up to waitMs for every writer to close it.
    std::string ErrorOutput(int waitMs);

    static constexpr size_t ERROR_OUTPUT_KEPT = 4096;

private:
    struct ErrorCapture;
    static void ReadErrorOutput(int fd, std::shared_ptr<ErrorCapture> capture);

    pid_t m_pid;
    bool m_elevated;
    bool m_exited;
    int m_exitCode;
    int m_verdictFd; // open until pkexec has run the program or ended: then the pipe ends
    std::shared_ptr<ErrorCapture> m_errorCapture;
};

} // namespace HLX
