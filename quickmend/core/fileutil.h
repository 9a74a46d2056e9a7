#pragma once
// Small file-system helpers of the engine and the launcher.
//
// Paths are narrow strings; '\' and '/' both separate folders. Every operation reports by its
// result only: bool, or all ones for sizes. A path that does not fit a buffer fails the operation.
#include <stdint.h>
#include <stdio.h>

#include "core/hlxstring.h"

namespace hlx {

// The smaller of two sizes; on a tie the second.
inline uint64_t min(uint64_t a, uint64_t b)
{
    return a < b ? a : b;
}

} // namespace hlx

namespace HLX {

// Longest composed path, terminator included.
constexpr unsigned kMaxPathLength = 1024;

// Progress and errors of block copies and of hashing.
class CopyBytesCallback {
public:
    virtual ~CopyBytesCallback() {}
    // length: bytes of the block just handled. *cancel is false on entry; set it to stop.
    virtual void Progress(uint64_t length, bool* cancel) = 0;
    virtual void Error(const char* message) = 0;
};

// Creates every missing folder of path, the last component included. A bare drive prefix
// ("C:") is skipped. False when a folder cannot be made or a file stands where one must go.
bool MakeDirectories(const char* path);

// Copies length bytes from offset of in to the current position of out, in blocks of 256 KiB,
// reporting each block to progress (optional). Stops with false at the first short read or write
// and at a cancel; never writes bytes it did not read.
bool CopyFileRange(FILE* in, uint64_t offset, uint64_t length, FILE* out, CopyBytesCallback* progress);

// Copies the whole file from into to (created or truncated). False when either cannot be opened,
// when both name the same file, when a link stands at to (what it points to is left alone), or
// when any byte cannot be copied.
bool CopyWholeFile(const char* from, const char* to);

// True when both files exist, are not folders, and hold the same bytes. When the contents differ,
// *firstDifference (optional) receives the offset of the first differing byte.
bool CompareFiles(const char* a, const char* b, uint64_t* firstDifference);

bool PathExists(const char* path);
// Size in bytes; all ones when the path cannot be read.
uint64_t GetFileSize(const char* path);
// Removes the file. A symbolic link is removed as a link; what it points to is never touched, and
// no file's mode is changed.
bool RemoveFile(const char* path);

// True for "/x", "\\server", and a letter followed by ':'; false for the empty string.
bool IsAbsolutePath(const char* path);
// In place: one trailing separator dropped, then cut at the last separator. Without one the path
// becomes empty and the result is false.
bool StripLastPathComponent(char* path);
hlx::fixed_string GetParentDirectory(const char* path);
// The text after the last separator (one trailing separator dropped); empty without a separator.
hlx::string GetFileName(const char* path);

// Free bytes on the file system that will hold path (its nearest existing folder); all ones when
// that cannot be measured.
uint64_t GetFreeDiskSpace(const char* path);

// Sets the end of stream's file at size and leaves the stream positioned there.
bool TruncateFile(FILE* stream, uint64_t size);

} // namespace HLX
