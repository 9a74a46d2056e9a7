#include "protectedpaths.h"

#include <string.h>

#include "platform/fs.h"

namespace HLX {

namespace {

constexpr unsigned kResolvedSize = fs::kSystemPathMax;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Adds the components of text to the absolute path in out (*length characters; "" is the root).
bool AppendComponents(char* out, unsigned size, unsigned* length, const char* text)
{
    for (const char* p = text; *p;) {
        while (IsSeparator(*p))
            ++p;
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        const unsigned n = unsigned(p - start);
        if (n == 0 || (n == 1 && start[0] == '.'))
            continue;
        if (n == 2 && start[0] == '.' && start[1] == '.') {
            // Up one folder: its name and the '/' before it go.
            while (*length > 0 && out[*length - 1] != '/')
                --*length;
            if (*length > 0)
                --*length;
            out[*length] = '\0';
            continue;
        }
        if (*length + 1 + n >= size)
            return false;
        out[(*length)++] = '/';
        memcpy(out + *length, start, n);
        *length += n;
        out[*length] = '\0';
    }
    return true;
}

// base, from the current folder when it is relative, then name (optional), resolved into out.
bool ResolveJoined(const char* base, const char* name, char* out, unsigned size)
{
    if (!out || size < 2)
        return false;
    out[0] = '\0';
    if (!base)
        return false;
    unsigned length = 0;
    bool ok = true;
    if (!IsSeparator(base[0])) {
        char current[kResolvedSize];
        ok = fs::CurrentFolder(current, sizeof current) == 0 && current[0] == '/' &&
             AppendComponents(out, size, &length, current);
    }
    ok = ok && AppendComponents(out, size, &length, base) && (!name || AppendComponents(out, size, &length, name));
    if (!ok) {
        out[0] = '\0';
        return false;
    }
    if (length == 0)
        strcpy(out, "/");
    return true;
}

// True when path is folder or lies inside it.
bool IsWithin(const char* path, const char* folder)
{
    if (strcmp(folder, "/") == 0)
        return true;
    const size_t n = strlen(folder);
    return strncmp(path, folder, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

} // namespace

bool ResolvePathText(const char* path, char* out, unsigned size)
{
    return ResolveJoined(path, nullptr, out, size);
}

const char* ResolveFolderOnce(const char* base, char* out, unsigned size)
{
    return base && *base && ResolvePathText(base, out, size) ? out : base;
}

ProtectedPaths::ProtectedPaths() : m_incomplete(false) {}

void ProtectedPaths::Clear()
{
    m_files.clear();
    m_folders.clear();
    m_incomplete = false;
}

bool ProtectedPaths::Add(hlx::vector<hlx::string>& list, const char* path)
{
    if (!path || !*path)
        return true;
    char resolved[kResolvedSize];
    if (!ResolvePathText(path, resolved, sizeof resolved)) {
        m_incomplete = true;
        return false;
    }
    list.push_back(hlx::string(resolved));
    return true;
}

bool ProtectedPaths::AddFile(const char* path)
{
    return Add(m_files, path);
}

bool ProtectedPaths::AddFolder(const char* path)
{
    return Add(m_folders, path);
}

bool ProtectedPaths::Covers(const char* base, const char* name) const
{
    if (IsEmpty())
        return false;
    char where[kResolvedSize];
    char path[kResolvedSize];
    if (m_incomplete || !base || !*base || !name || !ResolveJoined(base, nullptr, where, sizeof where) ||
        !ResolveJoined(base, name, path, sizeof path))
        return true;
    // Nothing may stand below a file's name either: a folder made there would take the file's place.
    for (const hlx::string& file : m_files) {
        if (IsWithin(path, file.c_str()))
            return true;
    }
    for (const hlx::string& folder : m_folders) {
        if (IsWithin(path, folder.c_str()) && !IsWithin(where, folder.c_str()))
            return true;
    }
    return false;
}

} // namespace HLX
