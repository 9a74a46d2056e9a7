#pragma once
// The patch pipe between the launcher and its patching process: an AF_UNIX SOCK_SEQPACKET socket,
// which keeps message boundaries, at <pipe dir>/ZarnPatcher. Errors are reported as the Win32 codes
// the callers branch on and print (5 access denied, 109 broken pipe, ...).
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <string>

#include "platform/win32error.h"

struct sockaddr_un;

namespace HLX {

// Socket file name inside the pipe folder.
extern const char PIPE_SOCKET_NAME[];

// The errno of a failed call as its Win32 meaning; a lost peer (EPIPE, ECONNRESET, ENOTCONN, or no
// errno at all) is a broken pipe and a refused connection a missing pipe.
int PipeErrnoToWin32(int err);

// The user whose pipe folder is used: $PKEXEC_UID (else $SUDO_UID) in a process of root's (an
// elevated child), else the real uid.
uid_t PipeOwnerUid();

// <runtime folder>/zarnpatch for the pipe owner: $XDG_RUNTIME_DIR, else /run/user/<uid>, whichever
// first is a private folder of the owner's (IsPrivateFolderOf); empty when neither is.
std::string RuntimePipeDirectory();

// The folder where a second process of the user finds the first by name (the instance lock, the
// window messages): RuntimePipeDirectory(), else <state home>/zarnpatch ($XDG_STATE_HOME, else
// ~/.local/state, below the account's home when $HOME is not set), in the user's own home. Never a
// fixed name in a folder anyone may write to, where another user could make it first. Empty without
// a home, and in a process of root's acting for another user without a runtime folder (it makes
// nothing in someone else's home).
std::string PipeDirectory();

// Opens PipeDirectory() as a descriptor (close-on-exec) into *fd, its path into *dir, checked as
// OpenPrivateFolderAt checks a folder. create: it is made when missing (and the missing folders of the
// state home, 0700). ERROR_SUCCESS, else the failure with *fd -1.
int OpenPipeDirectory(bool create, std::string* dir, int* fd);

// Opens the folder name inside the open folder parent (AT_FDCWD: name is a path) without following a
// link, into *fd (close-on-exec). It must be a real folder of the pipe owner's with mode 0700; create:
// made 0700 when missing, and set to 0700 when it is ours. ERROR_SUCCESS, else the failure (a link or
// a file: ERROR_DIRECTORY; someone else's or open to others: ERROR_ACCESS_DENIED) with *fd -1.
int OpenPrivateFolderAt(int parent, const char* name, bool create, int* fd);

// The launcher's folder for one patch run's pipe, never a name someone else could make first:
// RuntimePipeDirectory() (*made false), else a new folder "<temp folder>/zarnpatch.XXXXXX" with mode
// 0700 made for this run (*made true). ERROR_SUCCESS or the failure (dir is then empty).
int MakePatchPipeDirectory(std::string* dir, bool* made);

// Ends a run's use of the folder from MakePatchPipeDirectory: a folder made for it is removed with
// the socket left in it. False when anything stays.
bool RemovePatchPipeDirectory(const std::string& dir, bool made);

// Makes sure the pipe folder exists (create: made 0700 when missing), is a real folder (not a link),
// belongs to the pipe owner and has mode 0700 (create: set so). Returns ERROR_SUCCESS or the failure.
int CheckPipeDirectory(const std::string& dir, bool create);

// Fills an AF_UNIX address with path; false when the path is empty or does not fit.
bool FillSocketAddress(const std::string& path, struct sockaddr_un* address);

// Fills an AF_UNIX address that reaches name inside the folder open at folder, however long the
// folder's path: "/proc/self/fd/<folder>/<name>"; with name null, the socket file open at folder
// itself. The magic link reaches that very folder or file, whatever now stands at its path. False when
// it does not fit (a name of up to SOCKET_NAME_AT_MAX bytes always does).
bool FillSocketAddressAt(int folder, const char* name, struct sockaddr_un* address);
constexpr size_t SOCKET_NAME_AT_MAX = 108 - sizeof("/proc/self/fd/2147483647/");

// The socket file name inside the open folder as a path-only descriptor (close-on-exec) into
// *socketFile; a link or anything but a socket is refused with ERROR_ACCESS_DENIED.
int OpenSocketFileAt(int folder, const char* name, int* socketFile);

// Full path of the socket; empty when it does not fit a socket address.
std::string PipeSocketPath(const std::string& dir);

// One end of a connected pipe. Sends never raise SIGPIPE.
class PipeConnection {
public:
    PipeConnection();
    explicit PipeConnection(int fd);
    ~PipeConnection();
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    void Close();
    // Closes so that the other end reads every message sent before: stops sending, then drops what
    // the other end still sends until it closes or waitMs runs out. A close with replies left unread
    // would reset the connection and lose the last messages.
    void CloseAfterDrain(int waitMs);
    // Takes over another connection's socket (closing our own).
    void Adopt(PipeConnection& other);

    // One message; ERROR_SUCCESS when all of it was sent. Without wait, a full pipe fails at once.
    int Send(const void* data, size_t length, bool wait = true);
    // Waits for one message. ERROR_BROKEN_PIPE when the other end has gone and every message it
    // sent has been read; a message larger than capacity is consumed and refused with ERROR_MORE_DATA.
    int Receive(void* buffer, size_t capacity, size_t* received);
    // Like Receive, but returns at once: *received is 0 and ERROR_SUCCESS when nothing waits.
    int TryReceive(void* buffer, size_t capacity, size_t* received);

    int fd() const { return m_fd; }

private:
    int ReceiveFlags(void* buffer, size_t capacity, size_t* received, int flags);
    int m_fd;
};

// The launcher's end: listens at the socket path and accepts exactly one peer.
class PipeServer {
public:
    PipeServer();
    ~PipeServer();
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;

    // Creates the folder when missing, replaces a stale socket and listens. ERROR_SUCCESS or the failure.
    int Create(const std::string& dir);
    // Waits up to timeoutMs (negative: no limit) for a peer. A peer whose process is not expectedPid
    // (or, with expectedPid 0, whose user is not ours) is turned away. ERROR_SUCCESS with the
    // connection open, ERROR_SUCCESS with it closed on time-out, else a failure code.
    int Accept(pid_t expectedPid, int timeoutMs, PipeConnection& connection);
    // Stops listening and removes the socket file.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }

private:
    int m_fd;
    std::string m_path;
};

// The patching process's end: connects to the socket in dir, an absolute path to an existing pipe
// folder that passes CheckPipeDirectory. The folder is opened without following a link and checked
// on its descriptor, the socket opened inside it the same way, and the connection made through the
// socket's descriptor, so what was checked is what is reached. The socket must not be a link, and
// the process listening on it must be the pipe owner's (ERROR_ACCESS_DENIED otherwise).
int ConnectPipe(const std::string& dir, PipeConnection& connection);

// For tests: called by ConnectPipe with dir once it holds the folder open, and once it has checked
// the socket, just before it connects. Null removes the hook.
enum ConnectPipeStep { CONNECT_PIPE_FOLDER_OPENED, CONNECT_PIPE_SOCKET_CHECKED };
using ConnectPipeHook = void (*)(ConnectPipeStep step, const char* dir);
void SetConnectPipeHook(ConnectPipeHook hook);

} // namespace HLX
