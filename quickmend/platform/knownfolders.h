#pragma once
// Shell folder calls of the game registration on XDG folders: SHGetFolderPathW,
// SHCreateDirectoryExW and the silent FO_DELETE of SHFileOperationW. Paths may use '\' or
// '/' between folders; they become '/' at the system call.
#include "platform/hresult.h"

#include <cstddef>

namespace HLX {

enum {
    CSIDL_DESKTOP = 0,                 // XDG desktop folder
    CSIDL_PERSONAL = 5,                // XDG documents folder
    CSIDL_COMMON_DESKTOPDIRECTORY = 25, // XDG desktop folder (no shared desktop here)
    CSIDL_LOCAL_APPDATA = 28,          // $XDG_DATA_HOME, else ~/.local/share
    CSIDL_COMMON_APPDATA = 35,         // first of $XDG_DATA_DIRS, else /usr/local/share
    CSIDL_WINDOWS = 36,                // /usr
    CSIDL_SYSTEM = 37,                 // /usr/bin
    CSIDL_PROGRAM_FILES = 38,          // /opt
    CSIDL_PROGRAM_FILES_COMMON = 43,   // /usr/local/share
    CSIDL_COMMON_DOCUMENTS = 46,       // XDG public share folder
};

// The folder's path into buffer (size in characters). E_INVALIDARG for an unknown folder,
// E_FAIL when the home folder is unknown, HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)
// when the path does not fit.
HRESULT GetFolderPath(int csidl, wchar_t* buffer, size_t size);

// Creates the folder and its missing parents. ERROR_SUCCESS when made, ERROR_ALREADY_EXISTS
// when it was there, ERROR_FILE_EXISTS when a file stands in the way, ERROR_BAD_PATHNAME for a
// relative path, else the failure.
long CreateDirectoryTree(const wchar_t* path);

// Removes a file or a folder with everything in it; symbolic links are removed, never
// followed. Refuses (ERROR_INVALID_PARAMETER) an empty, relative or root path.
// ERROR_FILE_NOT_FOUND when nothing is there.
long DeleteTree(const wchar_t* path);

} // namespace HLX
