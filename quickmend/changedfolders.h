#pragma once
// The folders whose entries a series of renames or removals changed. They are flushed together
// before anything that names the result (the local manifest) is written, so that a power cut never
// leaves that record on the disk ahead of the entries it describes.
#include "core/hlxstring.h"
#include "core/map.h"

namespace HLX {

class ChangedFolders {
public:
    // The folder that holds path is about to change. Called before the change: a folder of the
    // path that does not exist yet will be made by it, so its parent changes as well. False when
    // the path does not fit.
    bool Note(const char* path);
    // Flushes every folder noted (one that is not there has nothing to keep): one by one, or when
    // there are many, each file system they lie on once. Returns 0 or the errno of the first folder
    // that could not be flushed, named in failed (optional).
    int Sync(hlx::string* failed) const;
    bool Empty() const { return m_folders.empty(); }

private:
    hlx::map<hlx::string, bool> m_folders;
};

} // namespace HLX
