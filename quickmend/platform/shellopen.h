#pragma once
// The shell's "open" verb: the file goes to the desktop's handler through xdg-open, started with an
// argument vector (no shell).
#include <string>

namespace HLX {

// Win32 error numbers the result uses.
enum : int {
    kOpenOk = 0,
    kOpenFileNotFound = 2,      // the file or xdg-open is missing
    kOpenAccessDenied = 5,
    kOpenOutOfMemory = 8,
    kOpenFailed = 31,           // the handler failed
    kOpenNoAssociation = 1155,  // no program is set up to open the file
};

// Opens path with its handler. Waits up to waitMs for xdg-open's verdict; when it is still busy then (it
// runs some handlers in the foreground) the file counts as handed over. Returns kOpenOk or an error above.
int ShellOpen(const std::string& path, int waitMs);

} // namespace HLX
