#include "platform/windowedstart.h"

#include <time.h>

#include "platform/process.h"
#include "platform/windowmessages.h"

namespace HLX {

namespace {

// How often the window is looked for while the program starts.
const int kLookIntervalMs = 50;

long long NowMs()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

} // namespace

int StartProgramAndWaitForWindow(const std::vector<std::string>& args, const char* workingDir,
                                 const char* windowClass, const char* title, int timeoutMs, ProgramUp* up,
                                 int* exitCode)
{
    *up = ProgramUp::Ended;
    *exitCode = -1;
    if (args.empty())
        return ERROR_GEN_FAILURE;
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);

    ProcessOptions options;
    options.argv = argv.data();
    options.workingDir = workingDir;
    options.newSession = true;
    pid_t pid = -1;
    const int err = StartProcess(options, &pid, nullptr);
    if (err != 0)
        return (int)Win32FromErrno(err);

    // The child is collected here while it is watched, so its exit code tells a quick success (its
    // window came and went between two looks) from a failure.
    *up = ProgramUp::StillStarting;
    const long long deadline = NowMs() + (timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        if (FindTopLevelWindow(windowClass, title)) {
            *up = ProgramUp::WindowShown;
            break;
        }
        const long long left = deadline - NowMs();
        if (left <= 0)
            break;
        const WaitResult waited = WaitProcess(pid, int(left < kLookIntervalMs ? left : kLookIntervalMs), exitCode);
        if (waited == WAIT_ENDED) {
            *up = ProgramUp::Ended;
            return ERROR_SUCCESS;
        }
        if (waited == WAIT_FAILED)
            break;
    }
    ReapInBackground(pid);
    return ERROR_SUCCESS;
}

} // namespace HLX
