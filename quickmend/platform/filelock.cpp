#include "platform/filelock.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HLX {

namespace {

// What stands at a path the open refused: a link and a non-file are named as such, whatever errno
// the open gave for them (ELOOP, EISDIR, ENXIO for a socket...).
FileLockResult ClassifyRefusal(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return FILE_LOCK_CANNOT_OPEN;
    if (S_ISLNK(st.st_mode))
        return FILE_LOCK_LINK;
    if (!S_ISREG(st.st_mode))
        return FILE_LOCK_NOT_A_FILE;
    return FILE_LOCK_CANNOT_OPEN;
}

std::string UserName(uid_t uid)
{
    return uid == 0 ? std::string("root") : "user " + std::to_string(uid);
}

} // namespace

int TryExclusiveFlock(int fd)
{
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

void FileLock::Unlock()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

FileLockResult FileLock::TryLock(const std::string& path, unsigned permissions, uid_t owner)
{
    Unlock();
    m_path = path;
    m_error = 0;
    m_owner = owner;
    m_foundOwner = kAnyOwner;

    // Read-only and non-blocking: a fifo or a device put in its place neither holds the open up nor
    // sees a write.
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                  static_cast<mode_t>(permissions & 0777));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = errno;
        return ClassifyRefusal(path);
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        m_error = errno;
        close(fd);
        return FILE_LOCK_CANNOT_OPEN;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return FILE_LOCK_NOT_A_FILE;
    }
    if (owner != kAnyOwner && st.st_uid != owner) {
        m_foundOwner = st.st_uid;
        close(fd);
        return FILE_LOCK_OTHER_OWNER;
    }
    m_error = TryExclusiveFlock(fd);
    if (m_error != 0) {
        close(fd);
        return m_error == EWOULDBLOCK ? FILE_LOCK_BUSY : FILE_LOCK_FAILED;
    }
    m_fd = fd;
    return FILE_LOCK_HELD;
}

std::string FileLock::Describe(FileLockResult result) const
{
    switch (result) {
    case FILE_LOCK_HELD:
        return "Holding the lock file " + m_path;
    case FILE_LOCK_BUSY:
        return "The lock file " + m_path + " is held by another process";
    case FILE_LOCK_CANNOT_OPEN:
        return "Cannot open the lock file " + m_path + ": " + strerror(m_error);
    case FILE_LOCK_LINK:
        return "The lock file " + m_path + " is a symbolic link";
    case FILE_LOCK_NOT_A_FILE:
        return "The lock file " + m_path + " is not a regular file";
    case FILE_LOCK_OTHER_OWNER:
        return "The lock file " + m_path + " belongs to " + UserName(m_foundOwner) + ", not to " +
               UserName(m_owner);
    case FILE_LOCK_FAILED:
        return "Cannot lock the lock file " + m_path + ": " + strerror(m_error);
    }
    return "The lock file " + m_path + " cannot be used";
}

} // namespace HLX
