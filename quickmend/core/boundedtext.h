#pragma once
// Text in fixed-size buffers: never cut, never read through a null pointer.
#include <stdarg.h>
#include <stddef.h>

#include "core/hlxstring.h"

namespace HLX {

// text, or "" when it is null.
inline const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

// The text of s, or "" when it holds none.
template <class Allocator>
const char* OrEmpty(const hlx::basic_string<Allocator>& s)
{
    return OrEmpty(s.c_str());
}

// printf into out (size bytes). False, with out empty, when the text does not fit whole.
bool FormatText(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool VFormatText(char* out, size_t size, const char* format, va_list args);

// Copies text into out (size bytes). False, with out empty, when text is null or does not fit whole.
bool CopyText(char* out, size_t size, const char* text);

} // namespace HLX
