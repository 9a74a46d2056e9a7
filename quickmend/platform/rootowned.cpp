#include "platform/rootowned.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

namespace HLX {

namespace {

// The path without repeated or trailing slashes; false unless it is absolute and holds no "." or ".."
// (a check of the folders above the text must be a check of the folders above the file).
bool PlainAbsolutePath(const std::string& path, std::string* out)
{
    if (path.empty() || path[0] != '/')
        return false;
    out->clear();
    size_t at = 0;
    while (at < path.size()) {
        while (at < path.size() && path[at] == '/')
            ++at;
        const size_t end = path.find('/', at);
        const std::string part = path.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part.empty())
            break;
        if (part == "." || part == "..")
            return false;
        *out += "/" + part;
        at = end == std::string::npos ? path.size() : end;
    }
    if (out->empty())
        *out = "/";
    return true;
}

std::string Parent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

RootOwnedResult Found(RootOwnedFinding* finding, RootOwnedResult result, const std::string& path, uid_t owner = 0,
                      int error = 0)
{
    if (finding) {
        finding->result = result;
        finding->path = path;
        finding->owner = owner;
        finding->error = error;
    }
    return result;
}

} // namespace

RootOwnedResult CheckRootOwned(const std::string& path, RootOwnedFinding* finding)
{
    std::string at;
    if (!PlainAbsolutePath(path, &at))
        return Found(finding, ROOT_OWNED_NOT_ABSOLUTE, path);
    for (bool above = false;; above = true) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) {
            const int err = errno;
            return Found(finding, err == ENOENT || err == ENOTDIR ? ROOT_OWNED_MISSING : ROOT_OWNED_UNREADABLE, at, 0,
                         err);
        }
        if (S_ISLNK(st.st_mode))
            return Found(finding, ROOT_OWNED_LINK, at);
        if (st.st_uid != 0)
            return Found(finding, ROOT_OWNED_OTHER_OWNER, at, st.st_uid);
        // Others may add to a sticky folder of root's (a /tmp), but the entry below it, already found
        // to be root's, can be renamed or removed by root alone. The path itself may not be one.
        const bool keepsRootsEntries = above && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
        if ((st.st_mode & S_IWGRP) && !keepsRootsEntries)
            return Found(finding, ROOT_OWNED_GROUP_WRITABLE, at);
        if ((st.st_mode & S_IWOTH) && !keepsRootsEntries)
            return Found(finding, ROOT_OWNED_WORLD_WRITABLE, at);
        if (at == "/")
            return Found(finding, ROOT_OWNED, path);
        at = Parent(at);
    }
}

std::string DescribeRootOwnedFinding(const RootOwnedFinding& finding)
{
    const std::string& p = finding.path;
    switch (finding.result) {
    case ROOT_OWNED:
        return p + " can be changed by root alone";
    case ROOT_OWNED_MISSING:
    case ROOT_OWNED_UNREADABLE:
        return p + ": " + strerror(finding.error);
    case ROOT_OWNED_NOT_ABSOLUTE:
        return p + " is not a plain absolute path";
    case ROOT_OWNED_LINK:
        return p + " is a symbolic link";
    case ROOT_OWNED_OTHER_OWNER:
        return p + " belongs to user " + std::to_string((unsigned long)finding.owner) + ", not to root";
    case ROOT_OWNED_GROUP_WRITABLE:
        return p + " is writable by its group";
    case ROOT_OWNED_WORLD_WRITABLE:
        return p + " is writable by others";
    }
    return p;
}

} // namespace HLX
