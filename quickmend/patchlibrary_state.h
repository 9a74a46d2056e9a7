#pragma once
// The patch library's state, shared by the files that implement it (patchlibrary_*.cpp). Not for
// other users.
#include "core/hlxstring.h"
#include "manifest.h"
#include "protectedpaths.h"

namespace HLX {

class PatchInfo;

struct PatchLibraryState {
    PatchLibraryState();
    ~PatchLibraryState();
    PatchLibraryState(const PatchLibraryState&) = delete;
    PatchLibraryState& operator=(const PatchLibraryState&) = delete;

    Manifest localManifest;
    Manifest downloadList;
    Manifest targetManifest;
    Manifest repairList;
    Manifest unchangedList;
    Manifest patchedList;
    // What the move needs of the whole prepared patch: the files it takes away and those it puts in
    // place, repaired and unchanged ones included. The patch itself is held once, as the working one.
    // Each list is usually entry for entry the local or the target manifest: it then stands for
    // that one instead of holding every file again (read them through PatchOldFiles and
    // PatchNewFiles).
    Manifest patchOldFiles;
    Manifest patchNewFiles;
    bool oldFilesAreLocal;
    bool newFilesAreTarget;
    bool patchPrepared;
    PatchInfo* workingPatchInfo; // owned; the prepared patch less the repaired and unchanged files
    hlx::string targetVersion;
    hlx::string remoteFolder;
    hlx::string versionsName;
    int recoveryState;
    bool skipUnchangedFiles;

    // The depot's folders; empty until the director names them.
    hlx::string localDir;
    hlx::string applyDir;
    hlx::string downloadDir;
    hlx::string oldDir;
    hlx::string localManifestPath;
    // A move journal that was refused and set aside, for the run's log.
    hlx::string setAsideJournal;
    // The depot's executable as configured: a program even when its content does not say so.
    hlx::string executable;
    // What no served name may name, and the line of the first served name refused since it was last read.
    ProtectedPaths protectedPaths;
    hlx::string refusal;

    const Manifest& PatchOldFiles() const { return oldFilesAreLocal ? localManifest : patchOldFiles; }
    const Manifest& PatchNewFiles() const { return newFilesAreTarget ? targetManifest : patchNewFiles; }
    // The patch's lists as prepared, each standing for the local or target manifest when equal to it;
    // oldIsLocal and newIsTarget say it is known already (the list was then left empty).
    void SetPatchLists(Manifest& oldFiles, bool oldIsLocal, Manifest& newFiles, bool newIsTarget);
    // Before the local or target manifest is replaced: a patch list standing for it gets its own copy.
    void KeepPatchListsApart();
    // Once the patch is in place its lists are used up, the unchanged files' too.
    void ReleasePatchLists();

    // The one check of a name from the server (what names the list it came from) before it is joined
    // to the folder base: a safe relative name that is none of the depot's protected files and lies
    // in none of its protected folders. A refusal is written to standard error and kept in refusal.
    bool AcceptServedName(const char* name, const char* base, const char* what);
    // Every name of the manifest, joined to base.
    bool AcceptServedNames(const Manifest& manifest, const char* base, const char* what);
};

// Every name of the manifest may be joined to a local folder; what names the manifest in the refusal.
bool HasOnlySafeNames(const Manifest& manifest, const char* what);

// Drops from files (names relative to root) every entry that lies inside a working folder or is
// the local manifest, its journal or another protected file.
void DropWorkingPaths(const PatchLibraryState& state, const char* root, Manifest& files);

} // namespace HLX
