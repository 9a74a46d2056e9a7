// The director's set-up, its run and the small steps; the steps that download, apply and move
// files are in director_steps.cpp.
#include "patchingdirector.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "callbacks.h"
#include "core/boundedtext.h"
#include "core/pathjoin.h"
#include "core/sendline.h"
#include "curlglobal.h"
#include "depotlock.h"
#include "director_adapters.h"
#include "movejournal.h"
#include "patchlibrary.h"
#include "platform/tempfolder.h"
#include "resultcodes.h"
#include "safename.h"
#include "versionslist.h"

namespace HLX {

// Reset runs first so the library exists and holds the folders before anything else; the curl
// global state is acquired once per director, and the destructor releases it only if this acquire
// succeeded.
PatchingDirector::PatchingDirector(PatchingDirectorCallbacks* callbacks) : m_callbacks(callbacks)
{
    Reset();
    m_curlAcquired = hlx::curl_global_acquire();
}

PatchingDirector::~PatchingDirector()
{
    // The library is owned by the director and deleted here; curl is released only when the
    // constructor's acquire succeeded, so acquires and releases stay paired.
    delete m_library;
    if (m_curlAcquired)
        hlx::curl_global_release();
}

void PatchingDirector::Reset()
{
    // Everything in m_run goes back to its defaults, including what SetRecoveryMode,
    // SetFullRepair, SetAllowManifestRecovery and SetEnabledSteps stored. The folders, version,
    // names, credentials and m_reuseApplyDir are separate members and survive.
    m_run = RunState();
    delete m_library;
    // A fresh library replaces the old one and knows nothing yet, so SyncLibrary hands it the
    // director's settings straight away.
    m_library = new PatchLibrary();
    SyncLibrary();
}

// The library forgets everything on Reset; the director's own copies of the folders, version,
// remote folder and versions name are handed to it again before every step.
void PatchingDirector::SyncLibrary()
{
    // m_oldDir is a string that may be empty; OrEmpty turns it into a C string the library can
    // take.
    m_library->SetDepotFolders(m_localDir, m_applyDir, m_downloadDir, OrEmpty(m_oldDir), m_localManifestPath);
    // The protected set is rebuilt on every sync, so a folder or manifest path changed since the
    // last step is reflected before the library acts again.
    ComposeProtectedPaths();
    m_library->SetProtectedPaths(m_protected);
    m_library->SetExecutable(OrEmpty(m_executable));
    m_library->SetTargetVersion(m_version);
    m_library->SetRemoteVersionFolder(OrEmpty(m_remoteFolder));
    // The versions name is passed only when one was set. Otherwise the library keeps its own,
    // which GetVersionsName then falls back to.
    if (!m_versionsName.empty())
        m_library->SetVersionsName(OrEmpty(m_versionsName));
}

void PatchingDirector::ComposeProtectedPaths()
{
    // Cleared first, so a folder that has since been changed stops being protected under its old
    // name.
    m_protected.Clear();
    m_protected.AddFolder(m_applyDir);
    m_protected.AddFolder(m_downloadDir);
    m_protected.AddFolder(OrEmpty(m_oldDir));
    for (const hlx::string& file : m_protectedFiles)
        m_protected.AddFile(OrEmpty(file));
    // Without a local manifest path there is no manifest, journal or lock file to protect.
    if (!m_localManifestPath[0])
        return;
    char journal[kMaxPathLength];
    char lock[kMaxPathLength];
    m_protected.AddFile(m_localManifestPath);
    // A name that does not fit cannot be checked: every served name is refused then.
    if (!GetMoveJournalPath(m_localManifestPath, journal, sizeof journal) ||
        !GetDepotLockPath(m_localManifestPath, lock, sizeof lock)) {
        m_protected.AddUnnamedFile();
        return;
    }
    // The move journal and depot lock live beside the local manifest, so both are protected
    // alongside it.
    m_protected.AddFile(journal);
    m_protected.AddFile(lock);
}

void PatchingDirector::ReportRefusal()
{
    // The refusal text is logged only when it is not empty. It is cleared either way so that a
    // later ReportRefusal cannot repeat it.
    if (*m_library->GetRefusal())
        LogError("%s", m_library->GetRefusal());
    m_library->ClearRefusal();
}

void PatchingDirector::ComposePatchDir()
{
    // Both paths are emptied first. An empty download folder or an unusable version therefore
    // leaves them empty, and StepCreateFolders treats an empty patch folder with a set version as
    // a bad version name.
    m_patchDir[0] = '\0';
    m_recoveryDir[0] = '\0';
    if (!m_downloadDir[0])
        return;
    // The recovery folder depends only on the download folder, so it exists even while no version
    // is known.
    JoinPath(m_recoveryDir, sizeof(m_recoveryDir), m_downloadDir, "/", "recovery");
    // The version names a folder of its own below the download folder; a name that would lead
    // elsewhere gives no patch folder at all.
    if (m_version[0] && IsSafeRelativeName(m_version))
        JoinPath(m_patchDir, sizeof(m_patchDir), m_downloadDir, "/", m_version);
}

void PatchingDirector::ComposeLocalManifestPath()
{
    // Recomposed from both SetLocalDir and SetManifestName, so the two setters can be called in
    // either order. The path stays empty until both parts are set.
    m_localManifestPath[0] = '\0';
    if (m_localDir[0] && m_manifestName[0])
        JoinPath(m_localManifestPath, sizeof(m_localManifestPath), m_localDir, "/", m_manifestName);
}

void PatchingDirector::SetRemoteUrl(const char* url)
{
    CopyText(m_remoteUrl, sizeof(m_remoteUrl), url);
}

void PatchingDirector::SetApplyDir(const char* dir)
{
    CopyText(m_applyDir, sizeof(m_applyDir), dir);
}

void PatchingDirector::SetLocalDir(const char* dir)
{
    CopyText(m_localDir, sizeof(m_localDir), dir);
    ComposeLocalManifestPath();
}

void PatchingDirector::SetManifestName(const char* name)
{
    CopyText(m_manifestName, sizeof(m_manifestName), name);
    ComposeLocalManifestPath();
}

void PatchingDirector::SetVersionsName(const char* name)
{
    // An empty or null name changes only the director's copy; the library keeps its current name,
    // as SyncLibrary does in that case.
    m_versionsName = OrEmpty(name);
    if (!m_versionsName.empty())
        m_library->SetVersionsName(name);
}

void PatchingDirector::SetDownloadDir(const char* dir)
{
    CopyText(m_downloadDir, sizeof(m_downloadDir), dir);
    ComposePatchDir();
}

void PatchingDirector::SetVersion(const char* version)
{
    // The patch folder is derived from the version, so it is recomposed here. The library also
    // hears the new target at once rather than waiting for the next sync.
    CopyText(m_version, sizeof(m_version), version);
    ComposePatchDir();
    m_library->SetTargetVersion(m_version);
}

void PatchingDirector::SetRemoteVersionFolder(const char* folder)
{
    m_remoteFolder = OrEmpty(folder);
    m_library->SetRemoteVersionFolder(OrEmpty(m_remoteFolder));
}

void PatchingDirector::SetUsername(const char* username)
{
    m_username = OrEmpty(username);
}

void PatchingDirector::SetPassword(const char* password)
{
    m_password = OrEmpty(password);
}

void PatchingDirector::SetCookie(const char* cookie)
{
    m_cookie = OrEmpty(cookie);
    // A download already running picks up the new cookie immediately. A null cookie clears the
    // stored value but is not forwarded.
    if (cookie && m_runningDownloader)
        m_runningDownloader->SetCookie(cookie);
}

void PatchingDirector::SetProxy(const char* proxy)
{
    m_proxy = OrEmpty(proxy);
}

void PatchingDirector::SetNoProxy(const char* noProxy)
{
    m_noProxy = OrEmpty(noProxy);
}

void PatchingDirector::SetOldDir(const char* dir)
{
    m_oldDir = OrEmpty(dir);
}

void PatchingDirector::SetExecutable(const char* path)
{
    m_executable = OrEmpty(path);
}

void PatchingDirector::AddProtectedFile(const char* path)
{
    // Null and empty paths are ignored; repeated paths are stored again. The set is turned into
    // protected paths on the next sync.
    if (path && *path)
        m_protectedFiles.push_back(hlx::string(path));
}

void PatchingDirector::SetRecoveryMode(RecoveryMode mode)
{
    // Kept in m_run, so Reset clears this setting.
    m_run.recoveryMode = mode;
}

void PatchingDirector::SetFullRepair(bool on)
{
    m_run.fullRepair = on;
}

void PatchingDirector::SetAllowManifestRecovery(bool on)
{
    m_run.allowManifestRecovery = on;
}

void PatchingDirector::SetReuseApplyDir(bool on)
{
    m_reuseApplyDir = on;
}

void PatchingDirector::SetEnabledSteps(unsigned mask)
{
    m_run.enabledSteps = mask;
}

// bits may name several steps at once; for example, SetStepEnabled(STEP_DOWNLOAD | STEP_APPLY,
// false) disables both and leaves the rest of the mask as it was.
void PatchingDirector::SetStepEnabled(unsigned bits, bool on)
{
    if (on)
        m_run.enabledSteps |= bits;
    else
        m_run.enabledSteps &= ~bits;
}

void PatchingDirector::SetCallbacks(PatchingDirectorCallbacks* callbacks)
{
    // Run checks m_callbacks before calling PatchFinished, so a null set of callbacks leaves only
    // the return value to report the outcome.
    m_callbacks = callbacks;
}

const char* PatchingDirector::GetVersionsName() const
{
    // A name set on the director wins; otherwise the library's own name is reported.
    return m_versionsName.empty() ? m_library->GetVersionsName() : OrEmpty(m_versionsName);
}

const char* PatchingDirector::GetRemoteVersionFolder() const
{
    // Without a separate remote folder, the version string itself is the remote folder.
    return m_remoteFolder.empty() ? m_version : OrEmpty(m_remoteFolder);
}

const char* PatchingDirector::GetUsername() const
{
    return OrEmpty(m_username);
}

const char* PatchingDirector::GetPassword() const
{
    return OrEmpty(m_password);
}

const char* PatchingDirector::GetCookie() const
{
    return OrEmpty(m_cookie);
}

const char* PatchingDirector::GetProxy() const
{
    return OrEmpty(m_proxy);
}

const char* PatchingDirector::GetNoProxy() const
{
    return OrEmpty(m_noProxy);
}

const char* PatchingDirector::GetOldDir() const
{
    return OrEmpty(m_oldDir);
}

const char* PatchingDirector::GetExecutable() const
{
    return OrEmpty(m_executable);
}

bool PatchingDirector::IsServerFailure() const
{
    return IsFailureResult(m_run.resultCode);
}

void PatchingDirector::Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The formatted line goes to AddLog of the callbacks; LogError differs only in using AddError.
    VSendLine(m_callbacks, &DownloadCallback::AddLog, format, args);
    va_end(args);
}

void PatchingDirector::LogError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VSendLine(m_callbacks, &DownloadCallback::AddError, format, args);
    va_end(args);
}

// A failure code, once set, is never replaced: the first precise failure is the one reported.
void PatchingDirector::KeepFailureCode(int code)
{
    // Codes that are not failures are never stored here. Once m_run.resultCode holds a failure,
    // later failures change nothing.
    if (IsFailureResult(code) && !IsFailureResult(m_run.resultCode))
        m_run.resultCode = code;
}

// A failed transfer's own code (111, 112, 113), else the step's code (none: 0).
void PatchingDirector::KeepDownloadFailure(HTTPDownloaderInterface& downloader, int stepCode)
{
    int code = MapDownloadFailure(downloader, stepCode);
    // When the mapping yields no failure, the step's own code is kept instead.
    KeepFailureCode(IsFailureResult(code) ? code : stepCode);
}

// A stop asked for while files are checked is a stop of the run: nothing is judged from a check
// that did not finish, so nothing is deleted, fetched or applied because of it.
bool PatchingDirector::StoppedByCancel(const VerifyUpdater& updater, const char* work)
{
    if (!updater.IsCancelled())
        return false;
    LogError("%s cancelled by user", work);
    // A cancel is recorded as RESULT_DOWNLOAD_FAILED unless an earlier failure code is already
    // kept.
    KeepFailureCode(RESULT_DOWNLOAD_FAILED);
    return true;
}

bool PatchingDirector::JoinLocal(char* out, unsigned size, const char* dir, const char* name)
{
    // out is emptied first, so a refused name leaves an empty path rather than text from an
    // earlier call. The name must be safe and relative so that the result stays below dir.
    out[0] = '\0';
    if (!dir || !dir[0] || !IsSafeRelativeName(name))
        return false;
    return JoinPath(out, size, dir, "/", name);
}

bool PatchingDirector::MakeTempFile(char* out, unsigned size)
{
    if (!JoinPath(out, size, fs::TempFolder(), "/", "verXXXXXX"))
        return false;
    // mkstemp replaces the XXXXXX and creates the file itself. Only the name is needed, so the
    // descriptor is closed and the empty file is left for the caller to fill and remove.
    int fd = mkstemp(out);
    if (fd < 0) {
        // On failure the template text is wiped, so callers that check temp[0] never try to remove
        // a file that was never made.
        out[0] = '\0';
        return false;
    }
    close(fd);
    return true;
}

bool PatchingDirector::Run()
{
    // Main steps run in this order. Each relies on what the earlier ones left in the library, such
    // as the target version before the local version is compared with it in STEP_DECIDE.
    static const unsigned mainSteps[] = {STEP_CREATE_FOLDERS, STEP_REMOTE_VERSION, STEP_LOCAL_VERSION,
                                         STEP_VERIFY_LOCAL,   STEP_DECIDE,         STEP_REMOTE_MANIFEST,
                                         STEP_DOWNLOAD_LIST,  STEP_DISK_SPACE,     STEP_DOWNLOAD,
                                         STEP_APPLY,          STEP_MOVE};
    // Only the per-run outcome flags are reset. Recovery mode, repair options and the enabled
    // steps carry over from earlier runs.
    m_run.resultCode = RESULT_NONE;
    m_run.updateNeeded = false;
    m_run.filesMoved = false;
    m_run.upToDate = false;
    m_run.repairNeeded = false;
    m_run.attemptedSteps = 0;

    bool ok = true;
    for (unsigned step : mainSteps) {
        // The loop stops at the first failed step, or as soon as a step marks the run up to date
        // (StepDecide, StepLocalVersion, RecoverLocalVersion or StepDownloadList).
        if (!ok || m_run.upToDate)
            break;
        ok = RunStepIfEnabled(step);
    }

    // The old folder is removed whatever happened, and its result does not affect success.
    RunStepIfEnabled(STEP_REMOVE_OLD_DIR);

    bool success = ok;
    // The apply and download folders are removed only after the main steps succeeded with work
    // done; their results are ignored. The run's success then depends on STEP_VERIFY_NEW, which
    // counts as success when disabled.
    if (ok && !m_run.upToDate) {
        RunStepIfEnabled(STEP_REMOVE_APPLY_DIR);
        RunStepIfEnabled(STEP_REMOVE_DOWNLOAD_DIR);
        success = RunStepIfEnabled(STEP_VERIFY_NEW);
    }

    if (m_callbacks) {
        // A failed run with no code, or with a code from 10 to 99, reports RESULT_FAILED; any
        // other code stays. This happens only when there are callbacks to hear it.
        if (!success && (m_run.resultCode == RESULT_NONE || (m_run.resultCode >= 10 && m_run.resultCode <= 99)))
            m_run.resultCode = RESULT_FAILED;
        m_callbacks->PatchFinished(m_run.resultCode);
    }
    return success;
}

bool PatchingDirector::RunStepIfEnabled(unsigned bit)
{
    // A disabled step counts as success, so it never stops the run.
    if (!(m_run.enabledSteps & bit))
        return true;
    return RunStep(bit);
}

bool PatchingDirector::RunStep(unsigned bit)
{
    // A step is recorded as attempted before it runs, whether or not it then succeeds.
    m_run.attemptedSteps |= bit;
    // Syncing before every step lets settings changed between steps, such as the version and
    // remote folder found by StepRemoteVersion, reach the library along with newly composed
    // protected paths.
    SyncLibrary();
    switch (bit) {
    case STEP_CREATE_FOLDERS:
        return StepCreateFolders();
    case STEP_REMOTE_VERSION:
        return StepRemoteVersion();
    case STEP_DOWNLOAD_LIST:
        return StepDownloadList();
    case STEP_LOCAL_VERSION:
        return StepLocalVersion();
    case STEP_VERIFY_LOCAL:
        return StepVerifyLocal();
    case STEP_DISK_SPACE:
        return StepDiskSpace();
    case STEP_DECIDE:
        return StepDecide();
    case STEP_DOWNLOAD:
        return StepDownload();
    case STEP_APPLY:
        return StepApply();
    case STEP_MOVE:
        return StepMove();
    case STEP_REMOVE_APPLY_DIR:
        return m_library->RemoveApplyDir(m_applyDir);
    case STEP_REMOVE_OLD_DIR:
        return m_library->RemoveOldDir(OrEmpty(m_oldDir));
    case STEP_REMOVE_DOWNLOAD_DIR:
        return m_library->RemoveDownloadDir(m_downloadDir);
    case STEP_VERIFY_NEW:
        return StepVerifyNew();
    case STEP_REMOTE_MANIFEST:
        return StepRemoteManifest();
    default:
        // Only a single known step bit matches a case; a combination of bits fails here.
        LogError("Unknown step %u", bit);
        return false;
    }
}

bool PatchingDirector::StepCreateFolders()
{
    // The patch folder is below the download folder, so it comes after it. An empty patch folder,
    // meaning no version yet, is skipped at the check below.
    const char* folders[] = {m_downloadDir, m_patchDir, m_applyDir, m_localDir};
    // The download, apply and local folders must all be set; if any is empty, nothing is created.
    bool ok = m_downloadDir[0] && m_applyDir[0] && m_localDir[0];
    if (m_version[0] && !m_patchDir[0]) {
        Log("Version name '%s' cannot name a folder", m_version);
        ok = false;
    }
    for (const char* folder : folders) {
        if (!ok)
            break;
        if (folder[0])
            ok = MakeDirectories(folder);
    }
    if (!ok)
        LogError("Failed to create folders");
    return ok;
}

bool PatchingDirector::StepRemoteVersion()
{
    // A version set through SetVersion means the remote list is not consulted.
    if (m_version[0])
        return true;
    FirstVersionListener listener;
    DownloadVersions(&listener);
    if (listener.m_nothingReceived) {
        Log("No remote versions found");
        return false;
    }
    const char* version = OrEmpty(listener.m_version);
    const char* folder = OrEmpty(listener.m_remoteFolder);
    // The version names its patch folder below the download folder, the remote folder a path below that.
    char below[kMaxPathLength];
    // Both names must be safe relative names. Their combination must also fit and must not fall on
    // a protected path below the download folder, because it later names folders there.
    if (!IsSafeRelativeName(version) || (folder[0] && !IsSafeRelativeName(folder)) ||
        !JoinName(below, sizeof below, version, folder) || m_protected.Covers(m_downloadDir, below)) {
        LogError("Remote version '%s' in folder '%s' is not a usable name", version, folder);
        KeepFailureCode(RESULT_VERSIONS_LIST_FAILED);
        return false;
    }
    Log("Remote version is '%s'", version);
    // SetVersion also recomposes the patch folder from the new version.
    SetVersion(version);
    SetRemoteVersionFolder(folder);
    return true;
}

bool PatchingDirector::DownloadVersions(PatchVersionCallback* listener)
{
    // Synced here because this may be called outside Run, when the library could lag behind the
    // setters.
    SyncLibrary();
    char url[kMaxPathLength];
    char temp[kMaxPathLength];
    bool ok = FetchVersionsFile(url, sizeof(url), temp, sizeof(temp), listener);
    if (ok) {
        Log("Successfully downloaded version");
        // With a listener, entries go only to it. Without one, the callbacks' version list is
        // cleared, refilled through the proxy, and closed with NewVersions carrying RESULT_UPDATED
        // or the failure code.
        if (listener) {
            ok = ReadVersionsFile(temp, *listener);
        } else {
            VersionCallbackProxy proxy;
            proxy.m_callbacks = m_callbacks;
            if (m_callbacks)
                m_callbacks->ClearVersions();
            ok = ReadVersionsFile(temp, proxy);
            if (m_callbacks)
                m_callbacks->NewVersions(ok ? RESULT_UPDATED : RESULT_VERSIONS_LIST_FAILED);
        }
    }
    // temp is empty when no temporary file was made, so only a file this call created is removed.
    if (temp[0])
        RemoveFile(temp);
    if (!ok)
        KeepFailureCode(RESULT_VERSIONS_LIST_FAILED);
    return ok;
}

// Downloads the versions list into a new temporary file (temp, empty when none was made). On a
// failure without a listener, the callbacks hear NewVersions with the failure's code.
bool PatchingDirector::FetchVersionsFile(char* url, unsigned urlSize, char* temp, unsigned tempSize,
                                         PatchVersionCallback* listener)
{
    temp[0] = '\0';
    // Starts as the generic versions-list failure and is replaced by the transfer's mapped code
    // only when that mapped code is itself a failure.
    int code = RESULT_VERSIONS_LIST_FAILED;
    bool ok = false;
    if (!m_library->GetVersionsListUrl(m_remoteUrl, url, urlSize)) {
        LogError("Version download: the address of the versions list is too long");
    } else {
        Log("Downloading remote versions file '%s'", url);
        if (!MakeTempFile(temp, tempSize)) {
            LogError("Version download: Unable to create a temporary file");
        } else {
            PatchingDirectorDownloader downloader(this, m_callbacks);
            ok = downloader.DownloadFile(url, DOWNLOAD_SIZE_UNKNOWN, temp);
            if (!ok) {
                int mapped = MapDownloadFailure(downloader, RESULT_VERSIONS_LIST_FAILED);
                KeepFailureCode(mapped);
                if (IsFailureResult(mapped))
                    code = mapped;
                LogError("Version download: Unable to download '%s' to '%s'", url, temp);
            }
        }
    }
    // Failures are announced here only when there is no listener. After a successful fetch,
    // DownloadVersions sends NewVersions once the file has been read, so the callbacks hear
    // exactly one.
    if (!ok && !listener && m_callbacks)
        m_callbacks->NewVersions(code);
    return ok;
}

bool PatchingDirector::StepLocalVersion()
{
    Log("Loading local manifest '%s'", m_localManifestPath);
    // An empty manifest path counts as a manifest that could not be loaded.
    if (m_localManifestPath[0] && m_library->LoadLocalManifest(m_localManifestPath))
        return true;
    Log("\tUnable to load '%s'", m_localManifestPath);
    if (*m_library->GetSetAsideJournal())
        Log("The move journal beside '%s' named paths outside the depot's folders and was not replayed; "
            "it is kept as '%s'", m_localManifestPath, m_library->GetSetAsideJournal());

    // A move that an earlier run left half done must be finished or rolled back before the local
    // tree means anything: recovering from it could delete files whose only copies are elsewhere.
    if (m_localManifestPath[0] && m_library->HasPendingMove(m_localManifestPath)) {
        LogError("An interrupted move into '%s' could not be completed or rolled back", m_localDir);
        KeepFailureCode(RESULT_MOVE_FAILED);
        return false;
    }

    // Without manifest recovery, full repair switches to recovery mode and the run continues.
    // Otherwise the step marks the run up to date with RESULT_NO_PATCH_PATH and returns false, so
    // Run reports failure.
    if (!m_run.allowManifestRecovery) {
        Log("Local version not found and manifest recovery not allowed, Skipping.");
        if (m_run.fullRepair) {
            SwitchToRecoveryMode();
            return true;
        }
        KeepFailureCode(RESULT_NO_PATCH_PATH);
        m_run.upToDate = true;
        return false;
    }
    return RecoverLocalVersion();
}

bool PatchingDirector::RecoverLocalVersion()
{
    if (m_callbacks)
        m_callbacks->SetPhase(PHASE_RECOVERY_SCAN);
    Log("Local version not found. Starting recovery for '%s'", m_localDir);
    {
        VerifyUpdater updater(m_callbacks);
        // Scanning needs a local folder; with none, scanned is false and the step fails below.
        bool scanned = m_localDir[0] && m_library->ScanLocalFiles(m_localDir, &updater);
        // The cancel check comes before the scan result, so a stopped scan is reported as a cancel
        // and not as a failed manifest.
        if (StoppedByCancel(updater, "Scanning local files"))
            return false;
        if (!scanned) {
            LogError("Failed to generate manifest for '%s'", m_localDir);
            return false;
        }
    }

    char name[kMaxPathLength];
    char url[kMaxPathLength];
    char path[kMaxPathLength];
    // The recovery manifest name comes from the library. It is joined onto the remote URL for
    // fetching and, after a safety check, below the patch folder for storing.
    if (!m_library->GetRecoveryManifestName(name, sizeof(name)) ||
        !JoinPath(url, sizeof(url), m_remoteUrl, "/", name) || !JoinLocal(path, sizeof(path), m_patchDir, name)) {
        LogError("Recovery manifest name '%s' cannot be used below '%s'", name, m_patchDir);
        KeepFailureCode(RESULT_RECOVERY_MANIFEST_FAILED);
        return false;
    }
    m_downloadManifestPath = path;
    Log("Fetching download manifest %s to %s", url, path);
    {
        PatchingDirectorDownloader downloader(this, m_callbacks);
        // Resume is turned off for this fetch, whereas FetchDownloadList keeps the downloader's
        // default.
        downloader.SetResume(false);
        if (!downloader.DownloadFileBelow(url, DOWNLOAD_SIZE_UNKNOWN, m_patchDir, name)) {
            KeepDownloadFailure(downloader, RESULT_RECOVERY_MANIFEST_FAILED);
            LogError("Unable to download the recovery manifest '%s'", url);
            return false;
        }
    }

    bool ok = true;
    bool recovered = false;
    Manifest closest;
    uint64_t overlap = 0;
    // On success, closest holds the matching manifest and overlap holds the bytes it shares with
    // the scanned files.
    bool found = m_library->FindClosestVersion(path, closest, &overlap);
    // A version naming what the server may not name was passed over: the line says which.
    ReportRefusal();
    if (found) {
        // The version becomes the local manifest's, and from there part of names and paths.
        if (!IsSafeRelativeName(closest.GetVersion())) {
            LogError("Recovery manifest names the unusable version '%s'", closest.GetVersion());
            KeepFailureCode(RESULT_RECOVERY_MANIFEST_FAILED);
            return false;
        }
        Log("Found closest version '%s' with overlap of %llu bytes", closest.GetVersion(),
            (unsigned long long)overlap);
        LogCallbackAdapter adapter(m_callbacks);
        // Adopting writes the local manifest. Reloading it is what counts as recovered; if the
        // reload fails, the code below treats the run like one with no match.
        ok = m_library->AdoptVersion(closest, m_localDir, m_localManifestPath, &adapter);
        if (ok)
            recovered = m_library->LoadLocalManifest(m_localManifestPath);
    } else if (m_library->HasLocalFilesInVersions(path)) {
        Log("Local files found, and no version with path to '%s' matches your version", m_version);
    } else if (m_run.allowFullRepair) {
        m_run.fullRepair = true;
    }

    // A failed adoption returns false. Without a recovered manifest, full repair switches to
    // recovery mode; otherwise the run is marked up to date with RESULT_NO_PATCH_PATH and the step
    // still returns true, so Run's success stays true.
    if (ok && !recovered) {
        if (m_run.fullRepair) {
            SwitchToRecoveryMode();
        } else {
            KeepFailureCode(RESULT_NO_PATCH_PATH);
            m_run.upToDate = true;
        }
    }
    return ok;
}

void PatchingDirector::SwitchToRecoveryMode()
{
    // From zero rebuilds through an update; the other mode repairs the whole tree. StepDecide
    // later sets the same flags again from the library's state.
    if (m_run.recoveryMode == RECOVERY_FROM_ZERO) {
        m_library->SetPatchFromZero();
        m_run.repairNeeded = false;
        m_run.updateNeeded = true;
    } else {
        m_library->SetFullRecovery();
        m_run.repairNeeded = true;
        m_run.updateNeeded = false;
    }
}

bool PatchingDirector::StepVerifyLocal()
{
    // While recovering there is no trusted local manifest to check the tree against.
    if (m_library->IsRecovering())
        return true;
    Log("Verifying existing local files");
    VerifyUpdater updater(m_callbacks);
    // A mismatch is only logged and the step still succeeds; StepDecide then looks at the
    // library's repair list.
    bool verified = m_library->VerifyLocalCollect(m_localDir, PatchLibrary::VERIFY_BY_SIZE, &updater);
    if (StoppedByCancel(updater, "Verifying existing local files"))
        return false;
    if (verified)
        Log("Successfully verified local version.");
    else
        LogError("Local version does not match local manifest.");
    return true;
}

bool PatchingDirector::StepDecide()
{
    // An update is needed whenever the loaded local version differs from the target version.
    if (strcmp(m_library->GetLocalVersion(), m_version) == 0) {
        Log("Already at latest version '%s'", m_version);
        m_run.updateNeeded = false;
    } else {
        m_run.updateNeeded = true;
    }

    // Patch from zero takes priority, then full recovery, then the repair list. For example, if
    // the versions match and the repair list is empty, the run is up to date with
    // RESULT_ALREADY_CURRENT unless a failure was already kept.
    if (m_library->IsPatchFromZero()) {
        Log("Patch from zero needed");
        m_run.repairNeeded = false;
        m_run.updateNeeded = true;
    } else if (m_library->IsRecovering()) {
        Log("Full recovery needed");
        m_run.repairNeeded = true;
        m_run.updateNeeded = false;
    } else if (m_library->GetRepairList().GetEntryCount() == 0) {
        m_run.repairNeeded = false;
        if (!m_run.updateNeeded) {
            m_run.upToDate = true;
            if (!IsFailureResult(m_run.resultCode))
                m_run.resultCode = RESULT_ALREADY_CURRENT;
        }
    } else {
        Log("Repair needed");
        m_run.repairNeeded = true;
    }
    return true;
}

bool PatchingDirector::StepRemoteManifest()
{
    char url[kMaxPathLength];
    char temp[kMaxPathLength];
    bool ok = false;
    // Each failure branch below ends in RESULT_REMOTE_MANIFEST_FAILED unless a more precise code
    // was kept first.
    if (!m_library->GetRemoteManifestUrl(m_remoteUrl, url, sizeof(url))) {
        LogError("Failed downloading the remote manifest: its address is too long");
    } else if (!MakeTempFile(temp, sizeof(temp))) {
        LogError("Failed downloading '%s': no temporary file", url);
    } else {
        {
            PatchingDirectorDownloader downloader(this, m_callbacks);
            ok = downloader.DownloadFile(url, DOWNLOAD_SIZE_UNKNOWN, temp);
            if (!ok) {
                KeepDownloadFailure(downloader, RESULT_REMOTE_MANIFEST_FAILED);
                LogError("Failed downloading '%s'", url);
            }
        }
        // A manifest the library refuses, for instance for a name it may not serve, has its
        // refusal logged before the generic error.
        if (ok && !m_library->LoadTargetManifest(temp)) {
            ReportRefusal();
            LogError("Failed loading remote manifest");
            ok = false;
        }
        // The temporary copy is removed whether or not loading succeeded.
        RemoveFile(temp);
    }
    if (!ok)
        KeepFailureCode(RESULT_REMOTE_MANIFEST_FAILED);
    return ok;
}

bool PatchingDirector::StepDownloadList()
{
    // The download list is fetched only when an update is needed.
    if (!m_run.updateNeeded)
        return true;
    // At most two fetches. The second happens only after a no-path answer under full repair with
    // RECOVERY_FROM_ZERO has switched the library to patching from zero.
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool noPatchPath = false;
        if (!FetchDownloadList(&noPatchPath))
            return false;
        if (!noPatchPath)
            return true;
        if (m_run.fullRepair && m_run.recoveryMode == RECOVERY_FROM_ZERO) {
            // If the library already reports recovering when no path is found, the loop gives up
            // and the step fails below.
            if (m_library->IsRecovering())
                break;
            SwitchToRecoveryMode();
            continue;
        }
        // In the other recovery mode, full repair switches to recovery and the step succeeds
        // without a download list.
        if (m_run.fullRepair) {
            SwitchToRecoveryMode();
            return true;
        }
        // Without full repair, a missing patch path ends the run as up to date with
        // RESULT_NO_PATCH_PATH.
        KeepFailureCode(RESULT_NO_PATCH_PATH);
        m_run.upToDate = true;
        return true;
    }
    LogError("GetDownloadManifest: no patch from '%s' to '%s'", m_library->GetLocalVersion(), m_version);
    return false;
}

bool PatchingDirector::FetchDownloadList(bool* noPatchPath)
{
    char name[kMaxPathLength];
    char url[kMaxPathLength];
    char path[kMaxPathLength];
    // The list name is joined onto the remote URL and, after a safety check, below the patch
    // folder; a refused or over-long name fails the step.
    if (!m_library->GetDownloadListName(name, sizeof(name)) || !JoinPath(url, sizeof(url), m_remoteUrl, "/", name) ||
        !JoinLocal(path, sizeof(path), m_patchDir, name)) {
        LogError("GetDownloadManifest: list name '%s' cannot be used below '%s'", name, m_patchDir);
        return false;
    }
    m_downloadManifestPath = path;
    Log("Fetching download manifest %s to %s", url, path);

    PatchingDirectorDownloader downloader(this, m_callbacks);
    if (downloader.DownloadFileBelow(url, DOWNLOAD_SIZE_UNKNOWN, m_patchDir, name)) {
        if (!m_library->LoadDownloadList(path)) {
            ReportRefusal();
            LogError("GetDownloadManifest: Unable to load '%s'", path);
            return false;
        }
        // Outside recovery, a patch plus repairs larger than the whole target version counts as no
        // patch path. For example, repairs of 3,000 and downloads of 2,000 bytes against a
        // 4,000-byte target give 5,000 > 4,000, so noPatchPath is set.
        if (!m_library->IsRecovering()) {
            // Sizes come from the server: summed wide enough that no total can overflow.
            unsigned __int128 fetched =
                (unsigned __int128)m_library->GetRepairListSize() + m_library->GetDownloadListSize();
            if (fetched > m_library->GetTargetManifestSize()) {
                Log("GetDownloadManifest: the patch is larger than the version it leads to");
                *noPatchPath = true;
            }
        }
        return true;
    }
    // A not-found answer outside recovery means there is no patch, and the step succeeds with
    // noPatchPath set. Any other failure, or not-found during recovery, fails the step.
    if (!downloader.IsNotFound() || m_library->IsRecovering()) {
        // Host and connection failures keep their own codes; anything else reports 100.
        KeepFailureCode(MapDownloadFailure(downloader, RESULT_NONE));
        LogError("GetDownloadManifest: Unable to download '%s' to '%s'. ResponseCode %d", url, path,
                 downloader.GetResponseCode());
        return false;
    }
    Log("GetDownloadManifest: no patch from '%s' to '%s'", m_library->GetLocalVersion(), m_version);
    *noPatchPath = true;
    return true;
}

bool PatchingDirector::StepDiskSpace()
{
    unsigned __int128 needed;
    // From zero, the download list is counted twice. Recovery needs the whole target. A patch
    // needs the local tree, the download list twice and the repairs.
    if (m_library->IsPatchFromZero())
        needed = (unsigned __int128)m_library->GetDownloadListSize() * 2;
    else if (m_library->IsRecovering())
        needed = m_library->GetTargetManifestSize();
    else
        needed = (unsigned __int128)m_library->GetLocalManifestSize() +
                 (unsigned __int128)m_library->GetDownloadListSize() * 2 + m_library->GetRepairListSize();
    // A tenth is added as a margin: 1,000,000 bytes needed gives 1,100,000 required. The product
    // is formed in 128 bits, so it cannot overflow before the clamp below.
    unsigned __int128 wanted = needed * 11 / 10;
    uint64_t required = wanted > UINT64_MAX ? UINT64_MAX : (uint64_t)wanted;
    uint64_t available = GetFreeDiskSpace(m_localDir);
    // Free space must exceed the requirement; exactly equal counts as too little.
    if (required < available)
        return true;
    KeepFailureCode(RESULT_NO_DISK_SPACE);
    Log("Not enough disk space in '%s': %llu bytes needed, %llu bytes free", m_localDir,
             (unsigned long long)required, (unsigned long long)available);
    if (m_callbacks)
        m_callbacks->LowDiskSpace(required, available);
    return false;
}

bool PatchingDirector::StepVerifyNew()
{
    // The local manifest is read again from disk, so the check uses the manifest as it now stands
    // there.
    if (!m_localManifestPath[0] || !m_library->LoadLocalManifest(m_localManifestPath)) {
        LogError("\tUnable to load '%s'", m_localManifestPath);
        KeepFailureCode(RESULT_VERIFY_FAILED);
        return false;
    }
    Log("Verifying new local files");
    VerifyUpdater updater(m_callbacks);
    // Unlike StepVerifyLocal, a mismatch here fails the run with RESULT_VERIFY_FAILED.
    bool verified = m_library->VerifyLocal(m_localDir, PatchLibrary::VERIFY_BY_SIZE, &updater);
    if (StoppedByCancel(updater, "Verifying new local files"))
        return false;
    if (verified) {
        Log("Successfully verified local version.");
        return true;
    }
    LogError("Local version does not match local manifest.");
    KeepFailureCode(RESULT_VERIFY_FAILED);
    return false;
}

} // namespace HLX
