#include "platform/proclist.h"

#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace HLX {

bool ListProcessIds(std::vector<pid_t>* ids)
{
    ids->clear();
    DIR* dir = opendir("/proc");
    if (!dir)
        return false;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9')
            continue;
        long value = 0;
        bool digits = true;
        for (const char* p = name; *p && digits; ++p) {
            digits = *p >= '0' && *p <= '9';
            value = value * 10 + (*p - '0');
            digits = digits && value <= INT_MAX;
        }
        if (digits)
            ids->push_back(static_cast<pid_t>(value));
    }
    closedir(dir);
    return true;
}

bool ReadProcessBaseName(pid_t pid, std::string* name)
{
    name->clear();
    char link[64];
    snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
    char target[PATH_MAX + 1];
    ssize_t n = readlink(link, target, PATH_MAX);
    if (n <= 0)
        return false;
    target[n] = '\0';
    // The kernel marks an executable that was replaced or removed since the start.
    static const char kDeleted[] = " (deleted)";
    size_t length = static_cast<size_t>(n);
    if (length > sizeof kDeleted - 1 && strcmp(target + length - (sizeof kDeleted - 1), kDeleted) == 0)
        target[length - (sizeof kDeleted - 1)] = '\0';
    const char* slash = strrchr(target, '/');
    *name = slash ? slash + 1 : target;
    return !name->empty();
}

} // namespace HLX
