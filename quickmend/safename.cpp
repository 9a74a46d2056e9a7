#include "safename.h"

namespace HLX {

static bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

static bool IsDriveLetter(const char* name)
{
    char c = name[0];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter && name[1] == ':';
}

bool IsSafeRelativeName(const char* name)
{
    if (!name || name[0] == '\0')
        return false;
    if (IsSeparator(name[0]) || IsDriveLetter(name))
        return false;

    const char* start = name;
    for (const char* p = name;; p++) {
        if (*p != '\0' && !IsSeparator(*p))
            continue;
        // One component is [start, p).
        long length = p - start;
        if (length == 0)
            return false;
        if (length == 1 && start[0] == '.')
            return false;
        if (length == 2 && start[0] == '.' && start[1] == '.')
            return false;
        if (*p == '\0')
            return true;
        start = p + 1;
    }
}

} // namespace HLX
