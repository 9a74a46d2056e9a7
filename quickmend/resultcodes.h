#pragma once
// Phases, engine result codes and download failure kinds, and the mapping from a failed download
// to a result code.

namespace HLX {

// Argument of PatchingDirectorCallbacks::SetPhase, sent when the step begins.
enum PatchPhase {
    PHASE_RECOVERY_SCAN = 1,
    PHASE_DOWNLOADING = 2,
    PHASE_CHECKING_DOWNLOADS = 3,
    PHASE_APPLYING = 4,
    PHASE_MOVING_FILES = 5
};

// The director's result code and the value of PatchFinished. 100..199 are failures and final once set.
enum PatchResult {
    RESULT_NONE = 0,
    RESULT_UPDATED = 10,
    RESULT_ALREADY_CURRENT = 11,
    RESULT_FAILED = 100,
    RESULT_NO_DISK_SPACE = 101,
    RESULT_NO_PATCH_PATH = 102,
    RESULT_VERSIONS_LIST_FAILED = 103,
    RESULT_DOWNLOAD_FAILED = 104,
    RESULT_DOWNLOAD_MISMATCH = 105,
    RESULT_APPLY_FAILED = 106,
    RESULT_REMOTE_MANIFEST_FAILED = 107,
    RESULT_VERIFY_FAILED = 108,
    RESULT_MOVE_FAILED = 109,
    RESULT_HOST_NOT_RESOLVED = 111,
    RESULT_CONNECT_FAILED = 112,
    RESULT_NOT_FOUND = 113,
    RESULT_RECOVERY_MANIFEST_FAILED = 114
};

inline bool IsFailureResult(int code) { return code >= 100 && code <= 199; }

// Kind of the last failed transfer of an HTTP downloader.
enum DownloadFailureKind {
    FAILURE_NONE = 100,
    FAILURE_HOST_NOT_RESOLVED = 101,
    FAILURE_CONNECT = 102,
    FAILURE_OTHER = 103
};

class HTTPDownloaderInterface;

// Result code for a failed download: 111 host not resolved, 112 no connection, 113 not found,
// stepCode for any other failure; 0 when the downloader recorded no failure kind.
int MapDownloadFailure(int failureKind, bool notFound, int stepCode);
int MapDownloadFailure(HTTPDownloaderInterface& downloader, int stepCode);

} // namespace HLX
