#include "platform/widepath.h"

#include "platform/hresult.h"
#include "platform/replacefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <vector>

namespace HLX {

static const wchar_t kReplacement = 0xFFFD;

bool Utf8ToWide(const char* text, size_t len, std::wstring* out)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    bool clean = true;
    out->clear();
    out->reserve(len);
    size_t i = 0;
    while (i < len) {
        unsigned c = s[i];
        unsigned need;
        unsigned cp;
        unsigned min;
        if (c < 0x80) {
            out->push_back(static_cast<wchar_t>(c));
            i++;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            need = 1; cp = c & 0x1F; min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            need = 2; cp = c & 0x0F; min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            need = 3; cp = c & 0x07; min = 0x10000;
        } else {
            out->push_back(kReplacement);
            clean = false;
            i++;
            continue;
        }
        size_t j = 1;
        for (; j <= need; j++) {
            if (i + j >= len || (s[i + j] & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (s[i + j] & 0x3F);
        }
        if (j <= need || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            // Skip the lead byte and the continuation bytes that were read.
            out->push_back(kReplacement);
            clean = false;
            i += j;
            continue;
        }
        out->push_back(static_cast<wchar_t>(cp));
        i += need + 1;
    }
    return clean;
}

std::wstring Utf8ToWide(const std::string& text)
{
    std::wstring out;
    Utf8ToWide(text.data(), text.size(), &out);
    return out;
}

bool WideToUtf8(const wchar_t* text, size_t len, std::string* out)
{
    bool clean = true;
    out->clear();
    out->reserve(len);
    for (size_t i = 0; i < len; i++) {
        unsigned long cp = static_cast<unsigned long>(text[i]);
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            cp = 0xFFFD;
            clean = false;
        }
        if (cp < 0x80) {
            out->push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return clean;
}

std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    WideToUtf8(text.data(), text.size(), &out);
    return out;
}

std::string WidePathToNative(const wchar_t* path)
{
    std::string out;
    WideToUtf8(path, wcslen(path), &out);
    for (char& c : out) {
        if (c == '\\')
            c = '/';
    }
    return out;
}

bool FullPathName(const wchar_t* path, std::wstring* out, size_t* filePart)
{
    out->clear();
    if (!path || !*path)
        return false;
    std::wstring whole;
    if (path[0] != L'/' && path[0] != L'\\') {
        std::vector<char> cwd(4096);
        if (!getcwd(cwd.data(), cwd.size()))
            return false;
        whole = Utf8ToWide(std::string(cwd.data())) + L"/";
    }
    whole += path;

    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start <= whole.size()) {
        size_t end = whole.find_first_of(L"/\\", start);
        if (end == std::wstring::npos)
            end = whole.size();
        std::wstring part = whole.substr(start, end - start);
        if (part == L"..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != L".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    size_t last = 0;
    for (const std::wstring& part : parts) {
        *out += L'\\';
        last = out->size();
        *out += part;
    }
    if (out->empty())
        *out = L"\\";
    if (filePart)
        *filePart = parts.empty() ? out->size() : last;
    return true;
}

bool CopyWide(wchar_t* buffer, size_t size, const std::wstring& text)
{
    if (!buffer || size == 0)
        return false;
    if (text.size() + 1 > size) {
        buffer[0] = L'\0';
        return false;
    }
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

int WideToInt(const wchar_t* text)
{
    if (!text)
        return 0;
    const wchar_t* p = text;
    while (*p == L' ' || *p == L'\t' || *p == L'\n' || *p == L'\r' || *p == L'\v' || *p == L'\f')
        p++;
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    long long value = 0;
    for (; *p >= L'0' && *p <= L'9'; p++) {
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (*p - L'0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

namespace {

struct Bytes {
    const void* data;
    size_t size;
    unsigned mode;
};

bool WriteBytes(FILE* file, void* context)
{
    const Bytes* bytes = static_cast<const Bytes*>(context);
    if (bytes->size && fwrite(bytes->data, 1, bytes->size, file) != bytes->size)
        return false;
    // The mode is meant exactly, whatever the umask.
    return fchmod(fileno(file), static_cast<mode_t>(bytes->mode)) == 0;
}

} // namespace

long WriteFileReplacing(const std::string& nativePath, const void* data, size_t size, unsigned mode)
{
    if (nativePath.empty())
        return ERROR_INVALID_PARAMETER;
    Bytes bytes = {data, size, mode};
    int err = fs::ReplaceFile(nativePath.c_str(), mode, WriteBytes, &bytes);
    // A missing folder is a path that cannot be found, not a missing file.
    return WriteErrnoToWin32(err == ENOENT ? ENOTDIR : err);
}

long WriteErrnoToWin32(int err)
{
    return Win32FromErrno(err, ERROR_WRITE_FAULT);
}

} // namespace HLX
