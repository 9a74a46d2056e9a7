/*
 * Makes and removes short-lived private folders and files for this user, judging a folder private
 * by its owner and exact mode. MakePrivateTempFile puts the file in the runtime folder when
 * IsPrivateFolderOf accepts it, and otherwise makes a fresh 0700 folder with mkdtemp in the
 * temporary folder and creates the file inside it. The remove functions undo exactly what was
 * made. Paths are built by NameTemplate into caller buffers, which are emptied on failure so no
 * half-made path is reported.
 */
#include "platform/privatetemp.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/tempfolder.h"

namespace HLX {

namespace {

// "<folder>/<prefix>XXXXXX" into out; false (out emptied) when it does not fit.
bool NameTemplate(const char* folder, const char* prefix, char* out, unsigned size)
{
    // With size 20 and the path "/tmp/zarnpatch.XXXXXX" (21 characters) snprintf returns 21, which
    // is at least 20, so the result is false.
    int n = snprintf(out, size, "%s/%sXXXXXX", folder, prefix);
    if (n < 0 || (unsigned)n >= size) {
        if (size)
            out[0] = '\0';
        return false;
    }
    return true;
}

bool TempTemplate(const char* prefix, char* out, unsigned size)
{
    return NameTemplate(fs::TempFolder(), prefix, out, size);
}

// $XDG_RUNTIME_DIR when nobody but this user can enter it or put anything there; else null.
const char* PrivateRuntimeFolder()
{
    const char* dir = getenv("XDG_RUNTIME_DIR");
    // geteuid and not PipeOwnerUid: the folder must belong to the user this process runs as, who
    // makes the file.
    return IsPrivateFolderOf(dir, geteuid()) ? dir : nullptr;
}

int MakeFileIn(const char* folder, const char* prefix, char* out, unsigned size)
{
    if (!NameTemplate(folder, prefix, out, size))
        return -1;
    // mkostemp creates the file exclusively with mode 0600 whatever the umask.
    int fd = mkostemp(out, O_CLOEXEC);
    if (fd < 0)
        out[0] = '\0';
    return fd;
}

} // namespace

bool IsPrivateFolderOf(const char* dir, uid_t owner)
{
    struct stat st;
    if (!dir || dir[0] != '/' || lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // All of 07777 is compared, so a folder with the sticky or a set-id bit is not private.
    return st.st_uid == owner && (st.st_mode & 07777) == 0700;
}

bool MakePrivateTempDir(const char* prefix, char* out, unsigned size)
{
    if (!TempTemplate(prefix, out, size))
        return false;
    // mkdtemp fills in the Xs in place and makes the folder with mode 0700.
    if (!mkdtemp(out)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

int MakePrivateTempFile(const char* prefix, char* out, unsigned size, char* madeDir, unsigned dirSize)
{
    if (size)
        out[0] = '\0';
    if (!madeDir || dirSize == 0)
        return -1;
    madeDir[0] = '\0';
    if (const char* runtime = PrivateRuntimeFolder())
        return MakeFileIn(runtime, prefix, out, size);
    // In the shared temporary folder, others could see the name or place a link where it goes.
    if (!MakePrivateTempDir(prefix, madeDir, dirSize))
        return -1;
    int fd = MakeFileIn(madeDir, prefix, out, size);
    if (fd < 0) {
        // The folder made for this file is removed when the file cannot be made, so nothing is
        // left behind.
        rmdir(madeDir);
        madeDir[0] = '\0';
    }
    return fd;
}

bool RemovePrivateTempFile(const char* path, const char* madeDir)
{
    bool ok = true;
    // ENOENT counts as removed, so a second removal still returns true.
    if (path && *path && unlink(path) != 0 && errno != ENOENT)
        ok = false;
    if (madeDir && *madeDir && rmdir(madeDir) != 0 && errno != ENOENT)
        ok = false;
    return ok;
}

bool RemovePrivateTempDir(const char* dir, const char* const* names)
{
    bool ok = true;
    char path[4096];
    for (const char* const* name = names; name && *name; ++name) {
        int n = snprintf(path, sizeof(path), "%s/%s", dir, *name);
        if (n < 0 || (unsigned)n >= sizeof(path)) {
            ok = false;
            continue;
        }
        if (unlink(path) != 0 && errno != ENOENT)
            ok = false;
    }
    if (rmdir(dir) != 0 && errno != ENOENT)
        ok = false;
    return ok;
}

} // namespace HLX
