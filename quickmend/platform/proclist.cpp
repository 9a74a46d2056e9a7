#include "platform/proclist.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/decimal.h"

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
        uint64_t value = 0;
        if (ParseWholeDecimal(name, &value) && value <= INT_MAX)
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

namespace {

// True when one of the command line's arguments holds one of the prefixes.
bool CommandLineNames(pid_t pid, const std::string& slashed, const std::string& backslashed)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/cmdline", static_cast<int>(pid));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string line;
    char buffer[4096];
    ssize_t n;
    // A command line longer than this names no setup of ours.
    while (line.size() < 256 * 1024 && (n = read(fd, buffer, sizeof buffer)) > 0)
        line.append(buffer, static_cast<size_t>(n));
    close(fd);
    std::replace(line.begin(), line.end(), '\0', '\n');
    return line.find(slashed) != std::string::npos || line.find(backslashed) != std::string::npos;
}

bool HoldsFileBelow(pid_t pid, const std::string& slashed)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/fd", static_cast<int>(pid));
    DIR* dir = opendir(path);
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        char link[96];
        // A name that does not fit is no descriptor's.
        if (snprintf(link, sizeof link, "%s/%s", path, entry->d_name) >= (int)sizeof link)
            continue;
        char target[PATH_MAX + 1];
        ssize_t n = readlink(link, target, PATH_MAX);
        if (n > 0 && static_cast<size_t>(n) > slashed.size() &&
            strncmp(target, slashed.c_str(), slashed.size()) == 0) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

} // namespace

bool IsFolderInUse(const std::string& folder)
{
    if (folder.size() < 2 || folder[0] != '/')
        return false;
    std::string slashed = folder;
    while (slashed.size() > 1 && slashed.back() == '/')
        slashed.pop_back();
    slashed += '/';
    std::string backslashed = slashed;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    std::vector<pid_t> ids;
    if (!ListProcessIds(&ids))
        return false;
    const pid_t self = getpid();
    const uid_t user = getuid();
    for (pid_t pid : ids) {
        if (pid == self)
            continue;
        char path[64];
        snprintf(path, sizeof path, "/proc/%d", static_cast<int>(pid));
        struct stat info;
        if (stat(path, &info) != 0 || info.st_uid != user)
            continue;
        if (CommandLineNames(pid, slashed, backslashed) || HoldsFileBelow(pid, slashed))
            return true;
    }
    return false;
}

} // namespace HLX
