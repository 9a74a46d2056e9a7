#include "platform/privatetemp.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/tempfolder.h"

namespace HLX {

namespace {

// "<$TMPDIR or /tmp>/<prefix>XXXXXX" into out; false (out emptied) when it does not fit.
bool TempTemplate(const char* prefix, char* out, unsigned size)
{
    int n = snprintf(out, size, "%s/%sXXXXXX", fs::TempFolder(), prefix);
    if (n < 0 || (unsigned)n >= size) {
        if (size)
            out[0] = '\0';
        return false;
    }
    return true;
}

} // namespace

bool MakePrivateTempDir(const char* prefix, char* out, unsigned size)
{
    if (!TempTemplate(prefix, out, size))
        return false;
    if (!mkdtemp(out)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

int MakePrivateTempFile(const char* prefix, char* out, unsigned size)
{
    if (!TempTemplate(prefix, out, size))
        return -1;
    // mkostemp creates the file exclusively with mode 0600 whatever the umask.
    int fd = mkostemp(out, O_CLOEXEC);
    if (fd < 0)
        out[0] = '\0';
    return fd;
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
