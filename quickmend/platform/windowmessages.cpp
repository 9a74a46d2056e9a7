#include "platform/windowmessages.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/pipe.h"

namespace HLX {

namespace {

// Wire format, native byte order (both ends run on this machine).
constexpr uint32_t kRequestMagic = 0x314d575au; // "ZWM1"
constexpr uint32_t kReplyMagic = 0x314e575au;   // "ZWN1"
constexpr size_t kRequestSize = 32;             // magic, message, wParam, lParam, sequence
constexpr size_t kReplySize = 24;               // magic, 0, sequence, result
constexpr char kSeparator = '#';
constexpr char kWindowsFolder[] = "windows";

void PutU32(unsigned char* p, uint32_t v) { memcpy(p, &v, 4); }
void PutU64(unsigned char* p, uint64_t v) { memcpy(p, &v, 8); }
uint32_t GetU32(const unsigned char* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
uint64_t GetU64(const unsigned char* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

std::string Escape(const char* text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        if (*p < 0x20 || *p == 0x7f || *p == '%' || *p == '/' || *p == (unsigned char)kSeparator) {
            out += '%';
            out += hex[*p >> 4];
            out += hex[*p & 15];
        } else {
            out += (char)*p;
        }
    }
    return out;
}

// The windows folder, open and checked like the folder above it (ours and private; create: both made
// when missing); -1 when it cannot be had.
int OpenWindowFolder(bool create)
{
    std::string dir;
    int shared = -1;
    if (OpenPipeDirectory(create, &dir, &shared) != ERROR_SUCCESS)
        return -1;
    int folder = -1;
    OpenPrivateFolderAt(shared, kWindowsFolder, create, &folder);
    close(shared);
    return folder;
}

// The socket's name in the windows folder; empty when it is too long to reach.
std::string SocketName(const char* windowClass, const char* title)
{
    if (!windowClass || !title)
        return std::string();
    std::string name = Escape(windowClass) + kSeparator + Escape(title);
    return name.size() <= SOCKET_NAME_AT_MAX ? name : std::string();
}

// A datagram socket connected to the window name in folder, bound to an autobound address so the
// window can answer. -1 when nothing listens there; a socket file nobody listens on is removed.
int ConnectWindow(int folder, const std::string& name)
{
    struct sockaddr_un address;
    if (!FillSocketAddressAt(folder, name.c_str(), &address))
        return -1;
    struct stat before;
    if (fstatat(folder, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(before.st_mode))
        return -1;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sa_family_t family = AF_UNIX;
    if (bind(fd, (const struct sockaddr*)&family, sizeof(family)) != 0) {
        close(fd);
        return -1;
    }
    int rc;
    do {
        rc = connect(fd, (const struct sockaddr*)&address, sizeof(address));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int err = errno;
        close(fd);
        // Left by a window that has gone: remove it, unless it was replaced meanwhile.
        struct stat now;
        if (err == ECONNREFUSED && fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISSOCK(now.st_mode) && now.st_dev == before.st_dev && now.st_ino == before.st_ino)
            unlinkat(folder, name.c_str(), 0);
        return -1;
    }
    return fd;
}

// The socket names in folder that may belong to the window, in name order.
std::vector<std::string> Candidates(int folder, const char* windowClass, const char* title)
{
    std::vector<std::string> names;
    if (!title)
        return names;
    if (windowClass) {
        std::string name = SocketName(windowClass, title);
        if (!name.empty())
            names.push_back(name);
        return names;
    }
    std::string suffix = kSeparator + Escape(title);
    // A listing of its own: a duplicate would share the folder's reading position.
    int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!d) {
        if (listing >= 0)
            close(listing);
        return names;
    }
    while (struct dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        // The class part holds no separator (it is escaped), so the first one ends it.
        size_t sep = name.find(kSeparator);
        if (sep != std::string::npos && name.compare(sep, std::string::npos, suffix) == 0)
            names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

int64_t MonotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

uint64_t NextSequence()
{
    static std::atomic<uint64_t> counter{0};
    return ((uint64_t)getpid() << 32) ^ ++counter;
}

// One request over a connected socket; true when the window answered in time.
bool Exchange(int fd, const WindowMessage& request, int64_t* result, int timeoutMs)
{
    uint64_t sequence = NextSequence();
    unsigned char out[kRequestSize];
    PutU32(out, kRequestMagic);
    PutU32(out + 4, request.message);
    PutU64(out + 8, request.wParam);
    PutU64(out + 16, request.lParam);
    PutU64(out + 24, sequence);
    ssize_t sent;
    do {
        // A window too hung to drain its queue makes this fail at once instead of blocking.
        sent = send(fd, out, sizeof(out), MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != (ssize_t)sizeof(out))
        return false;

    int64_t deadline = MonotonicMs() + std::max(timeoutMs, 0);
    for (;;) {
        int64_t left = deadline - MonotonicMs();
        if (left < 0)
            return false;
        struct pollfd p = {fd, POLLIN, 0};
        int rc = poll(&p, 1, (int)std::min<int64_t>(left, 1 << 30));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0)
            return false;
        unsigned char in[kReplySize + 1];
        ssize_t got = recv(fd, in, sizeof(in), MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return false;
        if (got == (ssize_t)kReplySize && GetU32(in) == kReplyMagic && GetU64(in + 8) == sequence) {
            if (result)
                *result = (int64_t)GetU64(in + 16);
            return true;
        }
    }
}

} // namespace

std::string WindowMessageDirectory()
{
    const std::string dir = PipeDirectory();
    return dir.empty() ? dir : dir + "/" + kWindowsFolder;
}

std::string WindowMessageSocketPath(const char* windowClass, const char* title)
{
    const std::string name = SocketName(windowClass, title);
    const std::string dir = WindowMessageDirectory();
    return name.empty() || dir.empty() ? std::string() : dir + "/" + name;
}

WindowMessageListener::WindowMessageListener() : m_fd(-1), m_folder(-1), m_device(0), m_inode(0) {}

WindowMessageListener::~WindowMessageListener() { Close(); }

bool WindowMessageListener::Listen(const char* windowClass, const char* title)
{
    Close();
    const std::string name = SocketName(windowClass, title);
    if (name.empty())
        return false;
    const int folder = OpenWindowFolder(true);
    struct sockaddr_un address;
    if (!FillSocketAddressAt(folder, name.c_str(), &address)) {
        if (folder >= 0)
            close(folder);
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        close(folder);
        return false;
    }
    // The kernel then attaches each sender's credentials, which Dispatch checks.
    int on = 1;
    int rc = setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on));
    if (rc == 0)
        rc = bind(fd, (const struct sockaddr*)&address, sizeof(address));
    if (rc != 0 && errno == EADDRINUSE) {
        int live = ConnectWindow(folder, name); // removes a stale socket
        if (live >= 0)
            close(live);
        else
            rc = bind(fd, (const struct sockaddr*)&address, sizeof(address));
    }
    struct stat st;
    if (rc != 0 || fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        close(fd);
        close(folder);
        return false;
    }
    m_fd = fd;
    m_folder = folder;
    m_name = name;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return true;
}

void WindowMessageListener::Dispatch(const std::function<int64_t(const WindowMessage&)>& handler)
{
    if (m_fd < 0)
        return;
    for (;;) {
        unsigned char in[kRequestSize + 1];
        struct sockaddr_un from;
        union {
            struct cmsghdr header;
            char space[CMSG_SPACE(sizeof(struct ucred))];
        } control;
        struct iovec iov = {in, sizeof(in)};
        struct msghdr msg;
        memset(&msg, 0, sizeof(msg));
        memset(&from, 0, sizeof(from));
        msg.msg_name = &from;
        msg.msg_namelen = sizeof(from);
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control.space;
        msg.msg_controllen = sizeof(control.space);
        ssize_t got = recvmsg(m_fd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return;

        bool sameUser = false;
        for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
                c->cmsg_len >= CMSG_LEN(sizeof(struct ucred))) {
                struct ucred cred;
                memcpy(&cred, CMSG_DATA(c), sizeof(cred));
                sameUser = cred.uid == getuid();
            }
        }
        bool answerable = msg.msg_namelen > sizeof(sa_family_t);
        if (!sameUser || !answerable || got != (ssize_t)kRequestSize || (msg.msg_flags & MSG_TRUNC) ||
            GetU32(in) != kRequestMagic)
            continue;

        WindowMessage request;
        request.message = GetU32(in + 4);
        request.wParam = GetU64(in + 8);
        request.lParam = GetU64(in + 16);
        int64_t result = handler ? handler(request) : 0;
        unsigned char out[kReplySize];
        PutU32(out, kReplyMagic);
        PutU32(out + 4, 0);
        PutU64(out + 8, GetU64(in + 24));
        PutU64(out + 16, (uint64_t)result);
        // A sender that gave up has closed its socket: nothing to do about a failed answer.
        sendto(m_fd, out, sizeof(out), MSG_DONTWAIT | MSG_NOSIGNAL, (const struct sockaddr*)&from,
               msg.msg_namelen);
    }
}

void WindowMessageListener::Close()
{
    if (m_fd < 0)
        return;
    close(m_fd);
    m_fd = -1;
    struct stat st;
    if (fstatat(m_folder, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == m_device &&
        st.st_ino == m_inode)
        unlinkat(m_folder, m_name.c_str(), 0);
    close(m_folder);
    m_folder = -1;
    m_name.clear();
}

bool FindTopLevelWindow(const char* windowClass, const char* title)
{
    // Only a private folder of ours: a socket elsewhere could be anyone's.
    const int folder = OpenWindowFolder(false);
    if (folder < 0)
        return false;
    bool found = false;
    for (const std::string& name : Candidates(folder, windowClass, title)) {
        int fd = ConnectWindow(folder, name);
        if (fd >= 0) {
            close(fd);
            found = true;
            break;
        }
    }
    close(folder);
    return found;
}

bool SendWindowMessage(const char* windowClass, const char* title, uint32_t message, uint64_t wParam,
                       uint64_t lParam, int64_t* result, int timeoutMs)
{
    const int folder = OpenWindowFolder(false);
    if (folder < 0)
        return false;
    bool answered = false;
    for (const std::string& name : Candidates(folder, windowClass, title)) {
        int fd = ConnectWindow(folder, name);
        if (fd < 0)
            continue;
        // The first live window is the one found, as FindWindow finds one.
        WindowMessage request = {message, wParam, lParam};
        answered = Exchange(fd, request, result, timeoutMs);
        close(fd);
        break;
    }
    close(folder);
    return answered;
}

} // namespace HLX
