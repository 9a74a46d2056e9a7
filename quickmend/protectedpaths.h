#pragma once
// The files and folders of a depot that no name from the patch server may name: the running program
// and its companions, the configuration, the local manifest with its journal and lock file, and the
// apply, download and old folders. A served name joined to its folder is compared as text with
// them: every path is made absolute against the current folder, '\' and '/' alike separate folders,
// empty and "." components are dropped and ".." steps up. Nothing is looked up on the disk (a link
// is never followed), and names that differ in case are different files.
#include "core/hlxstring.h"
#include "core/vector.h"

namespace HLX {

class ProtectedPaths {
public:
    ProtectedPaths();

    void Clear();
    // A file that no served name may name. An empty path adds nothing. False when the path cannot
    // be resolved: every name is then refused, since none can be shown to be another file.
    bool AddFile(const char* path);
    // A folder that no served name may name or reach into.
    bool AddFolder(const char* path);
    // A file that could not be named: as with one that cannot be resolved, every name is refused.
    void AddUnnamedFile() { m_incomplete = true; }
    bool IsEmpty() const { return m_files.empty() && m_folders.empty() && !m_incomplete; }

    // True when name, joined to the folder base, is (or lies below) a protected file, or is or lies
    // inside a protected folder that does not hold base itself (a name joined to a working folder belongs
    // there). Also true when base or name cannot be resolved while anything is protected.
    bool Covers(const char* base, const char* name) const;

private:
    bool Add(hlx::vector<hlx::string>& list, const char* path);

    hlx::vector<hlx::string> m_files;
    hlx::vector<hlx::string> m_folders;
    bool m_incomplete;
};

// path as an absolute path, by text alone (see above), into out (size bytes); a relative path starts
// at the current folder. False, with out empty, when the current folder is unknown or it does not fit.
bool ResolvePathText(const char* path, char* out, unsigned size);

// For many names joined to one folder: base resolved once into out (Covers then looks up no current
// folder per name), or base itself when it is empty or cannot be resolved.
const char* ResolveFolderOnce(const char* base, char* out, unsigned size);

} // namespace HLX
