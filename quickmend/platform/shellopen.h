#pragma once
// The shell's "open" verb: the file goes to the desktop's handler through xdg-open, started with an
// argument vector (no shell).
#include <sys/types.h>

#include <string>

#include "platform/win32error.h"

namespace HLX {

// Opens path with its handler. Waits up to waitMs for xdg-open's verdict; when it is still busy then (it
// runs some handlers in the foreground) the file counts as handed over. Returns ERROR_SUCCESS,
// ERROR_FILE_NOT_FOUND (the file or xdg-open is missing), ERROR_NO_ASSOCIATION (no program is set up to
// open the file), ERROR_GEN_FAILURE (the handler failed) or the start failure's meaning.
int ShellOpen(const std::string& path, int waitMs);

// The same, but an xdg-open still busy after waitMs is left to the caller, who watches it and collects
// it (WaitProcess, or ReapInBackground): *running gets its id then, else -1.
int ShellOpenWatched(const std::string& path, int waitMs, pid_t* running);

} // namespace HLX
