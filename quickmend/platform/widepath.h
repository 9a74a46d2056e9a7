#pragma once
// Wide texts and Windows-style paths at the boundary to the Linux file system.
// Wide strings hold Unicode code points; narrow texts are UTF-8. Paths keep '\' between
// folders until they reach a system call, where WidePathToNative turns them into '/'.
#include <string>

namespace HLX {

// UTF-8 to wide. Invalid sequences become U+FFFD; returns false when any were found.
bool Utf8ToWide(const char* text, size_t len, std::wstring* out);
std::wstring Utf8ToWide(const std::string& text);

// Wide to UTF-8. Code points outside Unicode become U+FFFD; returns false when any were found.
bool WideToUtf8(const wchar_t* text, size_t len, std::string* out);
std::string WideToUtf8(const std::wstring& text);

// A wide path as the file system takes it: UTF-8 with '/' in place of '\'.
std::string WidePathToNative(const wchar_t* path);

// Stand-in for GetFullPathNameW: an absolute form of the path ('.' and '..' resolved by
// text, links not followed), with '\' between folders. Relative paths start from the
// current folder. *filePart (when given) becomes the offset of the last component.
bool FullPathName(const wchar_t* path, std::wstring* out, size_t* filePart);

// Copies text into a wide buffer of size characters (terminator included).
// Fails, leaving an empty text, when it does not fit: texts are never cut.
bool CopyWide(wchar_t* buffer, size_t size, const std::wstring& text);

// Stand-in for _wtoi: optional blanks and sign, then decimal digits; stops at the first other
// character; values beyond the int range are held at its ends.
int WideToInt(const wchar_t* text);

// Writes a whole file through a temporary file in the same folder, synced, then renamed over
// the path (native, '/' separated), so the path holds the old or the new content, never a
// part. Returns a Win32 error number.
long WriteFileReplacing(const std::string& nativePath, const void* data, size_t size, unsigned mode);

// The errno of a failed file write as its Win32 meaning: Win32FromErrno's, with a value that has no
// meaning of its own as ERROR_WRITE_FAULT.
long WriteErrnoToWin32(int err);

} // namespace HLX
