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

// Win32 codes the pipe reports.
enum {
    PIPE_ERROR_NONE = ERROR_SUCCESS,
    PIPE_ERROR_FILE_NOT_FOUND = ERROR_FILE_NOT_FOUND,
    PIPE_ERROR_ACCESS_DENIED = ERROR_ACCESS_DENIED,
    PIPE_ERROR_NOT_ENOUGH_MEMORY = ERROR_NOT_ENOUGH_MEMORY,
    PIPE_ERROR_GEN_FAILURE = ERROR_GEN_FAILURE,
    PIPE_ERROR_BROKEN_PIPE = ERROR_BROKEN_PIPE,
    PIPE_ERROR_FILENAME_TOO_LONG = ERROR_FILENAME_EXCED_RANGE,
    PIPE_ERROR_DIRECTORY = ERROR_DIRECTORY,
    PIPE_ERROR_MORE_DATA = ERROR_MORE_DATA,
    PIPE_ERROR_PIPE_NOT_CONNECTED = ERROR_PIPE_NOT_CONNECTED,
    PIPE_ERROR_INVALID_HANDLE = ERROR_INVALID_HANDLE
};

// Socket file name inside the pipe folder.
extern const char PIPE_SOCKET_NAME[];

// The errno of a failed call as its Win32 meaning; a lost peer (EPIPE, ECONNRESET, ENOTCONN, or no
// errno at all) is a broken pipe and a refused connection a missing pipe.
int PipeErrnoToWin32(int err);

// The user whose pipe folder is used: $PKEXEC_UID in an elevated child, else the real uid.
uid_t PipeOwnerUid();

// <pipe dir>: $XDG_RUNTIME_DIR/zarnpatch, else /run/user/<uid>/zarnpatch when /run/user/<uid> exists,
// else /tmp/zarnpatch-<uid>.
std::string PipeDirectory();

// Makes sure the pipe folder exists (create: made 0700 when missing), is a real folder (not a link),
// belongs to the pipe owner and is private to them. Returns a PIPE_ERROR_* code.
int CheckPipeDirectory(const std::string& dir, bool create);

// Fills an AF_UNIX address with path; false when the path is empty or does not fit.
bool FillSocketAddress(const std::string& path, struct sockaddr_un* address);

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

    // One message; PIPE_ERROR_NONE when all of it was sent. Without wait, a full pipe fails at once.
    int Send(const void* data, size_t length, bool wait = true);
    // Waits for one message. PIPE_ERROR_BROKEN_PIPE when the other end has gone and every message it
    // sent has been read; a message larger than capacity is consumed and refused with PIPE_ERROR_MORE_DATA.
    int Receive(void* buffer, size_t capacity, size_t* received);
    // Like Receive, but returns at once: *received is 0 and PIPE_ERROR_NONE when nothing waits.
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

    // Creates the folder when missing, replaces a stale socket and listens. PIPE_ERROR_* code.
    int Create(const std::string& dir);
    // Waits up to timeoutMs (negative: no limit) for a peer. A peer whose process is not expectedPid
    // (or, with expectedPid 0, whose user is not ours) is turned away. PIPE_ERROR_NONE with the
    // connection open, PIPE_ERROR_NONE with it closed on time-out, else a failure code.
    int Accept(pid_t expectedPid, int timeoutMs, PipeConnection& connection);
    // Stops listening and removes the socket file.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }

private:
    int m_fd;
    std::string m_path;
};

// The patching process's end: connects to the socket in an existing, private pipe folder.
int ConnectPipe(const std::string& dir, PipeConnection& connection);

} // namespace HLX
