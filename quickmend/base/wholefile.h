#pragma once
// Reading an open file whole, for the small files that are read at once (configurations, the
// registry store). Each reader passes its own limit and rules; the caller opens the file.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

namespace HLX {

// Takes the next bytes read, in order; false when it cannot hold them (the read stops).
using WholeFileSink = bool (*)(void* context, const char* bytes, size_t size);

// The limit of a reader that takes a file of any size.
constexpr size_t kWholeFileNoLimit = SIZE_MAX;

// How ReadWholeFile reads (bits; 0: from the current position until the end of the file).
enum WholeFileRule : unsigned {
    // The size is taken first and exactly that many bytes are read from the start: a file that
    // cannot be sized (a pipe) is refused before anything is read, and one that shrinks meanwhile
    // is a failed read.
    kWholeFileSizedFirst = 1u << 0
};

// Hands the bytes of file to sink, at most limit of them. 0, or: EFBIG when the file holds more,
// ENOMEM when sink refused bytes, else the errno of the failed seek or read (EIO when it set none).
int ReadWholeFile(FILE* file, size_t limit, unsigned rules, WholeFileSink sink, void* context);

} // namespace HLX
