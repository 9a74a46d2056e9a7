#pragma once
// The calls of a write-access probe: may this process change a file, remove it, or make entries in a
// folder. Each answers with the Win32 meaning of its outcome, so EACCES, EPERM and EROFS all read as
// ERROR_ACCESS_DENIED and a missing file as ERROR_FILE_NOT_FOUND. Stored paths ('\') are accepted.
#include <stdint.h>

#include "platform/win32error.h"

namespace HLX {

// What the probe needs of a file's attributes: its mode, to put back exactly as it was.
struct FileAttributes {
    uint32_t mode = 0;

    // Read-only: nobody has a write permission bit.
    bool IsReadOnly() const;
    // The mode with the read-only attribute cleared (the owner may write).
    uint32_t WithoutReadOnly() const;
};

// The file's attributes (stat, following links).
long GetFileAttributesOf(const char* path, FileAttributes* out);
// Sets the permission bits of attributes.mode on the file.
long SetFileAttributesOf(const char* path, const FileAttributes& attributes);
// Opens the existing file for writing and closes it at once: nothing is created, truncated or written.
long TryOpenForWriting(const char* path);
// Whether the file could be removed: write and search access to its folder, no immutable or
// append-only flag on the file, and the sticky folder's owner rule.
long TryDeleteAccess(const char* path);
// Whether entries could be made in the folder: write and search access to it.
long TryFolderWriteAccess(const char* path);

} // namespace HLX
