#include "platform/privatetemp.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/tempfolder.h"

namespace HLX {

bool MakePrivateTempDir(const char* prefix, char* out, unsigned size)
{
    int n = snprintf(out, size, "%s/%sXXXXXX", fs::TempFolder(), prefix);
    if (n < 0 || (unsigned)n >= size) {
        if (size)
            out[0] = '\0';
        return false;
    }
    if (!mkdtemp(out)) {
        out[0] = '\0';
        return false;
    }
    return true;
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
