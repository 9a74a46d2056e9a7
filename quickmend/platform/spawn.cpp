#include "platform/spawn.h"

#include <errno.h>
#include <unistd.h>

#include "platform/process.h"

namespace HLX {

SpawnedProcess::SpawnedProcess() : m_pid(-1) {}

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
    ProcessOptions options;
    options.argv = argv;
    options.searchPath = true;
    options.captureOutput = captureOutput;
    pid_t pid = -1;
    int outputFd = -1;
    int err = StartProcess(options, &pid, &outputFd);
    if (err != 0)
        return err;

    m_pid = pid;
    if (captureOutput) {
        m_output.Reset(fdopen(outputFd, "r"));
        if (!m_output) {
            int openErr = errno;
            close(outputFd);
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
    m_output.Close();
    if (m_pid <= 0)
        return false;
    int code = -1;
    WaitResult result = WaitProcess(m_pid, -1, &code);
    m_pid = -1;
    if (result != WAIT_ENDED || code < 0)
        return false;
    *exitStatus = code;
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
