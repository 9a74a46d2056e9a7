#pragma once
// File-system calls of the core library.
//
// Stored names separate folders with '\'; every call here turns '\' into '/' just before the path
// reaches the system. A path that does not fit the system buffer is refused with ENAMETOOLONG,
// never cut. Calls return 0 or the errno that stopped them. Nothing here follows a symbolic link
// unless its name says so.
#include <stdint.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <sys/types.h>

namespace HLX::fs {

// Longest path (terminator included) handed to the system.
constexpr unsigned kSystemPathMax = 4096;

// Copies path into out (size bytes) with every '\' turned into '/'.
// False when it does not fit; out then holds the empty string.
bool ToSystemPath(const char* path, char* out, unsigned size);

struct FileInfo {
    uint64_t size;
    uint32_t mode;       // st_mode: type and permission bits
    bool isDirectory;
    bool isSymlink;
    uint64_t device;     // with inode: the identity of the file
    uint64_t inode;
};

// One entry of a directory, as lstat sees it: a symbolic link is reported as a link, never as
// what it points to.
struct DirEntry {
    char name[256];
    bool isDirectory;
    bool isSymlink;
    uint64_t size;
    uint32_t mode;
};

// stat: follows symbolic links.
int Stat(const char* path, FileInfo* info);
// lstat: describes a symbolic link itself.
int LinkStat(const char* path, FileInfo* info);
// fstat of an open descriptor.
int DescriptorStat(int fd, FileInfo* info);

int ChangeMode(const char* path, uint32_t mode);

// Read, write and execute for owner, group and others: never set-user-id, set-group-id or sticky.
constexpr uint32_t kPermissionBits = 0777;

// Sets the permission bits (masked by kPermissionBits) of the regular file at path, on the
// descriptor opened for it, so a link put in its place is never followed (ELOOP) and anything
// but a regular file is left alone (EINVAL).
int SetFilePermissions(const char* path, uint32_t permissions);

// The bits a file created now with the permissions given receives: the process's umask applied.
uint32_t NewFilePermissions(uint32_t permissions);
int Unlink(const char* path);
int RemoveDir(const char* path);
// mkdir with mode 0777 (less the umask).
int MakeDir(const char* path);

// fopen; null with errno set on failure. A mode that writes ('w', 'a' or '+') never opens through a
// link standing in the file's own place (ELOOP).
FILE* OpenFile(const char* path, const char* mode);

// Moves the descriptor to size and makes size the end of the file.
int TruncateDescriptor(int fd, uint64_t size);

// realpath into out (size bytes).
int ResolvePath(const char* path, char* out, unsigned size);

// The current folder (getcwd) into out (size bytes).
int CurrentFolder(char* out, unsigned size);

// True for "/" however written ("//", "\\", "/tmp/..", a link to "/"), and for a path that
// cannot be resolved: callers about to remove a tree treat both as untouchable.
bool IsFileSystemRoot(const char* path);

// Free bytes available to this user on the file system that holds path. A path whose last
// folders do not exist yet is measured on its nearest existing ancestor (the current folder for
// a relative path none of whose folders exist).
int FreeDiskSpace(const char* path, uint64_t* freeBytes);

// The statvfs that FreeDiskSpace calls; tests put a fake in its place, null restores the real one.
using StatvfsFunction = int (*)(const char* path, struct statvfs* out);
void SetStatvfsFunction(StatvfsFunction function);

// Flushing to the disk, so that what a later run trusts survives a power cut.
// SyncFile: the file's bytes and size (fdatasync). SyncDirectory: a folder's entries, the names
// made, renamed or removed in it (fsync). SyncFileSystem: everything written so far to the file
// system that holds path (syncfs).
int SyncFile(const char* path);
int SyncDirectory(const char* path);
int SyncFileSystem(const char* path);

// For tests: sees each call that decides what reaches the disk in which order ("rename",
// "replace" for the rename that ends ReplaceFile, "syncfile", "syncdir", "syncfs") with its paths
// as the system takes them, before the call is made. A hook returning an errno fails the call with
// it, unmade. Null removes the hook.
using CallHook = int (*)(const char* call, const char* path, const char* other);
void SetCallHook(CallHook hook);
// What the hook says of a call; 0 without a hook.
int HookCall(const char* call, const char* path, const char* other);

// A folder held by its descriptor. Names inside it are looked up one folder at a time and never
// through a link, so a folder swapped for a link after it was listed is refused, not entered.
class Folder {
public:
    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;

    // The folder at path. Links in the folders above it are followed; a link in its own place only
    // with followLink (ENOTDIR otherwise).
    int Open(const char* path, bool followLink);
    // The folder name (one component, no '/') inside parent, never through a link: ENOTDIR for a
    // link or anything else but a folder. With make, a missing folder is made first (mode 0777
    // less the umask).
    int OpenIn(const Folder& parent, const char* name, bool make);
    bool IsOpen() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    void Close();

private:
    int m_fd;
};

// The file name (one component) inside folder, opened for reading and writing: created when
// missing (mode 0666 less the umask), its bytes kept, positioned at its start, never through a
// link (ELOOP), a folder (EISDIR) or a FIFO (EINVAL). Null with errno set.
FILE* OpenFileIn(const Folder& folder, const char* name);
// unlinkat of the file or link name (one component) inside folder.
int UnlinkIn(const Folder& folder, const char* name);
// unlinkat of the empty folder name (one component) inside folder.
int RemoveDirIn(const Folder& folder, const char* name);

// For tests: called with the parent's descriptor and the name just before Folder::OpenIn opens a
// folder, that is between a walk seeing a folder and its entering it. Null removes the hook.
using OpenFolderHook = void (*)(int parentDescriptor, const char* name);
void SetOpenFolderHook(OpenFolderHook hook);

// Reads the entries of one directory, "." and ".." included, in the order the system gives them.
class DirReader {
public:
    DirReader();
    ~DirReader();
    DirReader(const DirReader&) = delete;
    DirReader& operator=(const DirReader&) = delete;

    int Open(const char* path);
    // The entries of an open folder (which stays open and usable on its own).
    int Open(const Folder& folder);
    // 1 with the next entry, 0 at the end, or -errno. An entry removed while being read is skipped.
    int Next(DirEntry* entry);
    void Close();

private:
    void* m_dir;
};

} // namespace HLX::fs
