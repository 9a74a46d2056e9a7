#pragma once
// Starting a child program and waiting for it: the one place that sets children up. A child gets
// its argument vector as given (no shell), standard input from /dev/null unless given, SIGPIPE back at its
// default action whatever this process ignores, and standard error shared with this process unless given.
#include <sys/types.h>

namespace HLX {

struct ProcessOptions {
    const char* const* argv = nullptr;  // argv[0] is the program; null-terminated
    bool searchPath = false;            // look argv[0] up in PATH when it holds no '/'
    const char* workingDir = nullptr;   // the child's working folder; null: ours
    bool captureOutput = false;         // standard output to a pipe (*outputFd), else shared
    int inputFd = -1;                   // the child's standard input; -1: /dev/null
    int errorFd = -1;                   // the child's standard error; -1: ours
    bool newSession = false;            // a session of its own: no hang-up from our terminal
    int keepFd = -1;                    // a descriptor the child keeps open under the same number
};

// Starts the child. Returns 0 with *pid set (and *outputFd, the read end of its output, when
// captured), or the errno that stopped the start.
int StartProcess(const ProcessOptions& options, pid_t* pid, int* outputFd);

enum WaitResult {
    WAIT_ENDED = 1,    // the child has ended and is collected
    WAIT_RUNNING = 0,  // still running when the time was up
    WAIT_FAILED = -1   // it cannot be waited for (not our child, already collected)
};

// Waits up to timeoutMs (negative: no limit, 0: only looks) for the child to end, through
// interruptions. With WAIT_ENDED, *exitCode (optional) gets its exit code, -1 when a signal ended it.
WaitResult WaitProcess(pid_t pid, int timeoutMs, int* exitCode);

// Collects the child in the background once it ends, for callers that never wait for it.
void ReapInBackground(pid_t pid);

// Starts a program that lives on its own (the game client): in a session of its own, collected in
// the background when it ends. A failed folder change or exec is the errno returned.
int StartDetachedProcess(const ProcessOptions& options, pid_t* pid);

} // namespace HLX
