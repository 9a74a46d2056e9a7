#pragma once
// Writing below a folder without ever leaving it through a link.
//
// The folder itself is named by a path the caller trusts (a configured folder); every name below it
// is looked up one folder at a time on descriptors, never through a link, so whatever a user plants
// in the tree (a link in place of a file or of a folder, a folder swapped for a link mid-way)
// cannot send a write outside it.
#include <stdio.h>

#include "core/hlxstring.h"
#include "platform/fs.h"

namespace HLX {

// Opens the folder named by the stored path relative ('\' or '/' between folders, not empty)
// below root, without following any link; with make, missing folders are made on the way.
// 0 or the errno that stopped it: ENOTDIR for a link or a file where a folder must be.
int OpenFolderBelow(const fs::Folder& root, const char* relative, bool make, fs::Folder* out);

class FolderTree {
public:
    FolderTree() = default;
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;

    // The folder at root, made (with its parents) when missing. Links in the folders above it are
    // followed; one in its own place only with rootMayBeLink. 0 or the errno that stopped it.
    int Open(const char* root, bool rootMayBeLink);
    // The folder that holds the file path (the caller's path, whose links are all followed), made
    // when missing; *name points at the file's name inside path, for the other calls to take.
    int OpenParent(const char* path, const char** name);
    const char* Root() const { return m_rootPath.c_str() ? m_rootPath.c_str() : ""; }

    // Opens the file name (a stored path below the root) for writing, making its missing folders:
    // created when missing, its bytes kept, positioned at its start. Null with errno set (ELOOP: a
    // link at name; ENOTDIR: a link or a file where one of its folders must be).
    FILE* OpenForWriting(const char* name);
    // Removes the file (or link) name below the root. 0 or the errno, ENOENT when there is none.
    int RemoveFile(const char* name);

private:
    // The folder that holds name, and name's last component in *base.
    int FolderOf(const char* name, bool make, const fs::Folder** folder, const char** base);

    hlx::string m_rootPath;
    fs::Folder m_root;
    // The last folder below the root used: consecutive files of one folder cost one open each.
    hlx::string m_lastName;
    fs::Folder m_last;
};

} // namespace HLX
