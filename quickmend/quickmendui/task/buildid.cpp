#include "quickmendui/task/buildid.h"

#include <stdarg.h>
#include <wchar.h>

#include "buildconstants.h"

namespace hlx {

namespace {

constexpr size_t kFormatBufferSize = 2048;

// The C library reads "%s" and "%c" as narrow arguments unless the length modifier "l" is given;
// this system's wide format texts mean wide ones. Copies format into out with that "l" added.
// False when the rewritten format does not fit.
bool WidenConversions(const wchar_t* format, wchar_t* out, size_t size)
{
    size_t n = 0;
    auto put = [&](wchar_t c) {
        if (n + 1 >= size)
            return false;
        out[n++] = c;
        return true;
    };
    for (const wchar_t* p = format; *p;) {
        if (*p != L'%') {
            if (!put(*p++))
                return false;
            continue;
        }
        if (!put(*p++))
            return false;
        // Flags, width, precision: copied as they are.
        while (*p && wcschr(L"-+ #0123456789.*'", *p)) {
            if (!put(*p++))
                return false;
        }
        bool hasLength = false;
        while (*p && wcschr(L"hlLqjzt", *p)) {
            hasLength = true;
            if (!put(*p++))
                return false;
        }
        if ((*p == L's' || *p == L'c') && !hasLength && !put(L'l'))
            return false;
        if (*p && !put(*p++))
            return false;
    }
    out[n] = L'\0';
    return true;
}

} // namespace

std::wstring format_wstring(const wchar_t* format, ...)
{
    wchar_t buffer[kFormatBufferSize];
    wchar_t widened[kFormatBufferSize * 2];
    buffer[0] = L'\0';
    if (!format || !WidenConversions(format, widened, sizeof widened / sizeof widened[0]))
        return std::wstring();
    va_list args;
    va_start(args, format);
    int written = vswprintf(buffer, kFormatBufferSize, widened, args);
    va_end(args);
    buffer[kFormatBufferSize - 1] = L'\0';
    if (written < 0) {
        // Output longer than the buffer: keep what fits, as the buffer's last element ends it.
        return std::wstring(buffer, wcsnlen(buffer, kFormatBufferSize - 1));
    }
    return std::wstring(buffer, static_cast<size_t>(written));
}

} // namespace hlx

namespace HLX {

// Built on first use, so that a caller in another file's static initialisation finds it ready;
// the reference below makes that first use happen before main at the latest.
const std::wstring& GetBuildVersionString()
{
    static const std::wstring suffix = ZARN_BUILD_SUFFIX;
    static const std::wstring branch = ZARN_BUILD_BRANCH;
    static const std::wstring buildNumber = ZARN_BUILD_NUMBER;
    static const std::wstring version = hlx::format_wstring(L"%d-%d%s (%s@%s)", ZARN_BUILD_MAJOR, ZARN_BUILD_MINOR,
                                                            suffix.c_str(), branch.c_str(), buildNumber.c_str());
    return version;
}

namespace {
const std::wstring& g_buildVersion = GetBuildVersionString();
} // namespace

} // namespace HLX
