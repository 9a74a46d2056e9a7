#pragma once
// An exclusive lock on a named file that stays in place between its holders: flock on a descriptor
// of the file, which is made when missing and never reached through a link. The lock belongs to the
// open file, so it ends with its holder (the process, or Unlock) and is not handed down to the
// programs the holder starts (the file is opened close-on-exec). The file is only opened for
// reading: whatever stands at the path, not a byte of it is changed.
#include <sys/types.h>

#include <string>

namespace HLX {

enum FileLockResult {
    FILE_LOCK_HELD = 0,       // this object holds the lock
    FILE_LOCK_BUSY,           // another open file of it holds the lock (this process's or another's)
    FILE_LOCK_CANNOT_OPEN,    // the file cannot be opened or made (Error() says why)
    FILE_LOCK_LINK,           // a symbolic link stands at the path
    FILE_LOCK_NOT_A_FILE,     // a folder, or anything else but a regular file, stands at the path
    FILE_LOCK_OTHER_OWNER,    // the file belongs to another user than the one required
    FILE_LOCK_FAILED          // flock itself failed (Error() says why)
};

// flock(LOCK_EX | LOCK_NB) on fd, tried again when a signal cuts it short: 0, or the errno
// (EWOULDBLOCK when another open file of it holds the lock).
int TryExclusiveFlock(int fd);

class FileLock {
public:
    // Any owner will do.
    static constexpr uid_t kAnyOwner = static_cast<uid_t>(-1);

    FileLock() = default;
    ~FileLock() { Unlock(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // One try, without waiting. path: the file, as the system names it; a file made now gets
    // permissions (less the umask). owner: the user the file must belong to, or kAnyOwner. Holding
    // a lock already, the object gives it up first.
    FileLockResult TryLock(const std::string& path, unsigned permissions, uid_t owner = kAnyOwner);
    // Gives the lock up (the destructor does so too); the file stays.
    void Unlock();

    bool IsHeld() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }
    // The errno of FILE_LOCK_CANNOT_OPEN and FILE_LOCK_FAILED.
    int Error() const { return m_error; }
    // The file's owner, with FILE_LOCK_OTHER_OWNER.
    uid_t FoundOwner() const { return m_foundOwner; }

    // The outcome of the last try as one line naming the path ("... is a symbolic link").
    std::string Describe(FileLockResult result) const;

private:
    std::string m_path;
    int m_fd = -1;
    int m_error = 0;
    uid_t m_owner = kAnyOwner;
    uid_t m_foundOwner = kAnyOwner;
};

} // namespace HLX
