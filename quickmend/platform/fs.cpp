/*
 * Wraps the POSIX file calls the rest of the library uses. Each stored path is first turned into
 * its system form through SystemPath, which refuses a path too long for the buffer rather than
 * cutting it. Most calls return 0 or an errno. Folder and the *In functions work on descriptors,
 * so each name inside a folder is resolved there without following a link, and DirReader lists
 * entries as lstat sees them. The test hooks are kept in atomics and loaded once per call, so they
 * can be swapped while other threads use the calls.
 */
#include "platform/fs.h"

#include <atomic>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/filehandle.h"

namespace HLX::fs {

namespace {

// Null means the real statvfs; FreeDiskSpace loads the pointer once per call.
std::atomic<StatvfsFunction> g_statvfs{nullptr};
std::atomic<CallHook> g_callHook{nullptr};

// The system form of a stored path, or false when it does not fit.
struct SystemPath {
    char text[kSystemPathMax];
    bool ok;
    // Callers read text only after checking ok. A null path never reaches ToSystemPath, and a path
    // that does not fit kSystemPathMax bytes, terminator included, is refused.
    explicit SystemPath(const char* path) : ok(path && ToSystemPath(path, text, sizeof(text))) {}
};

// Type flags come from st_mode; device and inode together identify the file.
void FillInfo(const struct stat& st, FileInfo* info)
{
    info->size = static_cast<uint64_t>(st.st_size);
    info->mode = st.st_mode;
    info->isDirectory = S_ISDIR(st.st_mode);
    info->isSymlink = S_ISLNK(st.st_mode);
    info->device = st.st_dev;
    info->inode = st.st_ino;
}

// Reads errno only on failure, so it must be called straight after the system call whose result it
// takes, before anything else can change errno.
int ErrorOf(int rc)
{
    return rc == 0 ? 0 : errno;
}

// Drops the last component of a '/' path in place; false when nothing is left to drop.
bool DropLastComponent(char* path)
{
    size_t len = strlen(path);
    // Trailing separators go first (len > 1 keeps a lone "/"), so "a/b/" drops to "a" rather than
    // to "a/b".
    while (len > 1 && path[len - 1] == '/')
        path[--len] = '\0';
    char* slash = strrchr(path, '/');
    // A bare name steps up to the current folder: "a" becomes ".", while "." and the empty string
    // have nothing above them.
    if (!slash) {
        if (len == 0 || strcmp(path, ".") == 0)
            return false;
        strcpy(path, ".");
        return true;
    }
    // A slash at the start is the root: "/a" becomes "/", and "/" itself ends the walk.
    if (slash == path) {
        if (len == 1)
            return false;
        path[1] = '\0';
        return true;
    }
    *slash = '\0';
    return true;
}

} // namespace

bool ToSystemPath(const char* path, char* out, unsigned size)
{
    if (!out || size == 0)
        return false;
    size_t len = path ? strlen(path) : 0;
    // A path of exactly size bytes is refused because the terminator needs the last byte: size
    // 4096 takes at most 4095 characters.
    if (!path || len >= size) {
        out[0] = '\0';
        return false;
    }
    // Only the separator changes and the length is kept, so out holds len characters and its
    // terminator.
    for (size_t i = 0; i < len; ++i)
        out[i] = path[i] == '\\' ? '/' : path[i];
    out[len] = '\0';
    return true;
}

int Stat(const char* path, FileInfo* info)
{
    SystemPath p(path);
    if (!p.ok)
        return ENAMETOOLONG;
    struct stat st;
    if (stat(p.text, &st) != 0)
        return errno;
    FillInfo(st, info);
    return 0;
}

int LinkStat(const char* path, FileInfo* info)
{
    SystemPath p(path);
    if (!p.ok)
        return ENAMETOOLONG;
    struct stat st;
    if (lstat(p.text, &st) != 0)
        return errno;
    FillInfo(st, info);
    return 0;
}

int DescriptorStat(int fd, FileInfo* info)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return errno;
    FillInfo(st, info);
    return 0;
}

int ChangeMode(const char* path, uint32_t mode)
{
    SystemPath p(path);
    return p.ok ? ErrorOf(chmod(p.text, static_cast<mode_t>(mode))) : ENAMETOOLONG;
}

int SetFilePermissions(const char* path, uint32_t permissions)
{
    SystemPath p(path);
    if (!p.ok)
        return ENAMETOOLONG;
    // Non-blocking, so a FIFO in its place does not hold the open.
    int fd = open(p.text, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st;
    // The type is checked with fstat on the opened descriptor, so the file checked is the one
    // whose mode changes even if the path is swapped meanwhile; O_NOFOLLOW has already made a link
    // at the path fail the open.
    int error = fstat(fd, &st) != 0 ? errno : (S_ISREG(st.st_mode) ? 0 : EINVAL);
    if (error == 0)
        error = ErrorOf(fchmod(fd, static_cast<mode_t>(permissions & kPermissionBits)));
    close(fd);
    return error;
}

uint32_t NewFilePermissions(uint32_t permissions)
{
    // The kernel reports the umask without changing it; setting it to read it back would race with
    // files other threads create meanwhile.
    uint32_t mask = 0;
    bool known = false;
    // Reads the octal "Umask:" line of the kernel's status file; the fallback below runs only when
    // that file or line is missing.
    if (FileHandle status {fopen("/proc/self/status", "re")}) {
        char line[256];
        while (!known && fgets(line, sizeof(line), status.Get())) {
            unsigned value;
            if (sscanf(line, "Umask: %o", &value) == 1) {
                mask = value;
                known = true;
            }
        }
    }
    if (!known) {
        // The fallback can read the umask only by setting it, so a placeholder goes in and the old
        // mask is put straight back.
        mode_t old = umask(022);
        umask(old);
        mask = old;
    }
    // Example: 0666 with umask 022 gives 0644.
    return permissions & kPermissionBits & ~mask;
}

int Unlink(const char* path)
{
    SystemPath p(path);
    return p.ok ? ErrorOf(unlink(p.text)) : ENAMETOOLONG;
}

int RemoveDir(const char* path)
{
    SystemPath p(path);
    return p.ok ? ErrorOf(rmdir(p.text)) : ENAMETOOLONG;
}

int MakeDir(const char* path)
{
    SystemPath p(path);
    return p.ok ? ErrorOf(mkdir(p.text, 0777)) : ENAMETOOLONG;
}

FILE* OpenFile(const char* path, const char* mode)
{
    SystemPath p(path);
    if (!p.ok || !mode) {
        errno = p.ok ? EINVAL : ENAMETOOLONG;
        return nullptr;
    }
    // Read-only modes go to fopen unchanged and so follow links; only writing modes take the open
    // path below.
    if (!strpbrk(mode, "wa+"))
        return fopen(p.text, mode);
    // A '+' anywhere in the mode means read and write. The first letter picks create-and-truncate
    // ('w') or create-and-append ('a'); "r+" neither makes nor empties the file.
    int flags = strchr(mode, '+') ? O_RDWR : O_WRONLY;
    if (mode[0] == 'w')
        flags |= O_CREAT | O_TRUNC;
    else if (mode[0] == 'a')
        flags |= O_CREAT | O_APPEND;
    // O_NOFOLLOW fails with ELOOP when the last component is a link; a new file gets 0666 less the
    // umask.
    int fd = open(p.text, flags | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, mode);
    // fdopen does not take the descriptor when it fails, so it is closed here, with errno kept
    // from fdopen.
    if (!file) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

int TruncateDescriptor(int fd, uint64_t size)
{
    // off_t is signed, so a size above INT64_MAX cannot be represented and is refused with EFBIG.
    if (size > static_cast<uint64_t>(INT64_MAX))
        return EFBIG;
    off_t end = static_cast<off_t>(size);
    // Moving the offset first means later writes land at the new end rather than past it.
    if (lseek(fd, end, SEEK_SET) < 0)
        return errno;
    return ErrorOf(ftruncate(fd, end));
}

int ResolvePath(const char* path, char* out, unsigned size)
{
    SystemPath p(path);
    if (!p.ok)
        return ENAMETOOLONG;
    // realpath writes up to PATH_MAX bytes into a local buffer; the result is copied only when it
    // fits size, terminator included.
    char resolved[PATH_MAX];
    if (!realpath(p.text, resolved))
        return errno;
    if (strlen(resolved) >= size)
        return ENAMETOOLONG;
    strcpy(out, resolved);
    return 0;
}

int CurrentFolder(char* out, unsigned size)
{
    if (!out || size == 0)
        return EINVAL;
    if (!getcwd(out, size)) {
        // getcwd reports a buffer that is too small as ERANGE; it is returned as ENAMETOOLONG,
        // like the path calls, and out is left empty.
        int error = errno == ERANGE ? ENAMETOOLONG : errno;
        out[0] = '\0';
        return error;
    }
    return 0;
}

bool IsFileSystemRoot(const char* path)
{
    char resolved[kSystemPathMax];
    // A failed resolve counts as root, so a caller about to delete a tree stops on any path it
    // cannot check.
    return ResolvePath(path, resolved, sizeof(resolved)) != 0 || strcmp(resolved, "/") == 0;
}

int FreeDiskSpace(const char* path, uint64_t* freeBytes)
{
    SystemPath p(path);
    if (!p.ok)
        return ENAMETOOLONG;
    // An empty path is refused instead of being walked up to ".".
    if (p.text[0] == '\0')
        return ENOENT;

    // The folders of a new installation may not exist yet: measure where they will be made.
    struct stat st;
    // Walks up until something exists: "new/a/b" is tried as "new/a", then "new", then "." in
    // turn. The loop ends at "/" or "." when even those fail, and returns stat's errno.
    while (stat(p.text, &st) != 0) {
        if (!DropLastComponent(p.text))
            return errno ? errno : ENOENT;
    }

    StatvfsFunction query = g_statvfs.load();
    struct statvfs vfs;
    if ((query ? query(p.text, &vfs) : statvfs(p.text, &vfs)) != 0)
        return errno ? errno : EIO;

    // f_bavail counts units of f_frsize, and f_bsize is used when no fragment size is reported.
    // Example: 1000 free units of 4096 bytes give 4096000 bytes.
    uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    uint64_t bytes;
    // All ones means "unknown" to callers: a real answer never reaches it.
    if (__builtin_mul_overflow(static_cast<uint64_t>(vfs.f_bavail), unit, &bytes) || bytes == UINT64_MAX)
        bytes = UINT64_MAX - 1;
    *freeBytes = bytes;
    return 0;
}

void SetStatvfsFunction(StatvfsFunction function)
{
    g_statvfs.store(function);
}

int HookCall(const char* call, const char* path, const char* other)
{
    CallHook hook = g_callHook.load();
    // other reaches the hook as "" rather than null, so a hook can compare or print it without a
    // check.
    return hook ? hook(call, path, other ? other : "") : 0;
}

void SetCallHook(CallHook hook)
{
    g_callHook.store(hook);
}

namespace {

// Opens path as flags say and flushes it with flush.
int SyncOpened(const char* call, const char* path, int flags, int (*flush)(int))
{
    SystemPath p(path);
    if (!p.ok)
        return ENAMETOOLONG;
    // The hook sees the converted path and can fail the call before anything is opened.
    if (int error = HookCall(call, p.text, nullptr))
        return error;
    int fd = open(p.text, flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // The descriptor is closed whether or not the flush succeeded, and the flush's errno is kept.
    int error = ErrorOf(flush(fd));
    close(fd);
    return error;
}

} // namespace

int SyncFile(const char* path)
{
    // O_NONBLOCK keeps a FIFO at the path from stalling the open.
    return SyncOpened("syncfile", path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, fdatasync);
}

int SyncDirectory(const char* path)
{
    // O_DIRECTORY refuses anything but a folder, whose entries are flushed through its own
    // descriptor.
    return SyncOpened("syncdir", path, O_RDONLY | O_DIRECTORY, fsync);
}

int SyncFileSystem(const char* path)
{
    // Any descriptor open on the file system names it for syncfs.
    return SyncOpened("syncfs", path, O_RDONLY | O_NONBLOCK, syncfs);
}

namespace {

std::atomic<OpenFolderHook> g_openFolderHook{nullptr};

// A single component as the system names it: a '/', "." or ".." would reach past the folder.
bool IsOneComponent(const char* name)
{
    // Example: "a" passes, while "", ".", "..", "a/b" and null fail.
    return name && name[0] && !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

} // namespace

Folder::Folder() : m_fd(-1) {}

Folder::~Folder()
{
    Close();
}

// The moved-from object keeps -1, so its destructor closes nothing.
Folder::Folder(Folder&& other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

Folder& Folder::operator=(Folder&& other) noexcept
{
    // Self-assignment is skipped because Close would otherwise shut the descriptor about to be
    // kept.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void Folder::Close()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

int Folder::Open(const char* path, bool followLink)
{
    // Any earlier descriptor is closed first, so a failed Open leaves the object closed.
    Close();
    SystemPath p(path);
    if (!p.ok)
        return ENAMETOOLONG;
    // "link/" names what the link points to: the link itself is named without the separator.
    for (size_t len = strlen(p.text); !followLink && len > 1 && p.text[len - 1] == '/';)
        p.text[--len] = '\0';
    int fd = open(p.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return errno;
    m_fd = fd;
    return 0;
}

int Folder::OpenIn(const Folder& parent, const char* name, bool make)
{
    Close();
    if (!parent.IsOpen())
        return EBADF;
    if (!IsOneComponent(name))
        return EINVAL;
    // EEXIST is accepted so that an existing folder is opened; the openat below still checks
    // whatever stands there.
    if (make && mkdirat(parent.m_fd, name, 0777) != 0 && errno != EEXIST)
        return errno;
    // The hook runs between the mkdir and the open, where a test can put a link in the name's
    // place.
    if (OpenFolderHook hook = g_openFolderHook.load())
        hook(parent.m_fd, name);
    // The name is resolved against the parent's descriptor, so renaming folders above the parent
    // does not change which folder is looked in.
    int fd = openat(parent.m_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    m_fd = fd;
    return 0;
}

FILE* OpenFileIn(const Folder& folder, const char* name)
{
    if (!folder.IsOpen() || !IsOneComponent(name)) {
        // A closed folder is reported as EBADF even when the name is also bad.
        errno = folder.IsOpen() ? EINVAL : EBADF;
        return nullptr;
    }
    // Read and write: a FIFO in its place opens at once, and is then refused instead of blocking
    // the writer once it is full.
    int fd = openat(folder.Descriptor(), name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // The FIFO check needs the descriptor, so a FIFO is first opened and then refused with EINVAL.
    int error = fstat(fd, &st) != 0 ? errno : (S_ISFIFO(st.st_mode) ? EINVAL : 0);
    // "r+b" keeps the bytes and starts at offset 0, which the descriptor's O_RDWR allows.
    FILE* file = error == 0 ? fdopen(fd, "r+b") : nullptr;
    if (!file) {
        // errno from fstat or fdopen is kept across the close.
        if (error == 0)
            error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

int UnlinkIn(const Folder& folder, const char* name)
{
    if (!folder.IsOpen())
        return EBADF;
    if (!IsOneComponent(name))
        return EINVAL;
    // Flag 0 removes a file or link, never a folder; RemoveDirIn passes AT_REMOVEDIR instead.
    return ErrorOf(unlinkat(folder.Descriptor(), name, 0));
}

int RemoveDirIn(const Folder& folder, const char* name)
{
    if (!folder.IsOpen())
        return EBADF;
    if (!IsOneComponent(name))
        return EINVAL;
    return ErrorOf(unlinkat(folder.Descriptor(), name, AT_REMOVEDIR));
}

void SetOpenFolderHook(OpenFolderHook hook)
{
    g_openFolderHook.store(hook);
}

DirReader::DirReader() : m_dir(nullptr) {}

DirReader::~DirReader()
{
    Close();
}

int DirReader::Open(const char* path)
{
    Close();
    SystemPath p(path);
    if (!p.ok)
        return ENAMETOOLONG;
    DIR* dir = opendir(p.text);
    if (!dir)
        return errno;
    m_dir = dir;
    return 0;
}

int DirReader::Next(DirEntry* entry)
{
    DIR* dir = static_cast<DIR*>(m_dir);
    // Errors come back negated, so they never collide with 1 (an entry) or 0 (the end).
    if (!dir)
        return -EBADF;
    for (;;) {
        // readdir returns null both at the end and on an error; clearing errno first tells the two
        // apart.
        errno = 0;
        struct dirent* d = readdir(dir);
        if (!d)
            return errno ? -errno : 0;
        size_t len = strlen(d->d_name);
        // A name that would not fit the 256-byte buffer with its terminator is an error, never
        // cut.
        if (len >= sizeof(entry->name))
            return -ENAMETOOLONG;
        struct stat st;
        // AT_SYMLINK_NOFOLLOW reports a link as a link. An entry gone since readdir (ENOENT) is
        // skipped and the next one read.
        if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return -errno;
        }
        memcpy(entry->name, d->d_name, len + 1);
        entry->isDirectory = S_ISDIR(st.st_mode);
        entry->isSymlink = S_ISLNK(st.st_mode);
        entry->size = static_cast<uint64_t>(st.st_size);
        entry->mode = st.st_mode;
        return 1;
    }
}

int DirReader::Open(const Folder& folder)
{
    Close();
    if (!folder.IsOpen())
        return EBADF;
    // A descriptor of its own: the reader's position and lifetime are not the folder's.
    int fd = openat(folder.Descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // On success fdopendir owns fd and closedir will close it; on failure the descriptor is still
    // closed here.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int error = errno;
        close(fd);
        return error;
    }
    m_dir = dir;
    return 0;
}

void DirReader::Close()
{
    if (m_dir) {
        // closedir also closes the descriptor beneath, including the one Open(folder) made.
        closedir(static_cast<DIR*>(m_dir));
        m_dir = nullptr;
    }
}

} // namespace HLX::fs
