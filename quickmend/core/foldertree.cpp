#include "core/foldertree.h"

#include <errno.h>
#include <string.h>

#include "core/fileutil.h"

namespace HLX {

namespace {

inline bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

} // namespace

int OpenFolderBelow(const fs::Folder& root, const char* relative, bool make, fs::Folder* out)
{
    if (!relative || !relative[0])
        return EINVAL;
    char component[256];
    const fs::Folder* parent = &root;
    fs::Folder current;
    for (const char* p = relative; *p;) {
        size_t n = 0;
        while (p[n] && !IsSeparator(p[n]))
            ++n;
        if (n >= sizeof component)
            return ENAMETOOLONG;
        memcpy(component, p, n);
        component[n] = '\0';
        fs::Folder next;
        if (int error = next.OpenIn(*parent, component, make))
            return error;
        current = static_cast<fs::Folder&&>(next);
        parent = &current;
        p += n;
        if (*p)
            ++p;
    }
    *out = static_cast<fs::Folder&&>(current);
    return 0;
}

int FolderTree::Open(const char* root, bool rootMayBeLink)
{
    m_last.Close();
    m_lastName.clear();
    m_rootPath = root ? root : "";
    if (!root || !root[0])
        return EINVAL;
    int error = m_root.Open(root, rootMayBeLink);
    if (error == ENOENT && MakeDirectories(root))
        error = m_root.Open(root, rootMayBeLink);
    return error;
}

int FolderTree::OpenParent(const char* path, const char** name)
{
    const char* base = path ? path + strlen(path) : nullptr;
    while (base && base > path && !IsSeparator(base[-1]))
        --base;
    *name = base ? base : "";
    if (!base || !*base)
        return EINVAL;
    if (base == path)
        return Open(".", true);
    if (base - 1 == path)
        return Open("/", true);
    char parent[kMaxPathLength];
    const size_t length = static_cast<size_t>(base - 1 - path);
    if (length >= sizeof parent)
        return ENAMETOOLONG;
    memcpy(parent, path, length);
    parent[length] = '\0';
    return Open(parent, true);
}

int FolderTree::FolderOf(const char* name, bool make, const fs::Folder** folder, const char** base)
{
    if (!m_root.IsOpen())
        return EBADF;
    if (!name || !name[0])
        return EINVAL;
    const char* last = name + strlen(name);
    while (last > name && !IsSeparator(last[-1]))
        --last;
    *base = last;
    if (last == name) {
        *folder = &m_root;
        return 0;
    }
    const size_t length = static_cast<size_t>(last - 1 - name);
    if (!m_last.IsOpen() || m_lastName.size() != length || memcmp(m_lastName.c_str(), name, length) != 0) {
        m_lastName.clear();
        char relative[kMaxPathLength];
        if (length >= sizeof relative)
            return ENAMETOOLONG;
        memcpy(relative, name, length);
        relative[length] = '\0';
        if (int error = OpenFolderBelow(m_root, relative, make, &m_last))
            return error;
        m_lastName.assign(name, length);
    }
    *folder = &m_last;
    return 0;
}

FILE* FolderTree::OpenForWriting(const char* name)
{
    const fs::Folder* folder;
    const char* base;
    if (int error = FolderOf(name, true, &folder, &base)) {
        errno = error;
        return nullptr;
    }
    return fs::OpenFileIn(*folder, base);
}

int FolderTree::RemoveFile(const char* name)
{
    const fs::Folder* folder;
    const char* base;
    if (int error = FolderOf(name, false, &folder, &base))
        return error;
    return fs::UnlinkIn(*folder, base);
}

} // namespace HLX
