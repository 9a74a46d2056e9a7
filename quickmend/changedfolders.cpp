#include "changedfolders.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "core/fileutil.h"
#include "core/vector.h"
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

// Each folder's flush waits for a commit of its file system's journal of its own. Past this many
// folders (an update touching files all over a big game), one flush of every file system they lie
// on takes the same entries to the disk in one commit.
constexpr size_t kFoldersFlushedOneByOne = 16;

bool Missing(int error)
{
    // Gone, or never made because a file stood in the way: no entries of it to keep.
    return error == ENOENT || error == ENOTDIR;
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
    const bool byFileSystem = m_folders.size() > kFoldersFlushedOneByOne;
    hlx::vector<uint64_t> flushedDevices;
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it) {
        const char* folder = it->key.c_str();
        int error = 0;
        if (!byFileSystem) {
            error = fs::SyncDirectory(folder);
        } else {
            fs::FileInfo info;
            error = fs::Stat(folder, &info);
            if (error == 0 && !info.isDirectory)
                error = ENOTDIR;
            if (error == 0 &&
                std::find(flushedDevices.begin(), flushedDevices.end(), info.device) == flushedDevices.end()) {
                error = fs::SyncFileSystem(folder);
                if (error == 0)
                    flushedDevices.push_back(info.device);
            }
        }
        if (error != 0 && !Missing(error)) {
            if (failed)
                *failed = it->key;
            return error;
        }
    }
    return 0;
}

} // namespace HLX
