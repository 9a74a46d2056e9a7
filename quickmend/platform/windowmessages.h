#pragma once
// The stand-in for FindWindow and SendMessage between processes. Each top-level window that other
// programs look for listens on an AF_UNIX datagram socket in <pipe dir>/windows/ (the user's private
// folder beside the instance lock, see PipeDirectory), named from its class and title. Sockets are
// bound and reached through a descriptor of that folder, so a long home does not matter. "Sending" is one request datagram {message, wParam, lParam} that the window's
// handler answers with its result. Only processes of the same user are answered (the folder is
// private and the kernel-checked credentials of every request are compared).
#include <stdint.h>

#include <functional>
#include <string>

namespace HLX {

struct WindowMessage {
    uint32_t message;
    uint64_t wParam;
    uint64_t lParam;
};

// Asks a window to restore itself if minimised and come to the foreground (ShowWindow SW_RESTORE and
// SetForegroundWindow, which on Windows are calls rather than messages). WM_APP + 1: the WM_APP range
// is private to an application, so it cannot meet a system message or the WM_USER numbers (1030,
// 1031) the launcher handles.
constexpr uint32_t WINDOW_MESSAGE_RESTORE_AND_RAISE = 0x8000 + 1;

// How long a sender waits for a window's answer, so a hung window cannot hang it.
constexpr int WINDOW_MESSAGE_TIMEOUT_MS = 5000;

// <pipe dir>/windows; empty when there is no such folder.
std::string WindowMessageDirectory();

// The socket path of the window (class, title): the folder plus both names with '%', '#', '/' and
// control bytes escaped as %XX, joined by '#'. Empty when that name is longer than SOCKET_NAME_AT_MAX
// (the folder's length does not count).
std::string WindowMessageSocketPath(const char* windowClass, const char* title);

class WindowMessageListener {
public:
    WindowMessageListener();
    ~WindowMessageListener();
    WindowMessageListener(const WindowMessageListener&) = delete;
    WindowMessageListener& operator=(const WindowMessageListener&) = delete;

    // Starts listening as the window (windowClass, title). False when the names do not fit a socket
    // address, the folder is not private, or a live window already listens under the same names; a
    // socket left by a window that has gone is replaced.
    bool Listen(const char* windowClass, const char* title);
    // Readable when requests wait (for a QSocketNotifier); -1 when not listening.
    int Descriptor() const { return m_fd; }
    // Answers every request that waits with what handler returns, without blocking. Requests from
    // other users and malformed ones are dropped unanswered.
    void Dispatch(const std::function<int64_t(const WindowMessage&)>& handler);
    // Stops listening and removes the socket (when it is still ours).
    void Close();
    bool IsListening() const { return m_fd >= 0; }

private:
    int m_fd;
    int m_folder; // the windows folder, held open to remove the socket from it
    std::string m_name;
    unsigned long long m_device;
    unsigned long long m_inode;
};

// True when a window of that class (nullptr: any class) and title listens.
bool FindTopLevelWindow(const char* windowClass, const char* title);

// Sends message to the window of that class (nullptr: any class) and title and waits up to
// timeoutMs for its answer, which goes to *result (may be null). False when no such window listens
// or it did not answer in time.
bool SendWindowMessage(const char* windowClass, const char* title, uint32_t message, uint64_t wParam,
                       uint64_t lParam, int64_t* result, int timeoutMs = WINDOW_MESSAGE_TIMEOUT_MS);

} // namespace HLX
