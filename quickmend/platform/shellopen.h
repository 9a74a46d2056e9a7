#pragma once
// The shell's "open" verb: the file goes to the desktop's handler through xdg-open, started with an
// argument vector (no shell).
#include <string>

#include "platform/win32error.h"

namespace HLX {

// Win32 error numbers the result uses.
enum : int {
    kOpenOk = ERROR_SUCCESS,
    kOpenFileNotFound = ERROR_FILE_NOT_FOUND,    // the file or xdg-open is missing
    kOpenAccessDenied = ERROR_ACCESS_DENIED,
    kOpenOutOfMemory = ERROR_NOT_ENOUGH_MEMORY,
    kOpenFailed = ERROR_GEN_FAILURE,             // the handler failed
    kOpenNoAssociation = ERROR_NO_ASSOCIATION,   // no program is set up to open the file
};

// Opens path with its handler. Waits up to waitMs for xdg-open's verdict; when it is still busy then (it
// runs some handlers in the foreground) the file counts as handed over. Returns kOpenOk or an error above.
int ShellOpen(const std::string& path, int waitMs);

} // namespace HLX
