#pragma once
// The file-level half of the patching engine: the manifests of the installed version, the target
// version, the patch files and the files to repair; the names on the patch server; the versions
// list and the recovery manifest; verification; recovery of an unknown local version; preparing and
// applying the patches; and moving files between the local, apply, download and old folders with a
// rollback journal.
//
// Every name that comes from the server (manifests, download lists, recovery lists, patch
// information) is checked before it is joined to a local folder: a list holding an unsafe name, or
// one that names the depot's own files (SetProtectedPaths), does not load.
//
// The journal of a move is kept on disk beside the local manifest ("<manifest>.journal") while the
// move runs, so that a move cut short by the end of the process is completed or rolled back before
// the local tree is read again (LoadLocalManifest does this first), and the old folder, which then
// holds the only copies of the moved files, is never removed while such a journal exists.
#include <stdint.h>

#include "core/hlxstring.h"
#include "librarycallbacks.h"
#include "manifest.h"

namespace HLX {

class PatchInfo;
class PatchProgressCallback;
class ProtectedPaths;
struct PatchLibraryState;

class PatchLibrary {
public:
    // Verification modes.
    enum { VERIFY_BY_SIZE = 1, VERIFY_BY_DIGEST = 2 };
    // Recovery states.
    enum { RECOVERY_NONE = 0, RECOVERY_FULL = 1, RECOVERY_FROM_ZERO = 2 };

    PatchLibrary();
    ~PatchLibrary();
    PatchLibrary(const PatchLibrary&) = delete;
    PatchLibrary& operator=(const PatchLibrary&) = delete;

    // The depot's folders and local manifest path. Call before any step that touches the local
    // tree (after every Reset of the director). Scans and moves of the local tree leave out the
    // working folders and the local manifest (and its journal) when they sit inside the local
    // folder; clean-up refuses a folder that is, or holds, the local folder, and refuses every
    // folder while the local folder is not known.
    void SetDepotFolders(const char* localDir, const char* applyDir, const char* downloadDir, const char* oldDir,
                         const char* localManifestPath);
    // What no name from the server may name (see ProtectedPaths): such a name is refused as an unsafe
    // one is, and scans and moves of the local tree leave those files out.
    void SetProtectedPaths(const ProtectedPaths& paths);
    // The line that refused the first served name since ClearRefusal; empty when none was refused.
    const char* GetRefusal() const;
    void ClearRefusal();
    // The depot's executable (relative paths start at the current folder): when a move brings it
    // into the local folder without a file to take permission bits from, it becomes executable.
    void SetExecutable(const char* path);

    // Set-up.
    void SetTargetVersion(const char* version);
    const char* GetTargetVersion() const;
    void SetRemoteVersionFolder(const char* folder);
    // The remote folder, or the target version when none was set.
    const char* GetRemoteFolder() const;
    void SetVersionsName(const char* name);
    const char* GetVersionsName() const;

    // Manifests. LoadLocalManifest first finishes a move that an earlier process left unfinished
    // (ResumeInterruptedMove); it fails when that cannot be done. Loading a local manifest sets the
    // recovery state back to none.
    bool LoadLocalManifest(const char* path);
    const char* GetLocalVersion() const;
    bool LoadDownloadList(const char* path);
    bool LoadTargetManifest(const char* path);
    uint64_t GetLocalManifestSize() const;
    uint64_t GetDownloadListSize() const;
    uint64_t GetTargetManifestSize() const;
    uint64_t GetRepairListSize() const;
    Manifest& GetLocalManifest();
    Manifest& GetDownloadList();
    Manifest& GetRepairList();
    Manifest& GetTargetManifest();
    Manifest& GetPatchedList();
    Manifest& GetUnchangedList();

    // Names on the patch server. Each is written into out (size bytes); false, with out empty,
    // when it does not fit. URLs are <remote URL>/...; the other names are relative to it.
    bool GetVersionsListUrl(const char* remoteUrl, char* out, unsigned size) const;
    bool GetRemoteManifestUrl(const char* remoteUrl, char* out, unsigned size) const;
    // <remote folder>/download.<from>-<target>.txt; from is the local version, "0" in a recovery state.
    bool GetDownloadListName(char* out, unsigned size) const;
    bool GetRecoveryManifestName(char* out, unsigned size) const;
    bool GetRecoveryFileName(const char* fileName, char* out, unsigned size) const;
    bool GetPatchFileName(const char* fileName, char* out, unsigned size) const;

    // Recovery state.
    void SetFullRecovery();
    void SetPatchFromZero();
    bool IsRecovering() const;
    bool IsPatchFromZero() const;
    int GetRecoveryState() const;

    // Verification of dir against the local manifest, the local manifest collecting what differs
    // into a fresh repair list, or the download list.
    bool VerifyLocal(const char* dir, int mode, VerifyCallback* callback);
    bool VerifyLocalCollect(const char* dir, int mode, VerifyCallback* callback);
    bool VerifyDownloads(const char* dir, int mode, VerifyCallback* callback);

    // Recovery: the local manifest becomes a digest scan of localDir.
    bool ScanLocalFiles(const char* localDir, VerifyCallback* callback);
    // The version of the recovery manifest file that shares the most bytes with the scan (first
    // of equal overlaps; never one with overlap 0). False when none is found.
    bool FindClosestVersion(const char* recoveryManifestPath, Manifest& closest, uint64_t* overlap);
    // True when some version of the recovery manifest lists a file whose name the scan also has.
    bool HasLocalFilesInVersions(const char* recoveryManifestPath);
    // Deletes the scanned files that differ from the chosen version, then writes the version as the
    // local manifest. Only files that the scan found inside localDir are ever deleted.
    bool AdoptVersion(const Manifest& version, const char* localDir, const char* localManifestPath,
                      LogCallback* callback);

    // What the download of an update and of a repair fetch. The repair adds each file with the
    // folder part of its name as sub-folder, so it lands at <patch folder>/<name>.
    bool AddUpdateDownloads(DownloadListCallback& list);
    bool AddRepairDownloads(DownloadListCallback& list);

    // Patching.
    bool PreparePatches(const char* patchDir, PatchProgressCallback* callback);
    bool ApplyPatches(const char* patchDir, const char* localDir, const char* applyDir, PatchProgressCallback* callback);

    // Moving into place, with rollback on failure. Each file put in place keeps the permission
    // bits of the file it replaces; one new to the local folder is executable when it is the
    // depot's executable or starts as a program (ELF, "#!"), else it gets the bits of new data.
    bool MoveUpdate(const char* localDir, const char* oldDir, const char* applyDir, const char* patchDir,
                    const char* localManifestPath, MoveFilesCallback* callback);
    bool MoveRepair(const char* localDir, const char* oldDir, const char* applyDir, const char* patchDir,
                    const char* localManifestPath, MoveFilesCallback* callback);
    // Deals with a move whose journal an earlier process left beside localManifestPath: when the
    // local manifest was replaced since the journal began, the move had completed and only the
    // journal goes; otherwise every recorded move that was made is undone. A journal naming a path
    // outside the depot's folders (empty ones are skipped) is not replayed at all: it is set aside
    // with the local manifest (SetJournalAside), so the local version is unknown and gets
    // recovered. True when no journal remains.
    bool ResumeInterruptedMove(const char* localManifestPath, MoveFilesCallback* callback);
    bool HasPendingMove(const char* localManifestPath) const;
    // Where the last ResumeInterruptedMove kept the journal it set aside; empty when it set none aside.
    const char* GetSetAsideJournal() const;

    // Clean-up: removes the whole folder. The old folder stays while a move journal exists.
    bool RemoveOldDir(const char* dir);
    bool RemoveApplyDir(const char* dir);
    bool RemoveDownloadDir(const char* dir);

    // Tools that build patches.
    bool ReadVersionFile(const char* path);
    // Kept for those tools: true when both trees hold the same files; nothing here calls it.
    bool CompareTrees(const char* a, const char* b);

private:
    bool RemoveWorkingDir(const char* dir);
    bool Verify(const Manifest& expected, const char* dir, int mode, VerifyCallback* callback, Manifest* collect);
    bool ScanTree(Manifest& out, const char* dir, bool sizeOnly, VerifyCallback* callback);

    PatchLibraryState* m_state;
};

} // namespace HLX
