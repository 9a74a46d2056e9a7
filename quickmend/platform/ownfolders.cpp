#include "platform/ownfolders.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32error.h"

namespace HLX {

namespace {

long Failure(int err)
{
    // Something other than a folder stands on the way.
    return err == ENOTDIR || err == EEXIST ? ERROR_PATH_NOT_FOUND : Win32FromErrno(err);
}

// The missing folders of an absolute path, each 0700.
long MakeMissing(const std::string& path)
{
    for (size_t cut = path.find('/', 1);; cut = path.find('/', cut + 1)) {
        const std::string part = path.substr(0, cut);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return Failure(errno);
        if (cut == std::string::npos)
            return ERROR_SUCCESS;
    }
}

// The folder name inside parent, made 0700 when missing and set to 0700 when it is our own real
// folder; -1 with errno set when it cannot be had.
int OpenOwnFolder(int parent, const std::string& name)
{
    if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    int folder = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0 && errno == ELOOP)
        return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return -1;
    struct stat st;
    if (fstat(folder, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) != 0700)
        fchmod(folder, 0700);
    return folder;
}

} // namespace

long MakeOwnFolders(const std::string& home, const std::string& below)
{
    if (home.empty() || home[0] != '/')
        return ERROR_BAD_PATHNAME;
    long rc = MakeMissing(home);
    if (rc != ERROR_SUCCESS)
        return rc;
    int folder = open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return Failure(errno);
    size_t at = 0;
    while (at <= below.size()) {
        size_t end = below.find('/', at);
        if (end == std::string::npos)
            end = below.size();
        const std::string name = below.substr(at, end - at);
        at = end + 1;
        if (name.empty())
            continue;
        if (name == "." || name == "..") {
            close(folder);
            return ERROR_BAD_PATHNAME;
        }
        const int next = OpenOwnFolder(folder, name);
        const int err = errno;
        close(folder);
        if (next < 0)
            return Failure(err);
        folder = next;
    }
    close(folder);
    return ERROR_SUCCESS;
}

} // namespace HLX
