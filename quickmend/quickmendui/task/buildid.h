#pragma once
// The one text that identifies this build: "<major>-<minor><suffix> (<branch>@<build number>)".
// It is made once during static initialisation and never changes.
#include <string>

namespace hlx {

// printf-style formatting of wide text, where "%s" and "%c" take wide arguments. The result
// holds at most 2047 characters; longer output is cut there.
std::wstring format_wstring(const wchar_t* format, ...);

} // namespace hlx

namespace HLX {

const std::wstring& GetBuildVersionString();

} // namespace HLX
