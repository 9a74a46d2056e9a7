#pragma once
// Composing engine paths and stored names without ever cutting them.
#include <stddef.h>

namespace HLX {

// out := a + separator + b (separator may be empty). False, with out empty, when it does not fit.
bool JoinPath(char* out, size_t size, const char* a, const char* separator, const char* b);

// out := first + '\' + second, the separator only between two non-empty parts; a null part counts as
// empty. False, with out empty, when it does not fit.
bool JoinName(char* out, size_t size, const char* first, const char* second);

} // namespace HLX
