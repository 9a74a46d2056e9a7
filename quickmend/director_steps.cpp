// The director's steps that work on files: download and check, apply, move into place.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "callbacks.h"
#include "core/boundedtext.h"
#include "core/foldertree.h"
#include "core/pathjoin.h"
#include "core/vector.h"
#include "director_adapters.h"
#include "manifest.h"
#include "patchingdirector.h"
#include "patchlibrary.h"
#include "resultcodes.h"
#include "safename.h"

namespace HLX {

namespace {

typedef hlx::vector<hlx::string> NameList;

// A verify updater that also remembers which files did not match.
class CollectingVerifyUpdater : public VerifyUpdater {
public:
    CollectingVerifyUpdater(PatchingDirectorCallbacks* callbacks, NameList* bad)
        : VerifyUpdater(callbacks), m_bad(bad)
    {
    }
    void BadData(const char* name) override
    {
        m_bad->push_back(hlx::string(name));
        VerifyUpdater::BadData(name);
    }
    void MissingFile(const char* name) override
    {
        m_bad->push_back(hlx::string(name));
        VerifyUpdater::MissingFile(name);
    }

private:
    NameList* m_bad;
};

} // namespace

// Compares the files of names below dir with the target version's entries: by size, or by size and
// digest. A name the target lacks is a mismatch when required, else skipped. Mismatches are
// reported as bad data. False on any mismatch, or on a stop (the updater tells).
static bool FilesMatchTarget(const Manifest& target, const Manifest& names, const char* dir, bool byDigest,
                             bool required, VerifyCallbackBridge& bridge, VerifyUpdater* updater)
{
    bool ok = true;
    for (auto it = names.GetEntries().begin(); it != names.GetEntries().end(); ++it) {
        const ManifestEntry* expected = target.FindEntry(it->key.c_str());
        if (!expected && !required)
            continue;
        ManifestEntry found = expected ? *expected : it->value;
        bool same = expected && Manifest::HashFile(found, dir, !byDigest, byDigest ? &bridge : nullptr) &&
                    found.m_size == expected->m_size &&
                    (!byDigest || memcmp(found.m_digest, expected->m_digest, sizeof(found.m_digest)) == 0);
        // A stopped hash says nothing about the file.
        if (updater->IsCancelled())
            return false;
        if (!same) {
            updater->BadData(it->key.c_str());
            ok = false;
        }
    }
    return ok;
}

// Checks what the last download left in the patch folder: the patch files against the download
// list, and the files fetched whole against the target version's entries (they are copies of the
// target's files). byDigest: every byte is checked, not only the sizes.
static bool CheckFetchedFiles(PatchLibrary* library, const char* patchDir, bool updateNeeded, bool byDigest,
                              CollectingVerifyUpdater* updater)
{
    bool ok = true;
    if (updateNeeded) {
        int mode = byDigest ? PatchLibrary::VERIFY_BY_DIGEST : PatchLibrary::VERIFY_BY_SIZE;
        ok = library->VerifyDownloads(patchDir, mode, updater);
        if (updater->IsCancelled())
            return false;
    }

    Manifest& target = library->GetTargetManifest();
    Manifest& repair = library->GetRepairList();
    uint64_t total = 0;
    for (auto it = repair.GetEntries().begin(); it != repair.GetEntries().end(); ++it) {
        const ManifestEntry* expected = target.FindEntry(it->key.c_str());
        if (expected)
            total += expected->m_size;
    }
    VerifyCallbackBridge bridge(updater, total);
    return FilesMatchTarget(target, repair, patchDir, byDigest, false, bridge, updater) && ok;
}

bool PatchingDirector::StepDownload()
{
    if (!m_patchDir[0]) {
        LogError("Downloading files failed: no patch folder for version '%s'", m_version);
        KeepFailureCode(RESULT_DOWNLOAD_FAILED);
        return false;
    }
    MultiFileDownloadList list;
    if ((m_run.updateNeeded && !m_library->AddUpdateDownloads(list)) || !m_library->AddRepairDownloads(list)) {
        ReportRefusal();
        LogError("Downloading files failed: the list of files to fetch cannot be made");
        KeepFailureCode(RESULT_DOWNLOAD_FAILED);
        return false;
    }

    if (m_callbacks) {
        Log("Downloading %0.2lf MB", (double)list.GetTotalBytes() / 1048576.0);
        m_callbacks->SetPhase(PHASE_DOWNLOADING);
    }

    // A file kept because it already had its expected size may be a stale copy: such files are
    // checked by digest, and the ones that differ are fetched once more.
    for (int pass = 0; pass < 2; ++pass) {
        bool kept = false;
        {
            PatchingDirectorDownloader downloader(this, m_callbacks);
            downloader.SetTotalBytes(list.GetTotalBytes());
            downloader.SetResume(true);
            if (!downloader.DownloadList(list.GetEntries(), m_remoteUrl, m_patchDir)) {
                KeepDownloadFailure(downloader, RESULT_DOWNLOAD_FAILED);
                LogError("Downloading files failed. Last response code: %d", downloader.GetResponseCode());
                return false;
            }
            kept = downloader.WasResumed();
        }

        Log("Checking downloaded files against manifest");
        NameList bad;
        CollectingVerifyUpdater updater(m_callbacks, &bad);
        updater.ReportMismatchesAsLog(pass == 0 && kept); // such files are fetched once more
        if (m_callbacks && pass == 0)
            m_callbacks->SetPhase(PHASE_CHECKING_DOWNLOADS);
        bool match = CheckFetchedFiles(m_library, m_patchDir, m_run.updateNeeded, kept, &updater);
        if (StoppedByCancel(updater, "Checking downloaded files"))
            return false;
        if (match) {
            Log("Downloaded patch files match manifest");
            return true;
        }
        if (pass > 0 || !kept || bad.empty())
            break;
        // Removed below the patch folder without following a link.
        FolderTree patchFolder;
        bool opened = patchFolder.Open(m_patchDir, false) == 0;
        for (const hlx::string& name : bad) {
            char path[kMaxPathLength];
            if (opened && JoinLocal(path, sizeof(path), m_patchDir, OrEmpty(name)) &&
                patchFolder.RemoveFile(OrEmpty(name)) != ENOENT)
                Log("\tFetching '%s' again", OrEmpty(name));
        }
    }
    LogError("Downloaded patch files don't match manifest %s", OrEmpty(m_downloadManifestPath));
    KeepFailureCode(RESULT_DOWNLOAD_MISMATCH);
    return false;
}

// True when the apply folder already holds every file that applying would write, byte for byte:
// a result left by an earlier run that stopped after applying. Sizes are compared first, so a
// folder that obviously differs costs no hashing.
static bool ApplyDirHoldsResult(PatchLibrary* library, const char* applyDir, VerifyUpdater* updater)
{
    Manifest& patched = library->GetPatchedList();
    for (auto it = patched.GetEntries().begin(); it != patched.GetEntries().end(); ++it) {
        ManifestEntry found = it->value;
        if (!Manifest::HashFile(found, applyDir, true, nullptr) || found.m_size != it->value.m_size)
            return false;
    }
    VerifyCallbackBridge bridge(updater, patched.TotalSize());
    for (auto it = patched.GetEntries().begin(); it != patched.GetEntries().end(); ++it) {
        ManifestEntry found = it->value;
        if (!Manifest::HashFile(found, applyDir, false, &bridge) || !(found == it->value))
            return false;
    }
    return true;
}

bool PatchingDirector::StepApply()
{
    if (m_callbacks)
        m_callbacks->SetPhase(PHASE_APPLYING);
    if (!m_run.updateNeeded)
        return true;

    bool ok = m_patchDir[0] && m_applyDir[0] && m_localDir[0];
    PatcherCallbacksUpdater updater(m_callbacks);
    if (ok)
        ok = m_library->PreparePatches(m_patchDir, &updater);
    if (!ok)
        ReportRefusal();
    if (ok) {
        VerifyUpdater checker(m_callbacks);
        bool reuse = m_reuseApplyDir && ApplyDirHoldsResult(m_library, m_applyDir, &checker);
        if (StoppedByCancel(checker, "Checking the apply directory"))
            return false;
        if (reuse) {
            updater.Log("\tApply directory already has patched result. re-using.");
            return true;
        }
        ok = m_library->ApplyPatches(m_patchDir, m_localDir, m_applyDir, &updater);
        if (!ok)
            LogError("Applying bundle failed");
    }
    if (!ok)
        KeepFailureCode(RESULT_APPLY_FAILED);
    return ok;
}

// True when every file the update wrote (the patched files in the apply folder, the files fetched
// whole in the patch folder) is the target version's file, byte for byte: a bundle part of the
// right size but the wrong bytes must not reach the game folder.
static bool WrittenFilesMatchTarget(PatchLibrary* library, const char* applyDir, const char* patchDir,
                                    bool updateNeeded, VerifyUpdater* updater)
{
    Manifest& target = library->GetTargetManifest();
    const Manifest* lists[2] = {updateNeeded ? &library->GetPatchedList() : nullptr, &library->GetRepairList()};
    const char* dirs[2] = {applyDir, patchDir};
    uint64_t total = 0;
    for (const Manifest* list : lists) {
        if (list)
            total += list->TotalSize();
    }
    VerifyCallbackBridge bridge(updater, total);
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        if (lists[i] && !FilesMatchTarget(target, *lists[i], dirs[i], true, true, bridge, updater)) {
            if (updater->IsCancelled())
                return false;
            ok = false;
        }
    }
    return ok;
}

bool PatchingDirector::StepMove()
{
    if (m_callbacks)
        m_callbacks->SetPhase(PHASE_MOVING_FILES);
    const char* oldDir = GetOldDir();
    if (oldDir[0]) {
        Log("Cleaning out old directory %s", oldDir);
        m_library->RemoveOldDir(oldDir);
    }
    if (!m_run.updateNeeded && !m_run.repairNeeded)
        return true;
    if (!oldDir[0] || !m_localDir[0] || !m_patchDir[0] || !m_applyDir[0] || !m_localManifestPath[0]) {
        LogError("Couldn't move files: the depot's folders are not all set.");
        KeepFailureCode(RESULT_MOVE_FAILED);
        return false;
    }

    {
        VerifyUpdater checker(m_callbacks);
        bool match = WrittenFilesMatchTarget(m_library, m_applyDir, m_patchDir, m_run.updateNeeded, &checker);
        if (StoppedByCancel(checker, "Checking the new files"))
            return false;
        if (!match) {
            LogError("New files don't match the target manifest");
            KeepFailureCode(RESULT_VERIFY_FAILED);
            return false;
        }
    }

    MoveFilesUpdater updater(m_callbacks);
    Log("Replacing old version with new version");
    bool ok;
    if (m_run.updateNeeded)
        ok = m_library->MoveUpdate(m_localDir, oldDir, m_applyDir, m_patchDir, m_localManifestPath, &updater);
    else
        ok = m_library->MoveRepair(m_localDir, oldDir, m_applyDir, m_patchDir, m_localManifestPath, &updater);
    if (ok) {
        if (!IsFailureResult(m_run.resultCode))
            m_run.resultCode = RESULT_UPDATED;
        m_run.filesMoved = true;
        return true;
    }
    LogError("Couldn't move files.");
    KeepFailureCode(RESULT_MOVE_FAILED);
    return false;
}

} // namespace HLX
