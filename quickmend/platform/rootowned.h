#pragma once
// Whether a path can be changed by root alone: what a process running as root may rely on. Only
// lstat is used, so a link is seen as a link and never followed.
#include <sys/types.h>

#include <string>

namespace HLX {

enum RootOwnedResult {
    ROOT_OWNED = 0,          // the path and every folder above it belong to root, changeable by root alone
    ROOT_OWNED_MISSING,      // the path or a folder above it does not exist
    ROOT_OWNED_NOT_ABSOLUTE, // not an absolute path, or one with "." or ".." in it
    ROOT_OWNED_UNREADABLE,   // lstat failed for another reason
    ROOT_OWNED_LINK,         // a symbolic link
    ROOT_OWNED_OTHER_OWNER,  // belongs to another user
    ROOT_OWNED_GROUP_WRITABLE,
    ROOT_OWNED_WORLD_WRITABLE
};

// What the check found first, walking from the path up to "/".
struct RootOwnedFinding {
    RootOwnedResult result = ROOT_OWNED;
    std::string path; // the path or folder the result is about
    uid_t owner = 0;  // with ROOT_OWNED_OTHER_OWNER
    int error = 0;    // the errno of ROOT_OWNED_MISSING and ROOT_OWNED_UNREADABLE
};

// Looks at path, then at every folder above it up to "/": none may be a link, each must belong to
// root and be writable by neither its group nor others. A sticky folder above the path (such as /tmp)
// may be writable: others cannot rename or remove root's entry in it. finding (optional) says where
// and why not.
RootOwnedResult CheckRootOwned(const std::string& path, RootOwnedFinding* finding = nullptr);

// The finding as one line of text ("/opt/zarn is writable by its group").
std::string DescribeRootOwnedFinding(const RootOwnedFinding& finding);

} // namespace HLX
