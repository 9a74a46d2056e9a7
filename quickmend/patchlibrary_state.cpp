// The patch library's state: its set-up and the depot's folders (kept out of scans, refused to the
// clean-up), its manifests, the names on the patch server and the downloads they make.
#include "patchlibrary.h"

#include <stdio.h>
#include <string.h>

#include "base/filehandle.h"
#include "core/boundedtext.h"
#include "core/filevisitor.h"
#include "core/pathjoin.h"
#include "core/tokenizer.h"
#include "formatline.h"
#include "movejournal.h"
#include "patchinfo.h"
#include "patchlibrary_state.h"
#include "platform/fs.h"
#include "safename.h"

namespace HLX {

// ---------------------------------------------------------------------------------------------
// State

PatchLibraryState::PatchLibraryState()
    : oldFilesAreLocal(false),
      newFilesAreTarget(false),
      patchPrepared(false),
      workingPatchInfo(nullptr),
      versionsName("versions.txt"),
      recoveryState(PatchLibrary::RECOVERY_NONE),
      skipUnchangedFiles(true)
{
}

// The state owns the patch info that workingPatchInfo points to; it starts as nullptr, and
// deleting a null pointer does nothing, so a state that never prepared a patch is destroyed
// without effect.
PatchLibraryState::~PatchLibraryState()
{
    delete workingPatchInfo;
}

namespace {

// Two manifests count as the same only when their version strings match and their entries compare
// equal with the manifest's own operator==.
bool SameManifest(const Manifest& a, const Manifest& b)
{
    return strcmp(a.GetVersion(), b.GetVersion()) == 0 && a == b;
}

} // namespace

// When the old list is, or equals, the local manifest, it is not copied: the flag says to read
// localManifest instead, and patchOldFiles stays empty. The same holds for the new list and the
// target manifest. Otherwise the caller's manifest is swapped with the just-reset member, so the
// caller is left holding an empty manifest.
void PatchLibraryState::SetPatchLists(Manifest& oldFiles, bool oldIsLocal, Manifest& newFiles, bool newIsTarget)
{
    oldFilesAreLocal = oldIsLocal || SameManifest(oldFiles, localManifest);
    newFilesAreTarget = newIsTarget || SameManifest(newFiles, targetManifest);
    patchOldFiles.Reset();
    patchNewFiles.Reset();
    if (!oldFilesAreLocal)
        patchOldFiles.Swap(oldFiles);
    if (!newFilesAreTarget)
        patchNewFiles.Swap(newFiles);
}

// Must run before localManifest or targetManifest is replaced, as the loaders and ScanLocalFiles
// do. A patch list that was only flagged as sharing one of them gets its own copy of the old
// contents, so replacing the shared manifest does not change it. The flags are then cleared.
void PatchLibraryState::KeepPatchListsApart()
{
    if (oldFilesAreLocal)
        patchOldFiles = localManifest;
    if (newFilesAreTarget)
        patchNewFiles = targetManifest;
    oldFilesAreLocal = false;
    newFilesAreTarget = false;
}

// Leaves no patch prepared and no shared lists. The download, repair, local and target manifests
// are kept.
void PatchLibraryState::ReleasePatchLists()
{
    patchOldFiles.Reset();
    patchNewFiles.Reset();
    unchangedList.Reset();
    oldFilesAreLocal = false;
    newFilesAreTarget = false;
    patchPrepared = false;
}

// A name is refused when it is not a safe relative name or when it lies under a protected path of
// base. Each refusal is printed, but only the first since the last clear is kept in refusal. For
// example, two bad names give two printed lines, and GetRefusal reports the first.
bool PatchLibraryState::AcceptServedName(const char* name, const char* base, const char* what)
{
    char line[2 * kMaxPathLength + 128];
    if (!IsSafeRelativeName(name))
        FormatText(line, sizeof line, "Refusing unsafe file name '%s' in %s", OrEmpty(name), OrEmpty(what));
    else if (protectedPaths.Covers(base, name))
        FormatText(line, sizeof line, "Refusing file name '%s' in %s: it names the launcher's or the depot's own files",
                   name, OrEmpty(what));
    else
        return true;
    fprintf(stderr, "%s\n", line);
    if (refusal.empty())
        refusal = line;
    return false;
}

// base is resolved once for the whole manifest. The loop stops at the first refused name, so later
// bad names are neither printed nor recorded.
bool PatchLibraryState::AcceptServedNames(const Manifest& manifest, const char* base, const char* what)
{
    char resolved[fs::kSystemPathMax];
    const char* folder = ResolveFolderOnce(base, resolved, sizeof resolved);
    for (const auto& node : manifest.GetEntries()) {
        if (!AcceptServedName(node.value.m_name.c_str(), folder, what))
            return false;
    }
    return true;
}

// Checks only the shape of each name. Protected paths are not checked, and nothing is recorded in
// refusal; the local manifest is checked this way.
bool HasOnlySafeNames(const Manifest& manifest, const char* what)
{
    for (const auto& node : manifest.GetEntries()) {
        if (!IsSafeRelativeName(node.value.m_name.c_str())) {
            fprintf(stderr, "Refusing unsafe file name '%s' in %s\n", node.value.m_name.c_str(), what);
            return false;
        }
    }
    return true;
}

namespace {

// Loads a manifest that came from the server, whose names are joined to base, into a fresh one.
bool LoadServerManifest(PatchLibraryState& state, Manifest& manifest, const char* path, const char* base,
                        const char* what)
{
    // Loading into a fresh manifest leaves the caller's manifest untouched when the load or a name
    // check fails. It is swapped in only after every check passes.
    Manifest fresh;
    if (!path || !fresh.LoadFromFile(path) || !state.AcceptServedNames(fresh, base, what))
        return false;
    manifest.Swap(fresh);
    return true;
}

// path resolved to an absolute path; a path that does not exist yet is resolved through its
// parent folder. False when neither can be resolved.
bool ResolveLoosely(const char* path, char* out, unsigned size)
{
    // Worked example: for "/game/new.bin" with no such file, "/game" is resolved and "new.bin" is
    // joined to it. When the parent resolves to "/", it is joined as "" so the result is
    // "/new.bin" and not "//new.bin". A path with no parent part resolves its name against ".".
    if (!path || !*path)
        return false;
    if (fs::ResolvePath(path, out, size) == 0)
        return true;
    hlx::fixed_string parent = GetParentDirectory(path);
    hlx::string name = GetFileName(path);
    // When no file name part can be taken from the path, it cannot be rebuilt from its parent.
    if (name.empty())
        return false;
    char resolvedParent[kMaxPathLength];
    if (fs::ResolvePath(parent.empty() ? "." : parent.c_str(), resolvedParent, sizeof resolvedParent) != 0)
        return false;
    return JoinPath(out, size, strcmp(resolvedParent, "/") == 0 ? "" : resolvedParent, "/", name.c_str());
}

// The part of path below root, with '\' between folders; false when path is not inside root.
bool RelativeTo(const char* root, const char* path, char* out, unsigned size)
{
    char resolvedRoot[kMaxPathLength];
    char resolvedPath[kMaxPathLength];
    if (!ResolveLoosely(root, resolvedRoot, sizeof resolvedRoot) ||
        !ResolveLoosely(path, resolvedPath, sizeof resolvedPath))
        return false;
    // With root "/", n is 0, so any absolute path counts as inside it.
    size_t n = strlen(resolvedRoot);
    if (strcmp(resolvedRoot, "/") == 0)
        n = 0;
    // Example with root "/game": "/game/cache/dl" passes because resolvedPath[5] is '/', and it
    // gives "cache\dl". "/gamedata/x" fails at that same check, and "/game" itself fails because
    // nothing follows the slash test.
    if (strncmp(resolvedPath, resolvedRoot, n) != 0 || resolvedPath[n] != '/' || resolvedPath[n + 1] == '\0')
        return false;
    if (!JoinPath(out, size, resolvedPath + n + 1, "", ""))
        return false;
    for (char* p = out; *p; ++p) {
        if (*p == '/')
            *p = '\\';
    }
    return true;
}

// prefix matches whole name components only: for prefix "cache", both "cache" and "cache\x" match,
// but "cachex" does not.
bool IsUnder(const char* name, const char* prefix)
{
    size_t n = strlen(prefix);
    return strncmp(name, prefix, n) == 0 && (name[n] == '\0' || name[n] == '\\');
}

// True when dir is, or holds, the folder inner.
bool HoldsFolder(const char* dir, const char* inner)
{
    // A dir that cannot be resolved does not exist, so it holds nothing. An inner folder that
    // cannot be resolved is treated as held, so the removal is refused.
    char resolvedDir[kMaxPathLength];
    char resolvedInner[kMaxPathLength];
    if (fs::ResolvePath(dir, resolvedDir, sizeof resolvedDir) != 0)
        return false; // nothing there to remove
    if (!ResolveLoosely(inner, resolvedInner, sizeof resolvedInner))
        return true; // cannot tell: keep it
    size_t n = strlen(resolvedDir);
    if (strcmp(resolvedDir, "/") == 0)
        return true;
    // Example: dir "/game" holds "/game" and "/game/data" but not "/gamedata"; a dir of "/" holds
    // every folder.
    return strncmp(resolvedInner, resolvedDir, n) == 0 && (resolvedInner[n] == '\0' || resolvedInner[n] == '/');
}

} // namespace

// Removes from files every entry that belongs to the depot rather than to a version. These are
// entries below the apply, download or old folders, the local manifest and its move journal when
// those lie inside root; set-aside copies of the manifest; and anything the protected paths cover.
// files is changed in place.
void DropWorkingPaths(const PatchLibraryState& state, const char* root, Manifest& files)
{
    char journal[kMaxPathLength];
    const char* working[5] = {state.applyDir.c_str(), state.downloadDir.c_str(), state.oldDir.c_str(),
                              state.localManifestPath.c_str(), nullptr};
    if (GetMoveJournalPath(state.localManifestPath.c_str(), journal, sizeof journal))
        working[4] = journal;

    char prefixes[5][kMaxPathLength];
    int count = 0;
    // Paths that are empty or not inside root give no prefix; at most five prefixes are kept, one
    // for each slot of working.
    for (const char* path : working) {
        if (path && *path && RelativeTo(root, path, prefixes[count], sizeof prefixes[count]))
            ++count;
    }
    // No working path inside root and no protected paths leaves nothing to drop, so the entries
    // are not walked at all.
    if (count == 0 && state.protectedPaths.IsEmpty())
        return;
    // A refused journal and its manifest, kept beside the manifest for support, are no game files.
    char manifest[kMaxPathLength] = "";
    if (state.localManifestPath.empty() || !RelativeTo(root, state.localManifestPath.c_str(), manifest, sizeof manifest))
        manifest[0] = '\0';
    char resolved[fs::kSystemPathMax];
    const char* folder = ResolveFolderOnce(root, resolved, sizeof resolved);
    Manifest::EntryMap& entries = files.GetEntries();
    for (auto it = entries.begin(); it != entries.end();) {
        // The iterator is advanced before current may be erased, so the loop never steps on from
        // an erased node.
        auto current = it++;
        bool working = manifest[0] && IsSetAsideName(current->key.c_str(), manifest);
        for (int i = 0; i < count && !working; ++i)
            working = IsUnder(current->key.c_str(), prefixes[i]);
        // The program, its configuration and the depot's lock are no game files either.
        working = working || state.protectedPaths.Covers(folder, current->key.c_str());
        if (working)
            entries.erase(current);
    }
}

// ---------------------------------------------------------------------------------------------
// Set-up

PatchLibrary::PatchLibrary() : m_state(new PatchLibraryState) {}

// Frees the state created in the constructor; m_state is never shared between libraries here.
PatchLibrary::~PatchLibrary()
{
    delete m_state;
}

// Null arguments are stored as empty strings. An empty localDir later makes RemoveWorkingDir
// refuse every folder.
void PatchLibrary::SetDepotFolders(const char* localDir, const char* applyDir, const char* downloadDir,
                                   const char* oldDir, const char* localManifestPath)
{
    m_state->localDir = OrEmpty(localDir);
    m_state->applyDir = OrEmpty(applyDir);
    m_state->downloadDir = OrEmpty(downloadDir);
    m_state->oldDir = OrEmpty(oldDir);
    m_state->localManifestPath = OrEmpty(localManifestPath);
}

void PatchLibrary::SetProtectedPaths(const ProtectedPaths& paths)
{
    m_state->protectedPaths = paths;
}

// Returns the first refusal recorded since the last clear, or an empty string.
const char* PatchLibrary::GetRefusal() const
{
    return OrEmpty(m_state->refusal.c_str());
}

void PatchLibrary::ClearRefusal()
{
    m_state->refusal.clear();
}

void PatchLibrary::SetExecutable(const char* path)
{
    m_state->executable = OrEmpty(path);
}

void PatchLibrary::SetTargetVersion(const char* version)
{
    m_state->targetVersion = OrEmpty(version);
}

const char* PatchLibrary::GetTargetVersion() const
{
    return OrEmpty(m_state->targetVersion.c_str());
}

void PatchLibrary::SetRemoteVersionFolder(const char* folder)
{
    m_state->remoteFolder = OrEmpty(folder);
}

// Without a remote folder of its own, the server folder is named after the target version.
const char* PatchLibrary::GetRemoteFolder() const
{
    if (!m_state->remoteFolder.empty())
        return m_state->remoteFolder.c_str();
    return GetTargetVersion();
}

void PatchLibrary::SetVersionsName(const char* name)
{
    m_state->versionsName = OrEmpty(name);
}

const char* PatchLibrary::GetVersionsName() const
{
    return OrEmpty(m_state->versionsName.c_str());
}

// ---------------------------------------------------------------------------------------------
// Manifests

bool PatchLibrary::LoadLocalManifest(const char* path)
{
    // The order matters. Stale save files are removed and an interrupted move is rolled back
    // before the manifest is read, so the file loaded is the one the move journal leaves in place.
    // On any failure, localManifest and the recovery state keep their old values.
    if (!path || !*path)
        return false;
    // A save cut short leaves its temporary file beside the manifest; nothing else will remove it.
    Manifest::RemoveStaleSaveFiles(path);
    if (!ResumeInterruptedMove(path, nullptr)) {
        fprintf(stderr, "An interrupted move of '%s' could not be rolled back\n", path);
        return false;
    }
    Manifest fresh;
    if (!fresh.LoadFromFile(path) || !HasOnlySafeNames(fresh, path))
        return false;
    // A version that cannot name a folder or a download list leaves the local version unknown.
    if (!IsSafeRelativeName(fresh.GetVersion())) {
        fprintf(stderr, "Ignoring '%s': its version '%s' is not a usable name\n", path, fresh.GetVersion());
        return false;
    }
    // Patch lists that shared the old local manifest keep their own copy before it is swapped out.
    m_state->KeepPatchListsApart();
    m_state->localManifest.Swap(fresh);
    // A freshly loaded local version ends any recovery, whether full or from zero.
    m_state->recoveryState = RECOVERY_NONE;
    return true;
}

const char* PatchLibrary::GetLocalVersion() const
{
    const char* version = m_state->localManifest.GetVersion();
    return OrEmpty(version);
}

// Names are checked against the download folder, since each entry becomes a file below it.
bool PatchLibrary::LoadDownloadList(const char* path)
{
    // Patch files are fetched below the download folder.
    return LoadServerManifest(*m_state, m_state->downloadList, path, m_state->downloadDir.c_str(), "the download list");
}

bool PatchLibrary::LoadTargetManifest(const char* path)
{
    Manifest fresh;
    if (!LoadServerManifest(*m_state, fresh, path, m_state->localDir.c_str(), "the target manifest"))
        return false;
    // Patch lists that shared the old target manifest keep their own copy before it is swapped
    // out.
    m_state->KeepPatchListsApart();
    m_state->targetManifest.Swap(fresh);
    return true;
}

uint64_t PatchLibrary::GetLocalManifestSize() const
{
    return m_state->localManifest.TotalSize();
}

uint64_t PatchLibrary::GetDownloadListSize() const
{
    return m_state->downloadList.TotalSize();
}

uint64_t PatchLibrary::GetTargetManifestSize() const
{
    return m_state->targetManifest.TotalSize();
}

uint64_t PatchLibrary::GetRepairListSize() const
{
    return m_state->repairList.TotalSize();
}

Manifest& PatchLibrary::GetLocalManifest()
{
    return m_state->localManifest;
}

Manifest& PatchLibrary::GetDownloadList()
{
    return m_state->downloadList;
}

Manifest& PatchLibrary::GetRepairList()
{
    return m_state->repairList;
}

Manifest& PatchLibrary::GetTargetManifest()
{
    return m_state->targetManifest;
}

Manifest& PatchLibrary::GetPatchedList()
{
    return m_state->patchedList;
}

Manifest& PatchLibrary::GetUnchangedList()
{
    return m_state->unchangedList;
}

// ---------------------------------------------------------------------------------------------
// Names on the patch server

bool PatchLibrary::GetVersionsListUrl(const char* remoteUrl, char* out, unsigned size) const
{
    return FormatText(out, size, "%s/%s", OrEmpty(remoteUrl), GetVersionsName());
}

// When the URL cannot be formed, a non-empty buffer is left holding an empty string, so it never
// carries a stale name.
bool PatchLibrary::GetRemoteManifestUrl(const char* remoteUrl, char* out, unsigned size) const
{
    if (!IsSafeRelativeName(GetRemoteFolder()) || !IsSafeRelativeName(GetTargetVersion())) {
        if (out && size)
            out[0] = '\0';
        return false;
    }
    return FormatText(out, size, "%s/%s/%s.manifest", OrEmpty(remoteUrl), GetRemoteFolder(),
                      GetTargetVersion());
}

bool PatchLibrary::GetDownloadListName(char* out, unsigned size) const
{
    // Example: local "1.2", target "1.3" and no remote folder give "1.3/download.1.2-1.3.txt";
    // while recovering, the same call gives "1.3/download.0-1.3.txt".
    const char* from = IsRecovering() ? "0" : GetLocalVersion();
    char file[kMaxPathLength];
    // The name becomes a local path below the patch folder as well.
    if (!IsSafeRelativeName(GetRemoteFolder()) ||
        !FormatText(file, sizeof file, "download.%s-%s.txt", from, GetTargetVersion()) || !IsSafeRelativeName(file)) {
        if (out && size)
            out[0] = '\0';
        return false;
    }
    return FormatText(out, size, "%s/%s", GetRemoteFolder(), file);
}

bool PatchLibrary::GetRecoveryManifestName(char* out, unsigned size) const
{
    if (!IsSafeRelativeName(GetRemoteFolder())) {
        if (out && size)
            out[0] = '\0';
        return false;
    }
    return FormatText(out, size, "%s/recovery/recovery.manifest", GetRemoteFolder());
}

// The file name is used as given; AddRepairDownloads checks each name before it calls this.
bool PatchLibrary::GetRecoveryFileName(const char* fileName, char* out, unsigned size) const
{
    return FormatText(out, size, "%s/recovery/%s", GetRemoteFolder(), OrEmpty(fileName));
}

bool PatchLibrary::GetPatchFileName(const char* fileName, char* out, unsigned size) const
{
    return FormatText(out, size, "%s/%s", GetRemoteFolder(), OrEmpty(fileName));
}

// ---------------------------------------------------------------------------------------------
// Downloads

bool PatchLibrary::AddUpdateDownloads(DownloadListCallback& list)
{
    // Stops at the first name that does not fit the buffer. Files added before that stay in list.
    char name[kMaxPathLength];
    for (const auto& node : m_state->downloadList.GetEntries()) {
        if (!GetPatchFileName(node.value.m_name.c_str(), name, sizeof name))
            return false;
        list.AddFile(name, node.value.m_size, nullptr);
    }
    return true;
}

bool PatchLibrary::AddRepairDownloads(DownloadListCallback& list)
{
    Manifest& repair = m_state->repairList;
    // In a full recovery, every file of the target version is fetched. Otherwise, only repair
    // entries that the target also lists are kept.
    if (m_state->recoveryState == RECOVERY_FULL) {
        repair = m_state->targetManifest;
    } else {
        repair.KeepOnlyEntriesOf(m_state->targetManifest);
        // What is fetched is the target version's file: expect its size, not the broken one's.
        for (auto& node : repair.GetEntries()) {
            const ManifestEntry* target = m_state->targetManifest.FindEntry(node.key.c_str());
            if (target)
                node.value = *target;
        }
    }
    char name[kMaxPathLength];
    for (const auto& node : repair.GetEntries()) {
        const char* file = node.value.m_name.c_str();
        if (!m_state->AcceptServedName(file, m_state->localDir.c_str(), "the repair list") ||
            !GetRecoveryFileName(file, name, sizeof name))
            return false;
        hlx::fixed_string folder(file);
        // The folder is the name up to its last backslash. For example, "data\maps\a.pak" gives
        // "data\maps", and "readme.txt" gives no folder, so nullptr is passed.
        char* cut = strrchr(&folder[0], '\\');
        if (cut)
            *cut = '\0';
        list.AddFile(name, node.value.m_size, cut ? folder.c_str() : nullptr);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Clean-up

bool PatchLibrary::RemoveWorkingDir(const char* dir)
{
    // A null or empty dir is refused before any path is resolved.
    if (!dir || !*dir)
        return false;
    // Without the local folder known, no folder can be shown not to hold it.
    if (m_state->localDir.empty() || HoldsFolder(dir, m_state->localDir.c_str())) {
        fprintf(stderr, "Refusing to remove '%s': it holds the local folder\n", dir);
        return false;
    }
    return RemoveDirectoryTree(dir);
}

bool PatchLibrary::RemoveOldDir(const char* dir)
{
    // While the local manifest's move journal exists, the old folder is kept and not removed.
    if (!m_state->localManifestPath.empty() && HasMoveJournal(m_state->localManifestPath.c_str())) {
        fprintf(stderr, "Keeping '%s': an unfinished move still needs it\n", OrEmpty(dir));
        return false;
    }
    return RemoveWorkingDir(dir);
}

bool PatchLibrary::RemoveApplyDir(const char* dir)
{
    return RemoveWorkingDir(dir);
}

bool PatchLibrary::RemoveDownloadDir(const char* dir)
{
    return RemoveWorkingDir(dir);
}

// ---------------------------------------------------------------------------------------------
// Tools

bool PatchLibrary::ReadVersionFile(const char* path)
{
    // The version is cleared first, so a missing or unreadable file leaves no target version and
    // the call returns false.
    m_state->targetVersion.clear();
    FileHandle file(path ? fs::OpenFile(path, "r") : nullptr);
    if (!file)
        return false;
    char line[kFormatLineSize];
    // Only the first token of the first line is taken as the version.
    if (ReadFormatLine(file.Get(), line, sizeof line) == kFormatLineOk) {
        Tokenizer tokens(line);
        hlx::string version;
        tokens >> version;
        if (tokens.IsOk())
            m_state->targetVersion = version;
    }
    return !m_state->targetVersion.empty();
}

// Both walks always run, a against b and then b against a. The result is true only when both
// walkers report success.
bool PatchLibrary::CompareTrees(const char* a, const char* b)
{
    ComparisonWalker forward(a, b);
    WalkDirectory(&forward, a, "");
    ComparisonWalker backward(b, a);
    WalkDirectory(&backward, b, "");
    return forward.m_success && backward.m_success;
}

} // namespace HLX
