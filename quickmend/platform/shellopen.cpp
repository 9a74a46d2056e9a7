#include "platform/shellopen.h"

#include "platform/process.h"

namespace HLX {

namespace {

// xdg-open's exit codes: 1 bad arguments, 2 the file does not exist, 3 a required tool is missing,
// 4 the action failed; -1 a signal ended it.
int ExitCodeToWin32(int code)
{
    switch (code) {
    case 0:
        return ERROR_SUCCESS;
    case 2:
        return ERROR_FILE_NOT_FOUND;
    case 3:
        return ERROR_NO_ASSOCIATION;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace

int ShellOpen(const std::string& path, int waitMs)
{
    pid_t running = -1;
    int error = ShellOpenWatched(path, waitMs, &running);
    // Still busy: the file counts as handed over; the opener is collected when it ends.
    if (running > 0)
        ReapInBackground(running);
    return error;
}

int ShellOpenWatched(const std::string& path, int waitMs, pid_t* running)
{
    *running = -1;
    if (path.empty())
        return ERROR_FILE_NOT_FOUND;
    // A name that starts with '-' would read as an option.
    std::string arg = path[0] == '-' ? "./" + path : path;
    const char* argv[] = {"xdg-open", arg.c_str(), nullptr};
    ProcessOptions options;
    options.argv = argv;
    options.searchPath = true;
    pid_t pid = -1;
    int error = StartProcess(options, &pid, nullptr);
    if (error != 0)
        return (int)Win32FromErrno(error);
    int code = -1;
    switch (WaitProcess(pid, waitMs, &code)) {
    case WAIT_ENDED:
        return ExitCodeToWin32(code);
    case WAIT_RUNNING:
        *running = pid;
        return ERROR_SUCCESS;
    default:
        return ERROR_SUCCESS;
    }
}

} // namespace HLX
