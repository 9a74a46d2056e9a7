#include "patchlibrary.h"

#include <stdio.h>
#include <string.h>

#include "changedfolders.h"
#include "core/boundedtext.h"
#include "core/filevisitor.h"
#include "core/pathjoin.h"
#include "core/sendline.h"
#include "core/tokenizer.h"
#include "filemover.h"
#include "formatline.h"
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

PatchLibraryState::~PatchLibraryState()
{
    delete workingPatchInfo;
}

namespace {

bool SameManifest(const Manifest& a, const Manifest& b)
{
    return strcmp(a.GetVersion(), b.GetVersion()) == 0 && a == b;
}

} // namespace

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

void PatchLibraryState::KeepPatchListsApart()
{
    if (oldFilesAreLocal)
        patchOldFiles = localManifest;
    if (newFilesAreTarget)
        patchNewFiles = targetManifest;
    oldFilesAreLocal = false;
    newFilesAreTarget = false;
}

void PatchLibraryState::ReleasePatchLists()
{
    patchOldFiles.Reset();
    patchNewFiles.Reset();
    unchangedList.Reset();
    oldFilesAreLocal = false;
    newFilesAreTarget = false;
    patchPrepared = false;
}

namespace {

// Every name of the manifest may be joined to a local folder.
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

// Loads a manifest that came from the server into a fresh one.
bool LoadServerManifest(Manifest& manifest, const char* path, const char* what)
{
    Manifest fresh;
    if (!path || !fresh.LoadFromFile(path) || !HasOnlySafeNames(fresh, what))
        return false;
    manifest.Swap(fresh);
    return true;
}

// path resolved to an absolute path; a path that does not exist yet is resolved through its
// parent folder. False when neither can be resolved.
bool ResolveLoosely(const char* path, char* out, unsigned size)
{
    if (!path || !*path)
        return false;
    if (fs::ResolvePath(path, out, size) == 0)
        return true;
    hlx::fixed_string parent = GetParentDirectory(path);
    hlx::string name = GetFileName(path);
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
    size_t n = strlen(resolvedRoot);
    if (strcmp(resolvedRoot, "/") == 0)
        n = 0;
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

bool IsUnder(const char* name, const char* prefix)
{
    size_t n = strlen(prefix);
    return strncmp(name, prefix, n) == 0 && (name[n] == '\0' || name[n] == '\\');
}

// True when dir is, or holds, the folder inner.
bool HoldsFolder(const char* dir, const char* inner)
{
    char resolvedDir[kMaxPathLength];
    char resolvedInner[kMaxPathLength];
    if (fs::ResolvePath(dir, resolvedDir, sizeof resolvedDir) != 0)
        return false; // nothing there to remove
    if (!ResolveLoosely(inner, resolvedInner, sizeof resolvedInner))
        return true; // cannot tell: keep it
    size_t n = strlen(resolvedDir);
    if (strcmp(resolvedDir, "/") == 0)
        return true;
    return strncmp(resolvedInner, resolvedDir, n) == 0 && (resolvedInner[n] == '\0' || resolvedInner[n] == '/');
}

} // namespace

bool ResumeDepotMove(const PatchLibraryState& state, const char* localManifestPath, MoveFilesCallback* callback)
{
    const char* folders[4] = {state.localDir.c_str(), state.applyDir.c_str(), state.downloadDir.c_str(),
                              state.oldDir.c_str()};
    return ResumeMoveJournal(localManifestPath, folders, 4, callback);
}

void DropWorkingPaths(const PatchLibraryState& state, const char* root, Manifest& files)
{
    char journal[kMaxPathLength];
    const char* working[5] = {state.applyDir.c_str(), state.downloadDir.c_str(), state.oldDir.c_str(),
                              state.localManifestPath.c_str(), nullptr};
    if (GetMoveJournalPath(state.localManifestPath.c_str(), journal, sizeof journal))
        working[4] = journal;

    char prefixes[5][kMaxPathLength];
    int count = 0;
    for (const char* path : working) {
        if (path && *path && RelativeTo(root, path, prefixes[count], sizeof prefixes[count]))
            ++count;
    }
    if (count == 0)
        return;
    Manifest::EntryMap& entries = files.GetEntries();
    for (auto it = entries.begin(); it != entries.end();) {
        auto current = it++;
        for (int i = 0; i < count; ++i) {
            if (IsUnder(current->key.c_str(), prefixes[i])) {
                entries.erase(current);
                break;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Set-up

PatchLibrary::PatchLibrary() : m_state(new PatchLibraryState) {}

PatchLibrary::~PatchLibrary()
{
    delete m_state;
}

void PatchLibrary::SetDepotFolders(const char* localDir, const char* applyDir, const char* downloadDir,
                                   const char* oldDir, const char* localManifestPath)
{
    m_state->localDir = OrEmpty(localDir);
    m_state->applyDir = OrEmpty(applyDir);
    m_state->downloadDir = OrEmpty(downloadDir);
    m_state->oldDir = OrEmpty(oldDir);
    m_state->localManifestPath = OrEmpty(localManifestPath);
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
    if (!path || !*path)
        return false;
    // A save cut short leaves its temporary file beside the manifest; nothing else will remove it.
    Manifest::RemoveStaleSaveFiles(path);
    if (!ResumeDepotMove(*m_state, path, nullptr)) {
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
    m_state->KeepPatchListsApart();
    m_state->localManifest.Swap(fresh);
    m_state->recoveryState = RECOVERY_NONE;
    return true;
}

const char* PatchLibrary::GetLocalVersion() const
{
    const char* version = m_state->localManifest.GetVersion();
    return OrEmpty(version);
}

bool PatchLibrary::LoadDownloadList(const char* path)
{
    return LoadServerManifest(m_state->downloadList, path, "the download list");
}

bool PatchLibrary::LoadTargetManifest(const char* path)
{
    Manifest fresh;
    if (!LoadServerManifest(fresh, path, "the target manifest"))
        return false;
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

bool PatchLibrary::GetRecoveryFileName(const char* fileName, char* out, unsigned size) const
{
    return FormatText(out, size, "%s/recovery/%s", GetRemoteFolder(), OrEmpty(fileName));
}

bool PatchLibrary::GetPatchFileName(const char* fileName, char* out, unsigned size) const
{
    return FormatText(out, size, "%s/%s", GetRemoteFolder(), OrEmpty(fileName));
}

// ---------------------------------------------------------------------------------------------
// Versions list

bool PatchLibrary::ReadVersionsFile(const char* path, PatchVersionCallback& callback)
{
    FILE* file = path ? fs::OpenFile(path, "r") : nullptr;
    if (!file)
        return false;
    bool delivered = false;
    char line[kFormatLineSize];
    while (ReadFormatLine(file, line, sizeof line, kFormatLineSkipsTooLong) == kFormatLineOk) {
        line[strcspn(line, "\r\n")] = '\0';

        // Up to four fields; empty fields between two '|' do not count.
        char* fields[4] = {};
        int count = 0;
        char* p = line;
        while (count < 4) {
            while (*p == '|')
                ++p;
            if (!*p)
                break;
            fields[count++] = p;
            p += strcspn(p, "|");
            if (*p)
                *p++ = '\0';
        }
        if (count < 3)
            continue;
        if (count == 3) {
            fields[3] = fields[2];
            fields[2] = fields[1];
            fields[1] = fields[0];
        }
        // The version and its folder become local folder names and parts of URLs.
        if (!IsSafeRelativeName(fields[0]) || !IsSafeRelativeName(fields[1])) {
            fprintf(stderr, "Ignoring versions-list line with unsafe version '%s' or folder '%s'\n", fields[0],
                    fields[1]);
            callback.RefuseVersion(fields[0], fields[1]);
            continue;
        }
        callback.AddVersion(fields[0], fields[1], fields[2], fields[3]);
        delivered = true;
    }
    fclose(file);
    return delivered;
}

// ---------------------------------------------------------------------------------------------
// Recovery state

void PatchLibrary::SetFullRecovery()
{
    m_state->recoveryState = RECOVERY_FULL;
    m_state->repairList = m_state->targetManifest;
    m_state->unchangedList.Reset();
}

void PatchLibrary::SetPatchFromZero()
{
    m_state->recoveryState = RECOVERY_FROM_ZERO;
    m_state->repairList.Reset();
}

bool PatchLibrary::IsRecovering() const
{
    return m_state->recoveryState != RECOVERY_NONE;
}

bool PatchLibrary::IsPatchFromZero() const
{
    return m_state->recoveryState == RECOVERY_FROM_ZERO;
}

int PatchLibrary::GetRecoveryState() const
{
    return m_state->recoveryState;
}

// ---------------------------------------------------------------------------------------------
// Verification and scanning

bool PatchLibrary::ScanTree(Manifest& out, const char* dir, bool sizeOnly, VerifyCallback* callback)
{
    Manifest scan;
    scan.SetRootDir(dir);
    if (!scan.ScanDirectory(""))
        return false;
    // The working folders may sit inside the tree: their files are not part of any version.
    DropWorkingPaths(*m_state, dir, scan);
    if (!sizeOnly && !scan.ComputeDigests(callback))
        return false;
    out.Swap(scan);
    return true;
}

bool PatchLibrary::Verify(const Manifest& expected, const char* dir, int mode, VerifyCallback* callback,
                          Manifest* collect)
{
    const bool bySize = mode == VERIFY_BY_SIZE;
    Manifest scan;
    if (!dir || !ScanTree(scan, dir, bySize, callback)) {
        SendLine(callback, &VerifyCallback::Message, "\tUnable to get file-listing for directory '%s'\n",
               OrEmpty(dir));
        return false;
    }
    bool ok = true;
    for (const auto& node : expected.GetEntries()) {
        const ManifestEntry& want = node.value;
        const ManifestEntry* found = scan.FindEntry(want.m_name.c_str());
        if (!found) {
            if (callback)
                callback->MissingFile(want.m_name.c_str());
        } else if (bySize ? found->m_size == want.m_size : *found == want) {
            if (callback)
                callback->FileVerified(want.m_name.c_str());
            continue;
        } else if (callback) {
            callback->BadData(want.m_name.c_str());
        }
        ok = false;
        if (collect)
            collect->SetEntry(want);
    }
    for (const auto& node : scan.GetEntries()) {
        if (callback && !expected.FindEntry(node.value.m_name.c_str()))
            callback->ExtraFile(node.value.m_name.c_str());
    }
    return ok;
}

bool PatchLibrary::VerifyLocal(const char* dir, int mode, VerifyCallback* callback)
{
    return Verify(m_state->localManifest, dir, mode, callback, nullptr);
}

bool PatchLibrary::VerifyLocalCollect(const char* dir, int mode, VerifyCallback* callback)
{
    m_state->repairList.Reset();
    return Verify(m_state->localManifest, dir, mode, callback, &m_state->repairList);
}

bool PatchLibrary::VerifyDownloads(const char* dir, int mode, VerifyCallback* callback)
{
    // The patch folder holds the download list's files by their base names.
    Manifest expected;
    for (const auto& node : m_state->downloadList.GetEntries()) {
        ManifestEntry entry = node.value;
        hlx::string base = GetFileName(entry.m_name.c_str());
        if (!base.empty())
            entry.m_name = base.c_str();
        expected.SetEntry(entry);
    }
    return Verify(expected, dir, mode, callback, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Recovery

bool PatchLibrary::ScanLocalFiles(const char* localDir, VerifyCallback* callback)
{
    Manifest scan;
    if (!localDir || !ScanTree(scan, localDir, false, callback))
        return false;
    m_state->KeepPatchListsApart();
    m_state->localManifest.Swap(scan);
    return true;
}

namespace {

// Bytes of version that the scan holds with the same name, size and digest.
uint64_t Overlap(const Manifest& version, const Manifest& scan)
{
    uint64_t overlap = 0;
    for (const auto& node : version.GetEntries()) {
        const ManifestEntry* local = scan.FindEntry(node.value.m_name.c_str());
        if (local && *local == node.value)
            overlap += node.value.m_size;
    }
    return overlap;
}

} // namespace

bool PatchLibrary::FindClosestVersion(const char* recoveryManifestPath, Manifest& closest, uint64_t* overlap)
{
    FILE* file = recoveryManifestPath ? fs::OpenFile(recoveryManifestPath, "r") : nullptr;
    if (!file)
        return false;
    bool found = false;
    int64_t best = 0;
    for (;;) {
        Manifest version;
        if (!version.ReadFrom(file))
            break;
        // A version that names a file outside the local folder can never be adopted.
        if (!HasOnlySafeNames(version, recoveryManifestPath))
            continue;
        int64_t bytes = (int64_t)Overlap(version, m_state->localManifest);
        if (bytes > best) {
            best = bytes;
            closest = version;
            found = true;
        }
    }
    fclose(file);
    if (found && overlap)
        *overlap = (uint64_t)best;
    return found;
}

bool PatchLibrary::HasLocalFilesInVersions(const char* recoveryManifestPath)
{
    FILE* file = recoveryManifestPath ? fs::OpenFile(recoveryManifestPath, "r") : nullptr;
    if (!file)
        return false;
    bool found = false;
    for (;;) {
        Manifest version;
        if (found || !version.ReadFrom(file))
            break;
        for (const auto& node : version.GetEntries()) {
            if (m_state->localManifest.FindEntry(node.value.m_name.c_str())) {
                found = true;
                break;
            }
        }
    }
    fclose(file);
    return found;
}

bool PatchLibrary::AdoptVersion(const Manifest& version, const char* localDir, const char* localManifestPath,
                                LogCallback* callback)
{
    if (!localDir || !localManifestPath)
        return false;
    for (const auto& node : version.GetEntries()) {
        if (!IsSafeRelativeName(node.value.m_name.c_str())) {
            SendLine(callback, &LogCallback::Error, "\tRefusing unsafe file name '%s'", node.value.m_name.c_str());
            return false;
        }
    }
    // Only files the scan found below this very folder are ever deleted.
    if (strcmp(m_state->localManifest.GetRootDir(), localDir) != 0) {
        SendLine(callback, &LogCallback::Error, "\tLocal folder '%s' was not scanned", localDir);
        return false;
    }
    bool ok = true;
    char path[kMaxPathLength];
    ChangedFolders deleted;
    for (const auto& node : version.GetEntries()) {
        const ManifestEntry& want = node.value;
        const ManifestEntry* local = m_state->localManifest.FindEntry(want.m_name.c_str());
        if (!local || *local == want)
            continue;
        if (!JoinPath(path, sizeof path, localDir, "/", want.m_name.c_str())) {
            SendLine(callback, &LogCallback::Error, "\tFailed to delete inconsistent file %s", want.m_name.c_str());
            ok = false;
            continue;
        }
        if (!PathExists(path))
            continue;
        SendLine(callback, &LogCallback::Log, "\tDeleting inconsistent file %s", path);
        deleted.Note(path);
        if (!RemoveFile(path)) {
            SendLine(callback, &LogCallback::Error, "\tFailed to delete inconsistent file %s", path);
            ok = false;
        }
    }
    // The manifest checks sizes only: it must not reach the disk while a deleted file of the
    // right size could still come back.
    hlx::string failed;
    int error = ok ? deleted.Sync(&failed) : 0;
    if (error != 0) {
        SendLine(callback, &LogCallback::Error, "\tUnable to flush folder %s: %s", failed.c_str(), strerror(error));
        ok = false;
    }
    return ok && version.SaveToFile(localManifestPath);
}

// ---------------------------------------------------------------------------------------------
// Downloads

bool PatchLibrary::AddUpdateDownloads(DownloadListCallback& list)
{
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
        if (!IsSafeRelativeName(file) || !GetRecoveryFileName(file, name, sizeof name))
            return false;
        hlx::fixed_string folder(file);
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
    m_state->targetVersion.clear();
    FILE* file = path ? fs::OpenFile(path, "r") : nullptr;
    if (!file)
        return false;
    char line[kFormatLineSize];
    if (ReadFormatLine(file, line, sizeof line) == kFormatLineOk) {
        Tokenizer tokens(line);
        hlx::string version;
        tokens >> version;
        if (tokens.IsOk())
            m_state->targetVersion = version;
    }
    fclose(file);
    return !m_state->targetVersion.empty();
}

bool PatchLibrary::CompareTrees(const char* a, const char* b)
{
    ComparisonWalker forward(a, b);
    WalkDirectory(&forward, a, "");
    ComparisonWalker backward(b, a);
    WalkDirectory(&backward, b, "");
    return forward.m_success && backward.m_success;
}

} // namespace HLX
