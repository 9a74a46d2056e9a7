#include "platform/elevate.h"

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
        return START_ERROR_CANCELLED;
    if (exitCode == 127)
        return START_ERROR_BLOCKED_BY_POLICY;
    return START_ERROR_NONE;
}

ChildProcess::ChildProcess() : m_pid(-1), m_elevated(false), m_exited(false), m_exitCode(0) {}

ChildProcess::~ChildProcess()
{
    // The launcher never waits for its patching process; only its exit status is collected later.
    if (m_pid > 0 && !m_exited)
        ReapInBackground(m_pid);
}

int ChildProcess::Start(const std::vector<std::string>& args, bool elevate)
{
    if (m_pid > 0 || args.empty())
        return START_ERROR_GEN_FAILURE;
    std::vector<const char*> argv;
    if (elevate)
        argv.push_back("pkexec");
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);

    ProcessOptions options;
    options.argv = argv.data();
    options.searchPath = elevate;
    pid_t pid = -1;
    int err = StartProcess(options, &pid, nullptr);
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
