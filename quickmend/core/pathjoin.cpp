/*
 * JoinName treats a null part as empty and puts a backslash only between two non-empty parts, so
 * ("a", null) gives "a" and ("a", "b") gives "a\b"; both functions write through JoinPath's single
 * FormatText call.
 */
#include "core/pathjoin.h"

#include "core/boundedtext.h"

namespace HLX {

bool JoinPath(char* out, size_t size, const char* a, const char* separator, const char* b)
{
    return FormatText(out, size, "%s%s%s", a, separator, b);
}

bool JoinName(char* out, size_t size, const char* first, const char* second)
{
    const char* a = OrEmpty(first);
    const char* b = OrEmpty(second);
    return JoinPath(out, size, a, (a[0] && b[0]) ? "\\" : "", b);
}

} // namespace HLX
