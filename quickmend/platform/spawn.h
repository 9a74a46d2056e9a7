#pragma once
// Starting a helper program with an argument vector and reading its standard output.
// Nothing passes through a shell: each argument reaches the program exactly as given.
#include <stdio.h>
#include <sys/types.h>

#include "base/filehandle.h"

namespace HLX {

class SpawnedProcess {
public:
    SpawnedProcess();
    // Waits for a program that is still running (closing its output first).
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    // Starts argv[0] (looked up in PATH when it holds no '/') with the null-terminated argv.
    // Standard input reads /dev/null; standard error is shared with this process; standard
    // output is readable through Output() when captureOutput is set, else shared too.
    // Returns 0, or the errno that stopped the start.
    int Start(const char* const* argv, bool captureOutput);

    // The program's standard output (text), or null when not captured or not started.
    FILE* Output() { return m_output.Get(); }

    // Closes the output and waits for the program. True when it ran to a normal exit;
    // *exitStatus gets its exit code (or -1 when it was killed by a signal).
    bool Wait(int* exitStatus);

    bool IsRunning() const { return m_pid > 0; }

private:
    pid_t m_pid;
    FileHandle m_output;
};

// Starts a program (output shared with this process) and waits for it.
// True when it ran and exited with status 0; *exitStatus (optional) receives the status,
// -1 when it could not start or did not exit normally. *startError (optional) gets the errno
// of a failed start, else 0.
bool RunProgram(const char* const* argv, int* exitStatus, int* startError);

} // namespace HLX
