#include "core/hlxstring.h"

#include <cstdio>

namespace hlx {
namespace detail {

size_t format_bounded(char* buffer, size_t capacity, const char* fmt, va_list args)
{
    if (!buffer || capacity == 0)
        return 0;
    int written = std::vsnprintf(buffer, capacity, fmt, args);
    if (written < 0) {
        buffer[0] = 0;
        return 0;
    }
    return size_t(written) < capacity ? size_t(written) : capacity - 1;
}

} // namespace detail
} // namespace hlx
