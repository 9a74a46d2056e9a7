#pragma once
// Composing engine paths without ever cutting them.
#include <stdio.h>

namespace HLX {

// out := a + separator + b (separator may be empty). False, with out empty, when it does not fit.
inline bool JoinPath(char* out, unsigned size, const char* a, const char* separator, const char* b)
{
    int n = snprintf(out, size, "%s%s%s", a, separator, b);
    if (n < 0 || (unsigned)n >= size) {
        if (size)
            out[0] = '\0';
        return false;
    }
    return true;
}

} // namespace HLX
