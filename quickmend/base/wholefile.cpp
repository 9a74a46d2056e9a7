#include "base/wholefile.h"

#include <errno.h>

namespace HLX {

namespace {

const size_t kBlockSize = 8192;

int ErrnoOr(int fallback)
{
    return errno ? errno : fallback;
}

// The file's size from its end; the position goes back to the start.
int SizeOf(FILE* file, size_t* size)
{
    errno = 0;
    if (fseek(file, 0, SEEK_END) != 0)
        return ErrnoOr(ESPIPE);
    long end = ftell(file);
    if (end < 0)
        return ErrnoOr(ESPIPE);
    if (fseek(file, 0, SEEK_SET) != 0)
        return ErrnoOr(ESPIPE);
    *size = size_t(end);
    return 0;
}

} // namespace

int ReadWholeFile(FILE* file, size_t limit, unsigned rules, WholeFileSink sink, void* context)
{
    if (!file || !sink)
        return EINVAL;
    const bool sized = (rules & kWholeFileSizedFirst) != 0;
    size_t size = 0;
    if (sized) {
        int err = SizeOf(file, &size);
        if (err != 0)
            return err;
        if (size > limit)
            return EFBIG;
    }
    char block[kBlockSize];
    size_t total = 0;
    for (;;) {
        size_t want = sized && size - total < kBlockSize ? size - total : kBlockSize;
        if (want == 0)
            return 0;
        errno = 0;
        size_t got = fread(block, 1, want, file);
        if (got == 0) {
            if (ferror(file))
                return ErrnoOr(EIO);
            // A sized file ending early was cut while it was read.
            return sized ? EIO : 0;
        }
        if (got > limit - total)
            return EFBIG;
        if (!sink(context, block, got))
            return ENOMEM;
        total += got;
    }
}

} // namespace HLX
