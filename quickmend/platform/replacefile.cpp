#include "platform/replacefile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "base/filehandle.h"
#include "platform/fs.h"

namespace HLX::fs {

namespace {

// The temporary file of a replace is "<path>.tmp<pid>.<n>".
const char kTempMark[] = ".tmp";

bool IsDigits(const char* begin, const char* end)
{
    if (begin == end)
        return false;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

// Creates "<path>.tmp<pid>.<n>" exclusively; -1 with errno set when no name could be made.
int CreateTemp(const char* path, unsigned mode, char* temp, unsigned size)
{
    static unsigned s_counter = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned serial = __atomic_fetch_add(&s_counter, 1, __ATOMIC_RELAXED);
        int n = snprintf(temp, size, "%s%s%ld.%u", path, kTempMark, (long)getpid(), serial);
        if (n < 0 || (unsigned)n >= size) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (mode_t)mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Makes a finished rename durable; the file is complete either way, so failures are ignored.
void SyncFolderOf(const char* path)
{
    char folder[kSystemPathMax];
    const char* slash = strrchr(path, '/');
    if (!slash)
        strcpy(folder, ".");
    else if (slash == path)
        strcpy(folder, "/");
    else {
        size_t len = (size_t)(slash - path);
        memcpy(folder, path, len);
        folder[len] = '\0';
    }
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

bool IsReplaceTempName(const char* name, const char* base)
{
    if (!name || !base || !*base)
        return false;
    size_t n = strlen(base);
    size_t m = sizeof(kTempMark) - 1;
    if (strncmp(name, base, n) != 0 || strncmp(name + n, kTempMark, m) != 0)
        return false;
    const char* pid = name + n + m;
    const char* dot = strchr(pid, '.');
    return dot && IsDigits(pid, dot) && IsDigits(dot + 1, dot + strlen(dot));
}

int ReplaceFile(const char* path, unsigned mode, FileWriter write, void* context)
{
    if (!path || !*path || !write)
        return EINVAL;
    if (strlen(path) >= kSystemPathMax)
        return ENAMETOOLONG;
    char temp[kSystemPathMax];
    int fd = CreateTemp(path, mode, temp, sizeof(temp));
    if (fd < 0)
        return errno;
    FileHandle file(fdopen(fd, "wb"));
    if (!file) {
        int err = errno;
        close(fd);
        unlink(temp);
        return err;
    }

    int err = 0;
    errno = 0;
    if (!write(file.Get(), context))
        err = errno ? errno : EIO;
    // Buffered bytes fail only when they reach the file.
    if (!err && (fflush(file.Get()) != 0 || ferror(file.Get())))
        err = errno ? errno : EIO;
    if (!err && fsync(fileno(file.Get())) != 0)
        err = errno;
    if (!file.Close() && !err)
        err = errno ? errno : EIO;
    if (!err)
        err = HookCall("replace", temp, path);
    if (!err && rename(temp, path) != 0)
        err = errno;
    if (err) {
        unlink(temp);
        return err;
    }
    SyncFolderOf(path);
    return 0;
}

} // namespace HLX::fs
