// Verification of trees against the manifests, the repair list, and the recovery of an unknown
// local version from a scan of the local folder.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "base/filehandle.h"
#include "changedfolders.h"
#include "core/boundedtext.h"
#include "core/fileutil.h"
#include "core/foldertree.h"
#include "core/pathjoin.h"
#include "core/sendline.h"
#include "patchlibrary.h"
#include "patchlibrary_state.h"
#include "platform/fs.h"

namespace HLX {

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
    FileHandle file(recoveryManifestPath ? fs::OpenFile(recoveryManifestPath, "r") : nullptr);
    if (!file)
        return false;
    bool found = false;
    int64_t best = 0;
    for (;;) {
        Manifest version;
        if (!version.ReadFrom(file.Get()))
            break;
        // A version that names a file outside the local folder, or one of the depot's own, can never
        // be adopted.
        if (!m_state->AcceptServedNames(version, m_state->localDir.c_str(), recoveryManifestPath))
            continue;
        int64_t bytes = (int64_t)Overlap(version, m_state->localManifest);
        if (bytes > best) {
            best = bytes;
            closest = version;
            found = true;
        }
    }
    if (found && overlap)
        *overlap = (uint64_t)best;
    return found;
}

bool PatchLibrary::HasLocalFilesInVersions(const char* recoveryManifestPath)
{
    FileHandle file(recoveryManifestPath ? fs::OpenFile(recoveryManifestPath, "r") : nullptr);
    if (!file)
        return false;
    bool found = false;
    for (;;) {
        Manifest version;
        if (found || !version.ReadFrom(file.Get()))
            break;
        for (const auto& node : version.GetEntries()) {
            if (m_state->localManifest.FindEntry(node.value.m_name.c_str())) {
                found = true;
                break;
            }
        }
    }
    return found;
}

bool PatchLibrary::AdoptVersion(const Manifest& version, const char* localDir, const char* localManifestPath,
                                LogCallback* callback)
{
    if (!localDir || !localManifestPath)
        return false;
    m_state->refusal.clear();
    if (!m_state->AcceptServedNames(version, localDir, "the recovered version")) {
        SendLine(callback, &LogCallback::Error, "\t%s", m_state->refusal.c_str());
        return false;
    }
    // Only files the scan found below this very folder are ever deleted.
    if (strcmp(m_state->localManifest.GetRootDir(), localDir) != 0) {
        SendLine(callback, &LogCallback::Error, "\tLocal folder '%s' was not scanned", localDir);
        return false;
    }
    // Deleted below the local folder without following a link: one swapped in for a folder since
    // the scan fails the deletion instead of reaching outside.
    FolderTree tree;
    bool ok = tree.Open(localDir, true) == 0;
    if (!ok)
        SendLine(callback, &LogCallback::Error, "\tUnable to open local folder '%s'", localDir);
    char path[kMaxPathLength];
    ChangedFolders deleted;
    for (const auto& node : version.GetEntries()) {
        const ManifestEntry& want = node.value;
        const ManifestEntry* local = m_state->localManifest.FindEntry(want.m_name.c_str());
        if (!ok || !local || *local == want)
            continue;
        if (!JoinPath(path, sizeof path, localDir, "/", want.m_name.c_str())) {
            SendLine(callback, &LogCallback::Error, "\tFailed to delete inconsistent file %s", want.m_name.c_str());
            ok = false;
            continue;
        }
        int error = tree.RemoveFile(want.m_name.c_str());
        if (error == ENOENT)
            continue;
        SendLine(callback, &LogCallback::Log, "\tDeleting inconsistent file %s", path);
        deleted.Note(path);
        if (error != 0) {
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

} // namespace HLX
