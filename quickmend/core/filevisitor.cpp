#include "core/filevisitor.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "core/boundedtext.h"
#include "core/foldertree.h"
#include "core/hlxstring.h"
#include "core/vector.h"

namespace HLX {

void WalkDirectory(FileVisitor* visitor, const char* root, const char* relative)
{
    if (!visitor)
        return;
    if (!relative)
        relative = "";
    char dirPath[kMaxPathLength];
    if (!root || !(relative[0] ? FormatText(dirPath, sizeof(dirPath), "%s\\%s", root, relative)
                               : CopyText(dirPath, sizeof(dirPath), root))) {
        visitor->m_success = false;
        return;
    }

    // The root is the caller's; what lies below it is reached without links.
    fs::Folder folder;
    int err = folder.Open(root, true);
    if (err == 0 && relative[0]) {
        fs::Folder below;
        err = OpenFolderBelow(folder, relative, false, &below);
        folder = static_cast<fs::Folder&&>(below);
    }
    fs::DirReader reader;
    if (err == 0)
        err = reader.Open(folder);
    if (err == ENOENT)
        return;
    if (err != 0) {
        visitor->m_success = false;
        return;
    }

    char fullPath[kMaxPathLength];
    char relativePath[kMaxPathLength];
    fs::DirEntry entry;
    int rc;
    while ((rc = reader.Next(&entry)) > 0) {
        if (strcmp(entry.name, ".") == 0 || strcmp(entry.name, "..") == 0)
            continue;
        // '\' separates folders in our paths: such a name would reach another file.
        if (strchr(entry.name, '\\')) {
            visitor->m_success = false;
            continue;
        }
        bool fits = relative[0]
            ? FormatText(fullPath, sizeof(fullPath), "%s\\%s\\%s", root, relative, entry.name) &&
                  FormatText(relativePath, sizeof(relativePath), "%s\\%s", relative, entry.name)
            : FormatText(fullPath, sizeof(fullPath), "%s\\%s", root, entry.name) &&
                  CopyText(relativePath, sizeof(relativePath), entry.name);
        if (!fits) {
            visitor->m_success = false;
            continue;
        }
        visitor->Visit(relativePath, fullPath, &entry);
    }
    if (rc < 0)
        visitor->m_success = false;
}

ComparisonWalker::ComparisonWalker(const char* rootA, const char* rootB) : m_compareContents(true)
{
    // A root cut to fit would compare other folders.
    if (!CopyText(m_rootA, sizeof(m_rootA), rootA) || !CopyText(m_rootB, sizeof(m_rootB), rootB)) {
        m_rootA[0] = '\0';
        m_rootB[0] = '\0';
        m_success = false;
    }
}

void ComparisonWalker::Visit(const char* relativePath, const char* fullPath, const fs::DirEntry* info)
{
    if (!m_rootA[0]) {
        m_success = false;
        return;
    }
    if (info->isDirectory) {
        WalkDirectory(this, m_rootA, relativePath);
        return;
    }
    char pathB[kMaxPathLength];
    if (!FormatText(pathB, sizeof(pathB), "%s\\%s", m_rootB, relativePath)) {
        m_success = false;
        return;
    }
    if (!PathExists(pathB)) {
        fprintf(stderr, "File %s only exists in %s\n", relativePath, m_rootA);
        m_success = false;
        return;
    }
    uint64_t offset = 0;
    if (m_compareContents && !CompareFiles(fullPath, pathB, &offset)) {
        fprintf(stderr, "Contents of %s differs at offset %llu\n", relativePath,
                static_cast<unsigned long long>(offset));
        m_success = false;
    }
}

namespace {

// Removes everything inside folder, deepest first. Its entries are listed before any goes, so
// nothing is missed however the system orders a folder that changes while it is read, and only
// one descriptor per level stays open.
bool RemoveContents(const fs::Folder& folder)
{
    struct Entry {
        hlx::string name;
        bool isDirectory;
    };
    hlx::vector<Entry> entries;
    bool ok = true;
    {
        fs::DirReader reader;
        if (reader.Open(folder) != 0)
            return false;
        fs::DirEntry entry;
        int rc;
        while ((rc = reader.Next(&entry)) > 0) {
            if (strcmp(entry.name, ".") != 0 && strcmp(entry.name, "..") != 0)
                entries.push_back(Entry{hlx::string(entry.name), entry.isDirectory});
        }
        ok = rc == 0;
    }
    for (const Entry& entry : entries) {
        const char* name = entry.name.c_str();
        if (!entry.isDirectory) {
            // Unlinking needs no write permission on the file itself: its mode is never touched.
            if (fs::UnlinkIn(folder, name) != 0)
                ok = false;
            continue;
        }
        // Opened without following a link: a folder swapped for one since it was listed is refused.
        fs::Folder child;
        if (child.OpenIn(folder, name, false) != 0 || !RemoveContents(child)) {
            ok = false;
            continue;
        }
        child.Close();
        if (fs::RemoveDirIn(folder, name) != 0)
            ok = false;
    }
    return ok;
}

} // namespace

bool RemoveDirectoryTree(const char* dir)
{
    // Trailing separators dropped: "link/" would name the folder behind a link, not the link.
    char path[kMaxPathLength];
    if (!CopyText(path, sizeof(path), dir))
        return false;
    size_t len = strlen(path);
    while (len > 0 && (path[len - 1] == '/' || path[len - 1] == '\\'))
        path[--len] = '\0';
    if (len == 0)
        return false;

    fs::FileInfo info;
    int err = fs::LinkStat(path, &info);
    if (err == ENOENT)
        return true;
    if (err != 0 || info.isSymlink)
        return false;
    if (fs::IsFileSystemRoot(path))
        return false;

    fs::Folder root;
    if (root.Open(path, false) != 0 || !RemoveContents(root))
        return false;
    root.Close();
    err = fs::RemoveDir(path);
    return err == 0 || err == ENOENT;
}

} // namespace HLX
