#pragma once
// The patching director: runs one patch of one depot from start to end (versions list, local
// version or its recovery, decision, remote manifest, download list, disk space, download and
// check, apply, move with rollback, clean-up, verification) and reports through its callbacks.
//
// Every name that comes from the server is checked before it becomes part of a local path, so a
// run never creates, writes or removes anything outside the depot's folders, nor the depot's own
// files: its local manifest, the manifest's journal and lock file, whatever lies in its apply,
// download and old folders, and the files the caller adds (the program, its configuration).
#include <stdint.h>

#include "core/fileutil.h"
#include "core/hlxstring.h"
#include "core/vector.h"
#include "protectedpaths.h"
#include "resultcodes.h"

namespace HLX {

class HTTPDownloaderInterface;
class PatchLibrary;
class PatchingDirectorCallbacks;
class PatchingDirectorDownloader;
class PatchVersionCallback;
class VerifyUpdater;

class PatchingDirector {
public:
    // Step bits of the enabled and attempted masks.
    enum Step : unsigned {
        STEP_CREATE_FOLDERS = 0x2,
        STEP_REMOTE_VERSION = 0x4,
        STEP_DOWNLOAD_LIST = 0x8,
        STEP_LOCAL_VERSION = 0x10,
        STEP_VERIFY_LOCAL = 0x20,
        STEP_DISK_SPACE = 0x40,
        STEP_DECIDE = 0x80,
        STEP_DOWNLOAD = 0x100,
        STEP_APPLY = 0x400,
        STEP_MOVE = 0x800,
        STEP_REMOVE_APPLY_DIR = 0x1000,
        STEP_REMOVE_OLD_DIR = 0x2000,
        STEP_REMOVE_DOWNLOAD_DIR = 0x4000,
        STEP_VERIFY_NEW = 0x8000,
        STEP_REMOTE_MANIFEST = 0x20000
    };
    // The steps a silent pre-check runs: versions list, local manifest, verification, decision.
    static constexpr unsigned PRECHECK_STEPS =
        STEP_REMOTE_VERSION | STEP_LOCAL_VERSION | STEP_VERIFY_LOCAL | STEP_DECIDE;
    static constexpr unsigned ALL_STEPS = 0xFFFFFFFFu;

    // What a run does with an installed version that no patch starts from.
    enum RecoveryMode {
        RECOVERY_FULL = 1,     // its files are fully recovered
        RECOVERY_FROM_ZERO = 2 // it is patched from zero
    };

    // callbacks may be null: then nothing is reported.
    explicit PatchingDirector(PatchingDirectorCallbacks* callbacks);
    ~PatchingDirector();
    PatchingDirector(const PatchingDirector&) = delete;
    PatchingDirector& operator=(const PatchingDirector&) = delete;

    // Clears the run flags, modes, masks and result, and replaces the library by an empty one.
    // Paths, credentials, callbacks and the reuse flag stay.
    void Reset();

    void SetRemoteUrl(const char* url);
    void SetApplyDir(const char* dir);
    void SetLocalDir(const char* dir);
    void SetManifestName(const char* name);
    void SetVersionsName(const char* name);
    void SetDownloadDir(const char* dir);
    void SetVersion(const char* version);
    void SetRemoteVersionFolder(const char* folder);
    void SetUsername(const char* username);
    void SetPassword(const char* password);
    // Also reaches the transfer under way, so a renewed cookie is used by the transfers to come.
    void SetCookie(const char* cookie);
    void SetProxy(const char* proxy);
    void SetNoProxy(const char* noProxy);
    void SetOldDir(const char* dir);
    // The depot's executable, as configured.
    void SetExecutable(const char* path);
    // A file no served name may name, beside the depot's own (relative paths start at the current
    // folder). Kept by Reset.
    void AddProtectedFile(const char* path);
    void SetRecoveryMode(RecoveryMode mode);
    void SetFullRepair(bool on);
    void SetAllowManifestRecovery(bool on);
    void SetReuseApplyDir(bool on);
    void SetEnabledSteps(unsigned mask);
    void SetStepEnabled(unsigned bits, bool on);
    void SetCallbacks(PatchingDirectorCallbacks* callbacks);

    const char* GetRemoteUrl() const { return m_remoteUrl; }
    const char* GetApplyDir() const { return m_applyDir; }
    const char* GetLocalDir() const { return m_localDir; }
    const char* GetLocalManifestPath() const { return m_localManifestPath; }
    const char* GetVersionsName() const;
    const char* GetDownloadDir() const { return m_downloadDir; }
    const char* GetPatchDir() const { return m_patchDir; }
    const char* GetVersion() const { return m_version; }
    const char* GetRemoteVersionFolder() const;
    const char* GetUsername() const;
    const char* GetPassword() const;
    const char* GetCookie() const;
    const char* GetProxy() const;
    const char* GetNoProxy() const;
    const char* GetOldDir() const;
    const char* GetExecutable() const;
    PatchLibrary* GetPatchLibrary() { return m_library; }
    PatchingDirectorCallbacks* GetCallbacks() const { return m_callbacks; }
    bool IsFullRepair() const { return m_run.fullRepair; }
    unsigned GetEnabledSteps() const { return m_run.enabledSteps; }
    unsigned GetAttemptedSteps() const { return m_run.attemptedSteps; }
    bool GetAllowManifestRecovery() const { return m_run.allowManifestRecovery; }
    RecoveryMode GetRecoveryMode() const { return m_run.recoveryMode; }
    int GetResultCode() const { return m_run.resultCode; }
    bool IsUpToDate() const { return m_run.upToDate; }
    bool IsUpdateNeeded() const { return m_run.updateNeeded; }
    bool IsRepairNeeded() const { return m_run.repairNeeded; }
    bool WereFilesMoved() const { return m_run.filesMoved; }

    // One whole run. True when every main step succeeded (or was skipped as up to date) and the
    // new files verified.
    bool Run();
    // Runs one step whatever the enabled mask says; false for a value that is not a step.
    bool RunStep(unsigned bit);
    // A step that is not enabled counts as a success and does nothing.
    bool RunStepIfEnabled(unsigned bit);
    // Fetches and reads the versions list into listener; without one, into the callbacks
    // (ClearVersions, AddVersion per line, NewVersions).
    bool DownloadVersions(PatchVersionCallback* listener);
    // The result code is a failure code (100 to 199).
    bool IsServerFailure() const;

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The downloader registers itself here for its lifetime (see PatchingDirectorDownloader).
    void SetRunningDownloader(PatchingDirectorDownloader* downloader) { m_runningDownloader = downloader; }
    PatchingDirectorDownloader* GetRunningDownloader() const { return m_runningDownloader; }

private:
    bool StepCreateFolders();
    bool StepRemoteVersion();
    bool FetchVersionsFile(char* url, unsigned urlSize, char* temp, unsigned tempSize, PatchVersionCallback* listener);
    bool StepLocalVersion();
    bool RecoverLocalVersion();
    bool StepVerifyLocal();
    bool StepDecide();
    bool StepRemoteManifest();
    bool StepDownloadList();
    bool FetchDownloadList(bool* noPatchPath);
    bool StepDiskSpace();
    bool StepDownload();
    bool StepApply();
    bool StepMove();
    bool StepVerifyNew();

    void SwitchToRecoveryMode();
    void KeepFailureCode(int code);
    void KeepDownloadFailure(HTTPDownloaderInterface& downloader, int stepCode);
    // True when the receiver stopped the verification behind updater: the step then ends as a
    // cancelled download (104), after logging which work was stopped.
    bool StoppedByCancel(const VerifyUpdater& updater, const char* work);
    void SyncLibrary();
    // The depot's protected files and folders, as they are now configured.
    void ComposeProtectedPaths();
    // Passes the line of a served name the library refused on as an error, once.
    void ReportRefusal();
    void ComposePatchDir();
    void ComposeLocalManifestPath();
    bool JoinLocal(char* out, unsigned size, const char* dir, const char* name);
    bool MakeTempFile(char* out, unsigned size);

    // What Reset clears: the run's flags, modes, masks and result, as a new director has them.
    struct RunState {
        bool updateNeeded = false;
        bool filesMoved = false;
        bool upToDate = false;
        bool repairNeeded = false;
        bool fullRepair = false;
        bool allowFullRepair = true;
        bool allowManifestRecovery = true;
        RecoveryMode recoveryMode = RECOVERY_FULL;
        unsigned enabledSteps = ALL_STEPS;
        unsigned attemptedSteps = 0;
        int resultCode = RESULT_NONE;
    };

    char m_localDir[kMaxPathLength] = "";
    char m_downloadDir[kMaxPathLength] = "";
    char m_patchDir[kMaxPathLength] = "";
    char m_recoveryDir[kMaxPathLength] = "";
    char m_applyDir[kMaxPathLength] = "";
    char m_remoteUrl[kMaxPathLength] = "";
    char m_version[kMaxPathLength] = "";
    hlx::string m_oldDir;
    hlx::string m_executable;
    hlx::vector<hlx::string> m_protectedFiles; // added by the caller
    ProtectedPaths m_protected;
    char m_manifestName[kMaxPathLength] = "manifest.txt";
    char m_localManifestPath[kMaxPathLength] = "";
    hlx::string m_downloadManifestPath;
    hlx::string m_username;
    hlx::string m_password;
    hlx::string m_cookie;
    hlx::string m_versionsName;
    hlx::string m_proxy;
    hlx::string m_noProxy;
    RunState m_run;
    bool m_reuseApplyDir = false;
    PatchLibrary* m_library = nullptr;
    PatchingDirectorCallbacks* m_callbacks = nullptr;
    PatchingDirectorDownloader* m_runningDownloader = nullptr;
    hlx::string m_remoteFolder;   // handed to every new library
    bool m_curlAcquired = false;
};

} // namespace HLX
