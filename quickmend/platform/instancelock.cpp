/*
 * TryLock opens <name>.lock by descriptor inside the folder OpenPipeDirectory gives, then flocks
 * it without waiting. The descriptor kept in m_fd is the lock, so closing it in Unlock or the
 * destructor ends it. m_error records each attempt's outcome for LastError.
 */
#include "platform/instancelock.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/filelock.h"
#include "platform/pipe.h"

namespace HLX {

InstanceLock::InstanceLock(const char* name) : m_name(name ? name : ""), m_fd(-1), m_error(INSTANCE_LOCK_ERROR_NONE) {}

InstanceLock::~InstanceLock() { Unlock(); }

void InstanceLock::Unlock()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

bool InstanceLock::TryLock()
{
    // When the lock is already held there is no new attempt, and m_error keeps its value.
    if (m_fd >= 0)
        return true;
    std::string dir;
    int folder = -1;
    int err = OpenPipeDirectory(true, &dir, &folder);
    const std::string file = m_name + ".lock";
    m_path = dir.empty() ? dir : dir + "/" + file;
    // An empty name or one containing '/' is reported as ERROR_FILE_NOT_FOUND; like a folder
    // failure, it still returns true.
    if (err != ERROR_SUCCESS || m_name.empty() || m_name.find('/') != std::string::npos) {
        if (folder >= 0)
            close(folder);
        m_error = err != ERROR_SUCCESS ? err : ERROR_FILE_NOT_FOUND;
        return true;
    }
    // Opened inside the folder just checked, however long its path.
    int fd;
    do {
        fd = openat(folder, file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    // errno is saved before close(folder) can change it.
    const int openErr = errno;
    close(folder);
    if (fd < 0) {
        m_error = PipeErrnoToWin32(openErr);
        return true;
    }
    const int saved = TryExclusiveFlock(fd);
    if (saved != 0) {
        close(fd);
        // Only EWOULDBLOCK, meaning another open file holds the lock, gives false; any other flock
        // failure returns true with the lock unheld.
        if (saved == EWOULDBLOCK) {
            m_error = INSTANCE_LOCK_ERROR_ALREADY_EXISTS;
            return false;
        }
        m_error = PipeErrnoToWin32(saved);
        return true;
    }
    m_fd = fd;
    m_error = INSTANCE_LOCK_ERROR_NONE;
    return true;
}

} // namespace HLX
