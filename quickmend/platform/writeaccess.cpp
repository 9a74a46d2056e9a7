#include "platform/writeaccess.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/fs.h"

namespace HLX {

namespace {

long Outcome(int err)
{
    return Win32FromErrno(err);
}

// The system form of a stored path; false when it does not fit.
bool SystemPath(const char* path, std::string* out)
{
    char text[fs::kSystemPathMax];
    if (!path || !fs::ToSystemPath(path, text, sizeof(text)))
        return false;
    *out = text;
    return true;
}

std::string ParentFolder(const std::string& path)
{
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : folder.substr(0, slash);
}

} // namespace

bool FileAttributes::IsReadOnly() const
{
    return (mode & 0222) == 0;
}

uint32_t FileAttributes::WithoutReadOnly() const
{
    return mode | S_IWUSR;
}

long GetFileAttributesOf(const char* path, FileAttributes* out)
{
    fs::FileInfo info;
    const int err = fs::Stat(path, &info);
    if (err == 0)
        out->mode = info.mode;
    return Outcome(err);
}

long SetFileAttributesOf(const char* path, const FileAttributes& attributes)
{
    return Outcome(fs::ChangeMode(path, attributes.mode & 07777));
}

long TryOpenForWriting(const char* path)
{
    std::string p;
    if (!SystemPath(path, &p))
        return ERROR_FILENAME_EXCED_RANGE;
    // Non-blocking, so a FIFO in its place does not hold the open.
    const int fd = open(p.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Outcome(errno);
    close(fd);
    return ERROR_SUCCESS;
}

long TryDeleteAccess(const char* path)
{
    std::string p;
    if (!SystemPath(path, &p))
        return ERROR_FILENAME_EXCED_RANGE;
    struct stat file;
    if (lstat(p.c_str(), &file) != 0)
        return Outcome(errno);
    const std::string folder = ParentFolder(p);
    if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return Outcome(errno);
    // Flags that refuse the removal to everyone, root included.
    if (S_ISREG(file.st_mode) || S_ISDIR(file.st_mode)) {
        const int fd = open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            int flags = 0;
            const bool known = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
            close(fd);
            if (known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)))
                return Outcome(EPERM);
        }
    }
    // In a sticky folder only the owners of the file or the folder (or root) may remove it.
    struct stat dir;
    if (stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX)) {
        const uid_t me = geteuid();
        if (me != 0 && me != file.st_uid && me != dir.st_uid)
            return Outcome(EPERM);
    }
    return ERROR_SUCCESS;
}

long TryFolderWriteAccess(const char* path)
{
    std::string p;
    if (!SystemPath(path, &p))
        return ERROR_FILENAME_EXCED_RANGE;
    if (faccessat(AT_FDCWD, p.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return Outcome(errno);
    return ERROR_SUCCESS;
}

} // namespace HLX
