#include "platform/windowmessages.h"

#include <dirent.h>
#include <errno.h>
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

// Both folders exist (create: made when missing), are ours and private.
bool CheckFolders(bool create)
{
    return CheckPipeDirectory(PipeDirectory(), create) == ERROR_SUCCESS &&
           CheckPipeDirectory(WindowMessageDirectory(), create) == ERROR_SUCCESS;
}

// A datagram socket connected to the window at path, bound to an autobound address so the window
// can answer. -1 when nothing listens there; a socket file nobody listens on is removed.
int ConnectWindow(const std::string& path)
{
    struct sockaddr_un address;
    if (!FillSocketAddress(path, &address))
        return -1;
    struct stat before;
    if (lstat(path.c_str(), &before) != 0 || !S_ISSOCK(before.st_mode))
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
        if (err == ECONNREFUSED && lstat(path.c_str(), &now) == 0 && S_ISSOCK(now.st_mode) &&
            now.st_dev == before.st_dev && now.st_ino == before.st_ino)
            unlink(path.c_str());
        return -1;
    }
    return fd;
}

// The socket paths that may belong to the window, in name order.
std::vector<std::string> Candidates(const char* windowClass, const char* title)
{
    std::vector<std::string> paths;
    // Only a private folder of ours: a socket elsewhere could be anyone's.
    std::string dir = WindowMessageDirectory();
    if (!title || !CheckFolders(false))
        return paths;
    if (windowClass) {
        std::string path = WindowMessageSocketPath(windowClass, title);
        if (!path.empty())
            paths.push_back(path);
        return paths;
    }
    std::string suffix = kSeparator + Escape(title);
    DIR* d = opendir(dir.c_str());
    if (!d)
        return paths;
    while (struct dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        // The class part holds no separator (it is escaped), so the first one ends it.
        size_t sep = name.find(kSeparator);
        if (sep != std::string::npos && name.compare(sep, std::string::npos, suffix) == 0)
            paths.push_back(dir + "/" + name);
    }
    closedir(d);
    std::sort(paths.begin(), paths.end());
    return paths;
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

std::string WindowMessageDirectory() { return PipeDirectory() + "/windows"; }

std::string WindowMessageSocketPath(const char* windowClass, const char* title)
{
    if (!windowClass || !title)
        return std::string();
    std::string path = WindowMessageDirectory() + "/" + Escape(windowClass) + kSeparator + Escape(title);
    if (path.size() >= sizeof(((struct sockaddr_un*)nullptr)->sun_path))
        return std::string();
    return path;
}

WindowMessageListener::WindowMessageListener() : m_fd(-1), m_device(0), m_inode(0) {}

WindowMessageListener::~WindowMessageListener() { Close(); }

bool WindowMessageListener::Listen(const char* windowClass, const char* title)
{
    Close();
    std::string path = WindowMessageSocketPath(windowClass, title);
    struct sockaddr_un address;
    if (!FillSocketAddress(path, &address) || !CheckFolders(true))
        return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // The kernel then attaches each sender's credentials, which Dispatch checks.
    int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on)) != 0) {
        close(fd);
        return false;
    }
    int rc = bind(fd, (const struct sockaddr*)&address, sizeof(address));
    if (rc != 0 && errno == EADDRINUSE) {
        int live = ConnectWindow(path); // removes a stale socket
        if (live >= 0) {
            close(live);
            close(fd);
            return false;
        }
        rc = bind(fd, (const struct sockaddr*)&address, sizeof(address));
    }
    struct stat st;
    if (rc != 0 || lstat(path.c_str(), &st) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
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
    if (lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_device && st.st_ino == m_inode)
        unlink(m_path.c_str());
    m_path.clear();
}

bool FindTopLevelWindow(const char* windowClass, const char* title)
{
    for (const std::string& path : Candidates(windowClass, title)) {
        int fd = ConnectWindow(path);
        if (fd >= 0) {
            close(fd);
            return true;
        }
    }
    return false;
}

bool SendWindowMessage(const char* windowClass, const char* title, uint32_t message, uint64_t wParam,
                       uint64_t lParam, int64_t* result, int timeoutMs)
{
    for (const std::string& path : Candidates(windowClass, title)) {
        int fd = ConnectWindow(path);
        if (fd < 0)
            continue;
        // The first live window is the one found, as FindWindow finds one.
        WindowMessage request = {message, wParam, lParam};
        bool answered = Exchange(fd, request, result, timeoutMs);
        close(fd);
        return answered;
    }
    return false;
}

} // namespace HLX
