#include "core/boundedtext.h"

#include <stdio.h>
#include <string.h>

namespace HLX {

bool VFormatText(char* out, size_t size, const char* format, va_list args)
{
    if (!out || size == 0)
        return false;
    int n = vsnprintf(out, size, format, args);
    if (n < 0 || (size_t)n >= size) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool FormatText(char* out, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool fits = VFormatText(out, size, format, args);
    va_end(args);
    return fits;
}

bool CopyText(char* out, size_t size, const char* text)
{
    if (!out || size == 0)
        return false;
    size_t length = text ? strlen(text) : size;
    if (length >= size) {
        out[0] = '\0';
        return false;
    }
    memcpy(out, text, length + 1);
    return true;
}

} // namespace HLX
