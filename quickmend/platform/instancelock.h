#pragma once
// The single-instance lock that stands in for a named mutex: flock on <pipe dir>/<name>.lock, where
// <pipe dir> is the user's private folder that a second process finds by name (PipeDirectory: the
// runtime folder, else one under the user's home; never a fixed name another user could make first).
// The lock belongs to the open file, so it ends with the process and is not inherited by the programs
// the launcher starts (the file is opened close-on-exec and without following a link).
#include <string>

#include "platform/win32error.h"

namespace HLX {

// Win32 outcome of TryLock that callers branch on.
constexpr long INSTANCE_LOCK_ERROR_NONE = ERROR_SUCCESS;
constexpr long INSTANCE_LOCK_ERROR_ALREADY_EXISTS = ERROR_ALREADY_EXISTS;

class InstanceLock {
public:
    // name: the mutex name the lock file is named after ("ZarnPatch" gives ZarnPatch.lock).
    explicit InstanceLock(const char* name = "ZarnPatch");
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another holder (another process, or another InstanceLock of this one) has it. When
    // the lock file cannot be made at all the result is true, as a failed CreateMutex is not
    // "already exists": a broken folder must not keep the only launcher from starting.
    bool TryLock();
    // INSTANCE_LOCK_ERROR_NONE, INSTANCE_LOCK_ERROR_ALREADY_EXISTS, or the Win32 meaning of the
    // failure that left the lock unheld.
    long LastError() const { return m_error; }
    bool IsHeld() const { return m_fd >= 0; }
    // Gives the lock up (the destructor does so too).
    void Unlock();
    // <pipe dir>/<name>.lock; empty when there is no such folder.
    const std::string& path() const { return m_path; }

private:
    std::string m_name;
    std::string m_path;
    int m_fd;
    long m_error;
};

} // namespace HLX
