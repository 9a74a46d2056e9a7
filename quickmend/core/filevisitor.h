#pragma once
// A one-level directory walk that hands every entry to a visitor, the visitor that compares whole
// trees on top of it, and the removal of a whole tree.
//
// Walks never follow symbolic links: a link is handed over as a link (not a folder), and the
// folders below a walk's root are entered on descriptors, one at a time and never through a link,
// so a folder swapped for a link after it was listed is refused instead of entered.
#include "core/fileutil.h"
#include "platform/fs.h"

namespace HLX {

class FileVisitor {
public:
    FileVisitor() : m_success(true) {}
    virtual ~FileVisitor() {}
    // relativePath: below the walk's root, '\' between folders; fullPath: root + '\' + relativePath.
    virtual void Visit(const char* relativePath, const char* fullPath, const fs::DirEntry* info) = 0;

    bool m_success;
};

// Hands every entry of root\relative (relative may be empty), other than "." and "..", to visitor.
// Subfolders are not entered: visitors recurse. A folder that does not exist has nothing to visit.
// The visitor's m_success becomes false when the folder cannot be read or reached without a link
// below root, or when an entry's path does not fit kMaxPathLength or its name holds a '\' (it could
// not be named through a stored path).
void WalkDirectory(FileVisitor* visitor, const char* root, const char* relative);

// Walked over root A: reports on standard error every file of A that is missing under root B or,
// with m_compareContents, differs from its copy there. Files only under B are not reported.
class ComparisonWalker : public FileVisitor {
public:
    ComparisonWalker(const char* rootA, const char* rootB);
    void Visit(const char* relativePath, const char* fullPath, const fs::DirEntry* info) override;

    bool m_compareContents;

private:
    char m_rootA[kMaxPathLength];
    char m_rootB[kMaxPathLength];
};

// Removes dir and everything in it. True when it is gone (or never existed). Refuses, touching
// nothing, an empty path, the file-system root and a dir that is itself a symbolic link; links
// inside the tree are removed as links and what they point to survives, and a folder swapped for a
// link while the tree is removed is not entered (the removal then fails).
bool RemoveDirectoryTree(const char* dir);

} // namespace HLX
