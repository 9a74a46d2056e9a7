#pragma once
// The launcher's own numbered boxes: the failures that are no worker's result code (a launch, the
// DirectX setup, the space a patch needs, the launcher's version check), each a critical box. The
// patch, listing and login results have their table in window/resultmessages.cpp. The player reads
// the number in the text, so neither ever changes; each text keeps the translation context its
// catalogue holds it in.
#include <QString>

namespace HLX {

// The number a box shows as "(Error #N)".
enum LauncherErrorNumber {
    LAUNCHER_ERROR_NONE = 0,
    LAUNCHER_ERROR_LOW_DISK_SPACE = 1017,      // the patch needs more space than the disk has
    LAUNCHER_ERROR_LOGIN_CLIENT_START = 1018,  // after a login, the client did not start
    LAUNCHER_ERROR_CLIENT_START = 1019,        // without a login, the client did not start
    LAUNCHER_ERROR_TOKEN_FILE = 1020,          // the login's token file could not be written
    LAUNCHER_ERROR_NO_SELF_VERSION = 1021,     // the launcher's current version did not come
    LAUNCHER_ERROR_DIRECTX_DOWNLOAD = 4001,    // the DirectX web setup did not download
    LAUNCHER_ERROR_DIRECTX_SETUP_START = 4002, // the DirectX web setup did not start
};

// A critical box's title and text, translated.
struct LauncherMessage {
    QString title;
    QString text;
};

// The box of number; both empty for a number without one (LAUNCHER_ERROR_NONE). The low disk space
// text holds %1 and %2 for the gigabytes required and available.
LauncherMessage FindLauncherMessage(LauncherErrorNumber number);

} // namespace HLX
