#pragma once
// Handing over to a program with a window: start it as the user and wait until its window is up, so
// that the caller, which ends after the hand-over, never ends before the program it hands over to has
// shown itself (or has failed to).
#include <string>
#include <vector>

#include "platform/win32error.h"

namespace HLX {

enum class ProgramUp {
    WindowShown,    // its window (class, title) listens
    Ended,          // it ended before its window was seen; its exit code tells how
    StillStarting,  // neither within the time given: it runs on without a window yet
};

// Starts args[0] (an absolute path) with args as its argument vector, never elevated, in a session of its
// own and in workingDir (null: ours); then waits up to timeoutMs until a window of windowClass and title
// listens (see windowmessages.h) or the program ends. A program still running then is collected in the
// background when it ends. Returns ERROR_SUCCESS with *up set (and *exitCode when it Ended: -1 for a
// signal), or the start failure's Win32 meaning (*up is then Ended).
int StartProgramAndWaitForWindow(const std::vector<std::string>& args, const char* workingDir,
                                 const char* windowClass, const char* title, int timeoutMs, ProgramUp* up,
                                 int* exitCode);

} // namespace HLX
