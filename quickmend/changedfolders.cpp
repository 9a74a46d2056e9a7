#include "changedfolders.h"

#include <errno.h>
#include <string.h>

#include "core/fileutil.h"
#include "platform/fs.h"

namespace HLX {

namespace {

// The folder that holds path, in the system's form: "." or "/" when the path names none.
bool ParentOf(const char* path, char* out, unsigned size)
{
    if (!fs::ToSystemPath(path, out, size))
        return false;
    bool absolute = out[0] == '/';
    if (!StripLastPathComponent(out) || out[0] == '\0')
        strcpy(out, absolute ? "/" : ".");
    return true;
}

} // namespace

bool ChangedFolders::Note(const char* path)
{
    char folder[kMaxPathLength];
    if (!path || !ParentOf(path, folder, sizeof folder))
        return false;
    for (;;) {
        if (m_folders.find(hlx::string(folder)) != m_folders.end())
            return true;
        m_folders.insert(hlx::string(folder), true);
        if (PathExists(folder) || strcmp(folder, "/") == 0 || strcmp(folder, ".") == 0)
            return true;
        char parent[kMaxPathLength];
        if (!ParentOf(folder, parent, sizeof parent))
            return false;
        strcpy(folder, parent);
    }
}

int ChangedFolders::Sync(hlx::string* failed) const
{
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it) {
        int error = fs::SyncDirectory(it->key.c_str());
        // Gone, or never made because a file stood in the way: no entries of it to keep.
        if (error != 0 && error != ENOENT && error != ENOTDIR) {
            if (failed)
                *failed = it->key;
            return error;
        }
    }
    return 0;
}

} // namespace HLX
