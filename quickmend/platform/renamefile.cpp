#include "platform/renamefile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include "platform/fs.h"

namespace HLX::fs {

int RenameNoReplace(const char* from, const char* to)
{
    char source[kSystemPathMax];
    char target[kSystemPathMax];
    if (!from || !to || !ToSystemPath(from, source, sizeof source) || !ToSystemPath(to, target, sizeof target))
        return ENAMETOOLONG;
    if (int error = HookCall("rename", source, target))
        return error;
    if (renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return 0;
    int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return error;
    // A file system without no-replace renames: check first (not atomic, but never silent).
    struct stat existing;
    if (lstat(target, &existing) == 0)
        return EEXIST;
    return rename(source, target) == 0 ? 0 : errno;
}

} // namespace HLX::fs
