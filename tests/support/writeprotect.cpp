#include "support/writeprotect.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zarntest {

namespace {

// Sets or clears the immutable flag; 0 or the errno.
int SetImmutable(const std::string& path, bool on)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int flags = 0;
    int err = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        err = errno;
    } else {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
            err = errno;
    }
    close(fd);
    return err;
}

} // namespace

WriteProtect::WriteProtect(const std::string& path) : m_path(path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        m_why = path + ": " + strerror(errno);
        return;
    }
    if (geteuid() != 0) {
        m_mode = st.st_mode & 07777;
        if (chmod(path.c_str(), m_mode & ~0222u) == 0)
            m_how = How::Mode;
        else
            m_why = std::string("chmod: ") + strerror(errno);
        return;
    }
    const int err = SetImmutable(path, true);
    if (err == 0)
        m_how = How::Immutable;
    else
        m_why = std::string("root passes permission bits by, and the immutable flag cannot be set here (") +
                strerror(err) + ")";
}

WriteProtect::~WriteProtect()
{
    if (m_how == How::Mode)
        chmod(m_path.c_str(), m_mode);
    else if (m_how == How::Immutable)
        SetImmutable(m_path, false);
}

} // namespace zarntest
