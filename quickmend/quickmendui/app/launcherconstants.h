#pragma once
// The fixed names and window messages of the launcher's entry.
#include <stdint.h>

namespace HLX {

// Application title (also the game client's window title) and organisation.
inline constexpr char APPLICATION_TITLE[] = "Zarn: Planes of Kethra";
inline constexpr char ORGANIZATION_NAME[] = "Corvath";
// The single-instance mutex.
inline constexpr char INSTANCE_MUTEX_NAME[] = "ZarnPatch";
// The game client's window, and the launcher's main window (whose title its form sets).
inline constexpr char CLIENT_WINDOW_CLASS[] = "HLXClientFramework";
inline constexpr char LAUNCHER_WINDOW_CLASS[] = "QWidget";
inline constexpr char LAUNCHER_WINDOW_TITLE[] = "Zarn: Planes of Kethra - Patcher";

// Autolaunch requests a second launcher forwards to the running client or launcher: wParam the
// realm id; then wParam the high and lParam the low 32 bits of the character id.
inline constexpr uint32_t WM_AUTOLAUNCH_REALM = 1030;     // WM_USER + 6
inline constexpr uint32_t WM_AUTOLAUNCH_CHARACTER = 1031; // WM_USER + 7

// "-clean": attempts at removing the folder, and the pause after each failed one.
inline constexpr int CLEAN_ATTEMPTS = 20;
inline constexpr int CLEAN_RETRY_DELAY_MS = 100;

} // namespace HLX
