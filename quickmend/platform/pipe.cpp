/*
 * Finds, creates and checks the private folder that holds the patch pipe socket, and carries whole
 * messages between the launcher and its patching process over an AF_UNIX sequenced-packet socket.
 * The launcher picks a folder with MakePatchPipeDirectory, listens with PipeServer::Create and
 * waits in Accept for the peer it expects. The patching process calls ConnectPipe, which opens the
 * folder and then the socket by descriptor and connects through /proc/self/fd, so what it checked
 * is what it reaches. A PipeConnection's socket passes from one object to another only through
 * Adopt, and errno failures become Win32 codes through PipeErrnoToWin32. The connect hook is the
 * only state shared across calls, kept atomic so it can be set from another thread.
 */
#include "platform/pipe.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "base/decimal.h"
#include "platform/ownfolders.h"
#include "platform/privatetemp.h"
#include "platform/xdgfolders.h"

namespace HLX {

const char PIPE_SOCKET_NAME[] = "ZarnPatcher";

namespace {

// Read at each hook point by CallConnectHook and written by SetConnectPipeHook, which may run on a
// different thread than ConnectPipe.
std::atomic<ConnectPipeHook> g_connectHook {nullptr};

void CallConnectHook(ConnectPipeStep step, const std::string& dir)
{
    // Loading into a local first means a hook cleared between the test and the call is never
    // called through null.
    if (ConnectPipeHook hook = g_connectHook.load())
        hook(step, dir.c_str());
}

// Someone else's folder could hold a socket that impersonates either end.
int CheckFolderOwner(const struct stat& st)
{
    // A link that CheckPipeDirectory's lstat reports in place of the folder is refused here as
    // ERROR_DIRECTORY, before its owner is looked at.
    if (!S_ISDIR(st.st_mode))
        return ERROR_DIRECTORY;
    // The owner is compared with PipeOwnerUid, not the effective uid, so a root process acting for
    // a user accepts that user's folder.
    return st.st_uid == PipeOwnerUid() ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

bool HasPrivateMode(const struct stat& st)
{
    // Only the permission bits are compared, so 0700 passes and 0755 or 0710 fails.
    return (st.st_mode & 0777) == 0700;
}

// The open folder is the owner's and private; mend: set so when it is the owner's but open to others.
int CheckOpenFolder(int folder, bool mend)
{
    struct stat st;
    // fstat on the open descriptor checks the folder that was actually opened, not whatever stands
    // at its path now.
    if (fstat(folder, &st) != 0)
        return PipeErrnoToWin32(errno);
    int rc = CheckFolderOwner(st);
    // Someone else's folder is never mended; the owner's folder with mode 0755 passes only when
    // mend is set and fchmod succeeds.
    if (rc == ERROR_SUCCESS && !HasPrivateMode(st) && (!mend || fchmod(folder, 0700) != 0))
        rc = ERROR_ACCESS_DENIED;
    return rc;
}

// The state home that holds the shared folder when there is no runtime folder; empty when there is
// none of this user's.
std::string SharedStateHome()
{
    // A process of root's acting for someone makes nothing in their home.
    if (PipeOwnerUid() != geteuid())
        return std::string();
    // Without $HOME the account's home still is the user's own.
    return XdgBaseFolderOfAccount("XDG_STATE_HOME", ".local/state");
}

} // namespace

int PipeErrnoToWin32(int err)
{
    switch (err) {
    case 0:
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
        return ERROR_BROKEN_PIPE;
    case ECONNREFUSED:
        // A socket file with no listener behind it means the launcher's pipe is not there, hence
        // not found.
        return ERROR_FILE_NOT_FOUND;
    default:
        // Any other errno goes through Win32FromErrno.
        return (int)Win32FromErrno(err);
    }
}

uid_t PipeOwnerUid()
{
    // Only a process of root's was started by pkexec (or sudo) for someone: anyone can set the variables.
    const char* text = nullptr;
    // The variables are read only with effective uid 0; in any other process the result is its own
    // real uid.
    if (geteuid() == 0) {
        text = getenv("PKEXEC_UID");
        // An empty PKEXEC_UID falls through to SUDO_UID, so pkexec's value wins when both are set.
        if (!text || !*text)
            text = getenv("SUDO_UID");
    }
    uint64_t value = 0;
    // Text that is not a whole decimal, or a value above 0x7FFFFFFF such as 4294967295, falls back
    // to getuid(); "1000" gives uid 1000.
    if (text && ParseWholeDecimal(text, &value) && value <= 0x7FFFFFFFu)
        return (uid_t)value;
    return getuid();
}

std::string RuntimePipeDirectory()
{
    const uid_t uid = PipeOwnerUid();
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    // The environment's runtime folder counts only when it is a 0700 folder of the pipe owner's,
    // so a root process whose variable names root's own folder goes on to /run/user/<uid>.
    if (IsPrivateFolderOf(runtime, uid))
        return std::string(runtime) + "/zarnpatch";
    char buffer[64];
    // 64 bytes hold "/run/user/" plus any unsigned long in decimal, which has at most 20 digits.
    snprintf(buffer, sizeof(buffer), "/run/user/%lu", (unsigned long)uid);
    if (IsPrivateFolderOf(buffer, uid))
        return std::string(buffer) + "/zarnpatch";
    return std::string();
}

std::string PipeDirectory()
{
    // The state home is used only without a runtime folder; SharedStateHome leaves it empty for a
    // root process acting for another user.
    std::string dir = RuntimePipeDirectory();
    if (!dir.empty())
        return dir;
    const std::string state = SharedStateHome();
    // An empty state home stays empty instead of turning into "/zarnpatch".
    return state.empty() ? state : state + "/zarnpatch";
}

int OpenPrivateFolderAt(int parent, const char* name, bool create, int* fd)
{
    *fd = -1;
    // A null or empty name is refused as not found before any system call.
    if (!name || !*name)
        return ERROR_FILE_NOT_FOUND;
    // EEXIST is accepted so an existing folder goes through the same checks as a new one;
    // ownership is decided on the opened descriptor.
    if (create && mkdirat(parent, name, 0700) != 0 && errno != EEXIST)
        return PipeErrnoToWin32(errno);
    // O_NOFOLLOW makes a link at name fail with ELOOP instead of being entered, and O_DIRECTORY
    // makes a file fail with ENOTDIR; both are reported as ERROR_DIRECTORY.
    int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return errno == ELOOP || errno == ENOTDIR ? ERROR_DIRECTORY : PipeErrnoToWin32(errno);
    // create doubles as mend: only a caller allowed to make the folder may also tighten its mode.
    int rc = CheckOpenFolder(folder, create);
    if (rc != ERROR_SUCCESS) {
        // Closing on every failure keeps *fd at -1, so the caller owns nothing.
        close(folder);
        return rc;
    }
    *fd = folder;
    return ERROR_SUCCESS;
}

int OpenPipeDirectory(bool create, std::string* dir, int* fd)
{
    *fd = -1;
    *dir = RuntimePipeDirectory();
    // Without a runtime folder the state home and its missing parents are made by MakeOwnFolders,
    // and the last part is made 0700 by OpenPrivateFolderAt.
    if (dir->empty()) {
        const std::string state = SharedStateHome();
        if (state.empty())
            return ERROR_PATH_NOT_FOUND;
        *dir = state + "/zarnpatch";
        // Without create nothing is made, and a missing state home shows up as openat's error
        // below.
        long made = create ? MakeOwnFolders(state, std::string()) : ERROR_SUCCESS;
        if (made != ERROR_SUCCESS)
            return (int)made;
    }
    // The full path is opened relative to AT_FDCWD; *dir keeps the path even when opening fails.
    return OpenPrivateFolderAt(AT_FDCWD, dir->c_str(), create, fd);
}

int MakePatchPipeDirectory(std::string* dir, bool* made)
{
    *made = false;
    *dir = RuntimePipeDirectory();
    // A runtime folder serves every run and is not removed afterwards, which is why *made stays
    // false.
    if (!dir->empty())
        return ERROR_SUCCESS;
    // A fixed name in the shared temporary folder could be someone else's by the time we look.
    char buffer[4096];
    // errno is cleared so a failure that sets none, such as a template too long for the buffer,
    // reports ERROR_FILENAME_EXCED_RANGE and not a stale code.
    errno = 0;
    if (!MakePrivateTempDir("zarnpatch.", buffer, sizeof(buffer)))
        return errno ? PipeErrnoToWin32(errno) : ERROR_FILENAME_EXCED_RANGE;
    *dir = buffer;
    *made = true;
    return ERROR_SUCCESS;
}

bool RemovePatchPipeDirectory(const std::string& dir, bool made)
{
    // A runtime folder (made false) or an empty name is left alone and counts as done.
    if (!made || dir.empty())
        return true;
    // The null ends the list RemovePrivateTempDir walks, so only the socket is unlinked before the
    // folder.
    const char* const names[] = {PIPE_SOCKET_NAME, nullptr};
    return RemovePrivateTempDir(dir.c_str(), names);
}

int CheckPipeDirectory(const std::string& dir, bool create)
{
    if (dir.empty())
        return ERROR_FILE_NOT_FOUND;
    // This check works by path, and lstat reports a link as itself, so a link in place of the
    // folder fails CheckFolderOwner as ERROR_DIRECTORY.
    if (create && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return PipeErrnoToWin32(errno);
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0)
        return PipeErrnoToWin32(errno);
    int rc = CheckFolderOwner(st);
    if (rc != ERROR_SUCCESS)
        return rc;
    // chmod by path runs only after lstat found a real folder of the owner's.
    if (!HasPrivateMode(st)) {
        if (!create || chmod(dir.c_str(), 0700) != 0)
            return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

std::string PipeSocketPath(const std::string& dir)
{
    std::string path = dir + "/" + PIPE_SOCKET_NAME;
    // The limit counts the terminating NUL: with 108 bytes, a 95-character dir plus "/ZarnPatcher"
    // (12) gives 107 and fits, while 96 gives 108 and is refused.
    if (path.size() >= sizeof(((struct sockaddr_un*)nullptr)->sun_path))
        return std::string();
    return path;
}

bool FillSocketAddress(const std::string& path, struct sockaddr_un* address)
{
    // Zeroing and setting the family first leaves a defined empty address even when the path is
    // refused.
    memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address->sun_path))
        return false;
    // size()+1 copies the terminating NUL, for which the check above leaves room.
    memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// SOCKET_NAME_AT_MAX is computed from 108, so the build stops on a platform whose sun_path has
// another size.
static_assert(sizeof(((struct sockaddr_un*)nullptr)->sun_path) == 108, "SOCKET_NAME_AT_MAX assumes it");

bool FillSocketAddressAt(int folder, const char* name, struct sockaddr_un* address)
{
    // A name with a slash could reach past the folder through the magic link, and an empty one
    // names nothing in it; both leave a cleared address.
    if (folder < 0 || (name && (!*name || strchr(name, '/')))) {
        FillSocketAddress(std::string(), address);
        return false;
    }
    // One byte longer than sun_path, so an overlong result can still be measured before
    // FillSocketAddress refuses it; descriptor 3 with the socket name gives
    // "/proc/self/fd/3/ZarnPatcher", 27 characters.
    char path[sizeof(address->sun_path) + 1];
    int length = name ? snprintf(path, sizeof(path), "/proc/self/fd/%d/%s", folder, name)
                      : snprintf(path, sizeof(path), "/proc/self/fd/%d", folder);
    // snprintf returns the length it wanted to write, so truncation is caught here before a cut
    // path could be used.
    if (length < 0 || (size_t)length >= sizeof(path)) {
        FillSocketAddress(std::string(), address);
        return false;
    }
    return FillSocketAddress(path, address);
}

int OpenSocketFileAt(int folder, const char* name, int* socketFile)
{
    *socketFile = openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (*socketFile < 0)
        return PipeErrnoToWin32(errno);
    struct stat st;
    int rc = ERROR_SUCCESS;
    if (fstat(*socketFile, &st) != 0)
        rc = PipeErrnoToWin32(errno);
    else if (!S_ISSOCK(st.st_mode))
        rc = ERROR_ACCESS_DENIED;
    if (rc != ERROR_SUCCESS) {
        // Closing and resetting on failure means the caller never has to close anything.
        close(*socketFile);
        *socketFile = -1;
    }
    return rc;
}

PipeConnection::PipeConnection() : m_fd(-1) {}

PipeConnection::PipeConnection(int fd) : m_fd(fd) {}

PipeConnection::~PipeConnection() { Close(); }

void PipeConnection::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    // Resetting to -1 makes a second Close, such as the destructor's after an explicit one, do
    // nothing.
    m_fd = -1;
}

void PipeConnection::CloseAfterDrain(int waitMs)
{
    if (m_fd < 0)
        return;
    // Shutting the write side lets the peer see end of stream while this end keeps reading.
    shutdown(m_fd, SHUT_WR);
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond difference may be negative and the sum still comes out right: from 1.9 s
        // to 2.1 s gives 1000 - 800 = 200 ms.
        const long long elapsedMs =
            (long long)(now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        // A waitMs of 0 or less closes at once without reading anything.
        if (elapsedMs >= waitMs)
            break;
        struct pollfd wait;
        wait.fd = m_fd;
        wait.events = POLLIN;
        wait.revents = 0;
        // Polling only for the time left keeps a peer that keeps sending from stretching the wait
        // past waitMs.
        int ready = poll(&wait, 1, (int)(waitMs - elapsedMs));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char dropped[256];
        // MSG_DONTWAIT keeps a readiness that has vanished from blocking; what is read is thrown
        // away.
        ssize_t got = recv(m_fd, dropped, sizeof(dropped), MSG_DONTWAIT);
        // 0 is the peer's close and a real error also ends the loop, while EINTR and EAGAIN go
        // back to poll.
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
            break;
    }
    Close();
}

void PipeConnection::Adopt(PipeConnection& other)
{
    // Without this check Close would shut the very descriptor that is meant to be kept.
    if (&other == this)
        return;
    Close();
    m_fd = other.m_fd;
    // Leaving the other object at -1 makes sure only one destructor closes the socket.
    other.m_fd = -1;
}

int PipeConnection::Send(const void* data, size_t length, bool wait)
{
    if (m_fd < 0)
        return ERROR_INVALID_HANDLE;
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a lost peer into EPIPE instead of SIGPIPE; an interrupted send is
        // retried with the whole message.
        sent = send(m_fd, data, length, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        return PipeErrnoToWin32(errno);
    // A short count is reported as a general failure, not retried.
    return (size_t)sent == length ? ERROR_SUCCESS : ERROR_GEN_FAILURE;
}

int PipeConnection::ReceiveFlags(void* buffer, size_t capacity, size_t* received, int flags)
{
    *received = 0;
    if (m_fd < 0)
        return ERROR_INVALID_HANDLE;
    struct iovec part;
    part.iov_base = buffer;
    part.iov_len = capacity;
    struct msghdr message;
    // recvmsg is used for msg_flags, which show whether the message was cut to fit the buffer.
    memset(&message, 0, sizeof(message));
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t got;
    do {
        got = recvmsg(m_fd, &message, flags);
    } while (got < 0 && errno == EINTR);
    // A peer that closed with our replies unread resets the connection, and the reset is reported
    // before the messages it sent first: those are still queued and read on.
    if (got < 0 && errno == ECONNRESET) {
        // The retry does not wait: if nothing was queued before the reset, the pipe is broken.
        do {
            got = recvmsg(m_fd, &message, flags | MSG_DONTWAIT);
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            return ERROR_BROKEN_PIPE;
    }
    if (got < 0) {
        // Only TryReceive passes MSG_DONTWAIT, so only it treats an empty queue as success with
        // *received 0.
        if ((flags & MSG_DONTWAIT) && (errno == EAGAIN || errno == EWOULDBLOCK))
            return ERROR_SUCCESS;
        return PipeErrnoToWin32(errno);
    }
    // A sequenced-packet socket gives 0 only at the end of the stream (we never send empty messages).
    if (got == 0)
        return ERROR_BROKEN_PIPE;
    // The rest of a cut sequenced packet is discarded, so ERROR_MORE_DATA reports a message
    // already consumed, with *received left at 0.
    if (message.msg_flags & MSG_TRUNC)
        return ERROR_MORE_DATA;
    *received = (size_t)got;
    return ERROR_SUCCESS;
}

int PipeConnection::Receive(void* buffer, size_t capacity, size_t* received)
{
    return ReceiveFlags(buffer, capacity, received, 0);
}

int PipeConnection::TryReceive(void* buffer, size_t capacity, size_t* received)
{
    return ReceiveFlags(buffer, capacity, received, MSG_DONTWAIT);
}

PipeServer::PipeServer() : m_fd(-1) {}

PipeServer::~PipeServer() { Close(); }

int PipeServer::Create(const std::string& dir)
{
    // Closing first means a second Create unlinks the previous socket and releases its descriptor.
    Close();
    int rc = CheckPipeDirectory(dir, true);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::string path = PipeSocketPath(dir);
    struct sockaddr_un address;
    // PipeSocketPath returns empty for too long a path, which FillSocketAddress refuses.
    if (!FillSocketAddress(path, &address))
        return ERROR_FILENAME_EXCED_RANGE;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return PipeErrnoToWin32(errno);
    // A socket left behind by a launcher that died; the folder is ours alone.
    struct stat st;
    // Only a socket is unlinked; anything else at the path is left, and bind then fails with
    // EADDRINUSE.
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        unlink(path.c_str());
    // Backlog 1 because a single peer is expected; errno is saved before close can change it.
    if (bind(fd, (struct sockaddr*)&address, sizeof(address)) != 0 || listen(fd, 1) != 0) {
        int err = errno;
        close(fd);
        return PipeErrnoToWin32(err);
    }
    m_fd = fd;
    m_path = path;
    return ERROR_SUCCESS;
}

int PipeServer::Accept(pid_t expectedPid, int timeoutMs, PipeConnection& connection)
{
    // Closing first means every return without a peer leaves the connection closed, which is how
    // the caller tells a time-out or a turned-away peer from a connection.
    connection.Close();
    if (m_fd < 0)
        return ERROR_INVALID_HANDLE;
    struct pollfd wait;
    wait.fd = m_fd;
    wait.events = POLLIN;
    wait.revents = 0;
    int ready;
    do {
        // An interrupted poll restarts with the full timeoutMs, not the remainder.
        ready = poll(&wait, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return PipeErrnoToWin32(errno);
    if (ready == 0)
        return ERROR_SUCCESS;
    int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        // A peer that went away between poll and accept, or a signal, is treated like a time-out,
        // and the caller may call again.
        if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED)
            return ERROR_SUCCESS;
        return PipeErrnoToWin32(errno);
    }
    struct ucred peer;
    socklen_t size = sizeof(peer);
    // The kernel records the connecting process's pid and uid at connect; a short answer counts as
    // a refusal.
    bool accepted = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer);
    if (accepted)
        accepted = expectedPid > 0 ? peer.pid == expectedPid : peer.uid == geteuid();
    if (!accepted) {
        // Not our child: turn it away and keep waiting for the right one.
        close(fd);
        return ERROR_SUCCESS;
    }
    PipeConnection made(fd);
    // Adopt hands the descriptor over so the local object does not close it on return.
    connection.Adopt(made);
    return ERROR_SUCCESS;
}

void PipeServer::Close()
{
    if (m_fd >= 0) {
        // The file is unlinked only while this object listens, so a second Close does not touch
        // the path.
        close(m_fd);
        unlink(m_path.c_str());
    }
    m_fd = -1;
    m_path.clear();
}

namespace {

// The pipe folder named dir, opened without following a link and checked on its descriptor.
int OpenPipeFolder(const std::string& dir, int* folder)
{
    *folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A link at dir fails with ELOOP and a non-folder with ENOTDIR; both become ERROR_DIRECTORY,
    // as in OpenPrivateFolderAt.
    if (*folder < 0)
        return errno == ELOOP || errno == ENOTDIR ? ERROR_DIRECTORY : PipeErrnoToWin32(errno);
    // The hook runs with the folder held and not yet checked, so a test can change the path in
    // between while the checks still see the opened folder.
    CallConnectHook(CONNECT_PIPE_FOLDER_OPENED, dir);
    // mend is false: the connecting side refuses a folder with a loose mode and never changes it.
    int rc = CheckOpenFolder(*folder, false);
    if (rc != ERROR_SUCCESS) {
        close(*folder);
        *folder = -1;
    }
    return rc;
}

// Connects to the socket file the descriptor holds: the magic link reaches that very inode, whatever
// now stands at its name.
int ConnectThrough(int socketFile, int* fd)
{
    struct sockaddr_un address;
    // With name null the address is /proc/self/fd/<socketFile>, which reaches the socket inode
    // held open; it does not fit only for a negative descriptor.
    if (!FillSocketAddressAt(socketFile, nullptr, &address))
        return ERROR_FILENAME_EXCED_RANGE;
    *fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (*fd < 0)
        return PipeErrnoToWin32(errno);
    int result;
    do {
        result = connect(*fd, (struct sockaddr*)&address, sizeof(address));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        int err = errno;
        // errno is saved before close, and *fd reset, so a failure leaves nothing open.
        close(*fd);
        *fd = -1;
        return PipeErrnoToWin32(err);
    }
    return ERROR_SUCCESS;
}

} // namespace

int ConnectPipe(const std::string& dir, PipeConnection& connection)
{
    connection.Close();
    // Named on the command line: it must not depend on the folder the process happens to be in.
    if (dir.empty() || dir[0] != '/')
        return ERROR_FILE_NOT_FOUND;
    // The launcher binds the socket by its full path: a longer one cannot be its pipe.
    if (PipeSocketPath(dir).empty())
        return ERROR_FILENAME_EXCED_RANGE;
    int folder = -1;
    // The folder is opened and checked first, then the socket is looked up through that descriptor
    // rather than by path.
    int rc = OpenPipeFolder(dir, &folder);
    if (rc != ERROR_SUCCESS)
        return rc;
    int socketFile = -1;
    rc = OpenSocketFileAt(folder, PIPE_SOCKET_NAME, &socketFile);
    // The folder descriptor is needed only to open the socket, so it is closed on success and
    // failure alike.
    close(folder);
    if (rc != ERROR_SUCCESS)
        return rc;
    CallConnectHook(CONNECT_PIPE_SOCKET_CHECKED, dir);
    int fd = -1;
    rc = ConnectThrough(socketFile, &fd);
    // Once connected the path descriptor is done with, so it is closed either way.
    close(socketFile);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The listener's user, as it was when it began to listen: only the user the pipe is for.
    struct ucred peer;
    socklen_t size = sizeof(peer);
    // A listener of another user is refused even when the folder passed: a root process acting for
    // uid 1000 turns away a listener of root's.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer) ||
        peer.uid != PipeOwnerUid()) {
        close(fd);
        return ERROR_ACCESS_DENIED;
    }
    PipeConnection made(fd);
    connection.Adopt(made);
    return ERROR_SUCCESS;
}

void SetConnectPipeHook(ConnectPipeHook hook)
{
    // Takes effect at ConnectPipe's next hook point.
    g_connectHook.store(hook);
}

} // namespace HLX
