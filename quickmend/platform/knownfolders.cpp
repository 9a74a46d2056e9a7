/*
 * Maps the shell's numbered folder ids onto XDG and fixed Unix paths, makes a folder with its
 * missing parents, and removes a file or a whole tree. Wide paths become native ones, the work is
 * done with POSIX calls, and errno values come back as Win32 codes.
 */
#include "platform/knownfolders.h"

#include "platform/widepath.h"
#include "platform/xdgfolders.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace HLX {

namespace {

// Only an absolute first entry is taken: "/usr/share:/opt/share" gives "/usr/share". An unset,
// empty or relative value falls back to /usr/local/share.
std::string FirstDataDir()
{
    const char* dirs = getenv("XDG_DATA_DIRS");
    if (dirs && dirs[0] == '/') {
        std::string all(dirs);
        return all.substr(0, all.find(':'));
    }
    return "/usr/local/share";
}

// With FTW_DEPTH a folder is reported (FTW_DP) after its contents, so rmdir finds it empty. A
// nonzero return (the errno) stops the walk and becomes nftw's result.
int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    int rc = (type == FTW_DP) ? rmdir(path) : unlink(path);
    return rc == 0 ? 0 : errno;
}

} // namespace

HRESULT GetFolderPath(int csidl, wchar_t* buffer, size_t size)
{
    if (!buffer || size == 0)
        return E_INVALIDARG;
    // Cleared first, so an unknown id or an empty path returns with an empty string.
    buffer[0] = L'\0';
    std::string path;
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_COMMON_DESKTOPDIRECTORY:
        path = XdgUserFolder("XDG_DESKTOP_DIR", "Desktop");
        break;
    case CSIDL_PERSONAL:
        path = XdgUserFolder("XDG_DOCUMENTS_DIR", "Documents");
        break;
    case CSIDL_COMMON_DOCUMENTS:
        path = XdgUserFolder("XDG_PUBLICSHARE_DIR", "Public");
        break;
    case CSIDL_LOCAL_APPDATA:
        path = XdgBaseFolder("XDG_DATA_HOME", ".local/share");
        break;
    case CSIDL_COMMON_APPDATA:
        path = FirstDataDir();
        break;
    case CSIDL_WINDOWS:
        path = "/usr";
        break;
    case CSIDL_SYSTEM:
        path = "/usr/bin";
        break;
    case CSIDL_PROGRAM_FILES:
        path = "/opt";
        break;
    case CSIDL_PROGRAM_FILES_COMMON:
        path = "/usr/local/share";
        break;
    default:
        return E_INVALIDARG;
    }
    if (path.empty())
        return E_FAIL;
    // A lone "/" is kept, while "/home/u/Desktop//" becomes "/home/u/Desktop".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return CopyWide(buffer, size, Utf8ToWide(path)) ? S_OK : HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
}

long CreateDirectoryTree(const wchar_t* path)
{
    if (!path || !*path)
        return ERROR_BAD_PATHNAME;
    std::string native = WidePathToNative(path);
    if (native[0] != '/')
        return ERROR_BAD_PATHNAME;
    struct stat st;
    if (stat(native.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
    // Each prefix is made in turn: for "/a/b" it tries "/a", then "/a/b" once find returns npos
    // and substr takes the whole path. A missing parent (ENOENT) is reported as ENOTDIR.
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = native.find('/', pos + 1);
        std::string partial = native.substr(0, pos);
        if (mkdir(partial.c_str(), 0755) == 0 || errno == EEXIST) {
            continue;
        }
        return WriteErrnoToWin32(errno == ENOENT ? ENOTDIR : errno);
    }
    // EEXIST is also accepted when a file is in the way, so the result is checked to be a folder.
    if (stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ERROR_PATH_NOT_FOUND;
    return ERROR_SUCCESS;
}

long DeleteTree(const wchar_t* path)
{
    if (!path || !*path)
        return ERROR_INVALID_PARAMETER;
    std::string native = WidePathToNative(path);
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    if (native[0] != '/' || native.find_first_not_of('/') == std::string::npos)
        return ERROR_INVALID_PARAMETER;
    struct stat st;
    if (lstat(native.c_str(), &st) != 0)
        return WriteErrnoToWin32(errno);
    if (!S_ISDIR(st.st_mode))
        return unlink(native.c_str()) == 0 ? ERROR_SUCCESS : WriteErrnoToWin32(errno);
    // FTW_PHYS removes links without following them. A positive rc is RemoveEntry's errno, while
    // -1 is nftw's own failure with errno set.
    int rc = nftw(native.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    if (rc == 0)
        return ERROR_SUCCESS;
    return WriteErrnoToWin32(rc > 0 ? rc : errno);
}

} // namespace HLX
