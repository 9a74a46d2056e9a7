#pragma once
// The shell's "open" verb: the file goes to the desktop's handler through xdg-open, started with an
// argument vector (no shell).
#include <string>

#include "platform/win32error.h"

namespace HLX {

// Opens path with its handler. Waits up to waitMs for xdg-open's verdict; when it is still busy then (it
// runs some handlers in the foreground) the file counts as handed over. Returns ERROR_SUCCESS,
// ERROR_FILE_NOT_FOUND (the file or xdg-open is missing), ERROR_NO_ASSOCIATION (no program is set up to
// open the file), ERROR_GEN_FAILURE (the handler failed) or the start failure's meaning.
int ShellOpen(const std::string& path, int waitMs);

} // namespace HLX
