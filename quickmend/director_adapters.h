#pragma once
// Adapters between the small reporting interfaces of the patch library and the one
// PatchingDirectorCallbacks of a director, and the director's own HTTP downloader.
//
// Each adapter holds the callbacks as a plain pointer it does not own; null means it reports
// nothing. Adapters live on the stack of one director step.
#include <stdint.h>

#include "core/clock.h"
#include "core/hlxstring.h"
#include "core/ratemeter.h"
#include "curlhttpdownloader.h"
#include "httpdownloader.h"
#include "librarycallbacks.h"
#include "patchinfo.h"
#include "versionslist.h"

namespace HLX {

class PatchingDirector;
class PatchingDirectorCallbacks;

// Forwards every versions-list line to AddVersion.
class VersionCallbackProxy : public PatchVersionCallback {
public:
    VersionCallbackProxy() : m_callbacks(nullptr) {}
    void AddVersion(const char* field1, const char* field2, const char* field3, const char* field4) override;

    PatchingDirectorCallbacks* m_callbacks; // assigned after construction
};

// Keeps the version name and remote folder of the first line only, even a refused one.
class FirstVersionListener : public PatchVersionCallback {
public:
    FirstVersionListener() : m_nothingReceived(true) {}
    void AddVersion(const char* field1, const char* field2, const char* field3, const char* field4) override;
    void RefuseVersion(const char* field1, const char* field2) override;

    hlx::string m_version;
    hlx::string m_remoteFolder;
    bool m_nothingReceived;
};

// Verification progress and per-file results as log, error and progress reports.
class VerifyUpdater : public VerifyCallback {
public:
    // clock (not owned) drives the rate meter; null means the real time of day.
    explicit VerifyUpdater(PatchingDirectorCallbacks* callbacks, const SecondsClock* clock = nullptr);

    void Progress(uint64_t bytesDone, uint64_t bytesTotal, bool& cancel) override;
    void Error(const char* text) override;
    void FileVerified(const char* name) override;
    void BadData(const char* name) override;
    void MissingFile(const char* name) override;
    void ExtraFile(const char* name) override;
    void Message(const char* text) override;

    const TransferRateMeter& GetMeter() const { return m_meter; }
    // The receiver asked for a stop during this verification.
    bool IsCancelled() const { return m_cancelled; }
    // Mismatches that a later pass will mend are no errors of the run: they go to the log.
    void ReportMismatchesAsLog(bool on) { m_mismatchesAsLog = on; }

private:
    TransferRateMeter m_meter;
    PatchingDirectorCallbacks* m_callbacks;
    bool m_cancelled;
    bool m_mismatchesAsLog = false;
};

// Log lines to AddLog, error lines to AddError.
class LogCallbackAdapter : public LogCallback {
public:
    explicit LogCallbackAdapter(PatchingDirectorCallbacks* callbacks) : m_callbacks(callbacks) {}
    void Log(const char* text) override;
    void Error(const char* text) override;

private:
    PatchingDirectorCallbacks* m_callbacks;
};

// Progress of applying patches, measured over the new sizes of all files of the patch.
class PatcherCallbacksUpdater : public PatchProgressCallback {
public:
    explicit PatcherCallbacksUpdater(PatchingDirectorCallbacks* callbacks, const SecondsClock* clock = nullptr);

    void SetTotalBytes(uint64_t total) override;
    void BeginFile(const char* name, uint64_t bytesBefore, bool* skip) override;
    void FileProgress(uint64_t done, uint64_t total, bool* cancel) override;
    void Error(const char* text) override;
    void Log(const char* text) override;

private:
    // Sends one progress record for done bytes; true when the receiver asked for a stop.
    bool Report(uint64_t done);

    hlx::string m_fileName;
    uint64_t m_bytesBefore;
    uint64_t m_total;
    TransferRateMeter m_meter;
    PatchingDirectorCallbacks* m_callbacks;
};

// Moves of files between the depot's folders as log and error lines.
class MoveFilesUpdater : public MoveFilesCallback {
public:
    explicit MoveFilesUpdater(PatchingDirectorCallbacks* callbacks) : m_callbacks(callbacks) {}
    void Moved(const char* from, const char* to) override;
    void MoveFailed(const char* from, const char* to) override;
    void Message(const char* text) override;
    void Log(const char* text) override;

private:
    PatchingDirectorCallbacks* m_callbacks;
};

// The files of one multi-file download, in the downloader's layout: the URL field holds the name
// relative to the remote URL, the local-path field the sub-folder of the patch folder.
class MultiFileDownloadList : public DownloadListCallback {
public:
    MultiFileDownloadList() {}
    void AddFile(const char* relativeUrl, uint64_t expectedSize, const char* localSubfolder) override;

    const DownloadEntryList& GetEntries() const { return m_entries; }
    // Sum of the expected sizes (a file of unknown size counts 0).
    uint64_t GetTotalBytes() const;

private:
    DownloadEntryList m_entries;
};

// An HTTP downloader carrying the director's credentials, cookie and proxy. It is the director's
// running downloader for its lifetime, so that a cookie renewed meanwhile reaches it.
class PatchingDirectorDownloader : public CurlHttpDownloader {
public:
    PatchingDirectorDownloader(PatchingDirector* director, PatchingDirectorCallbacks* callbacks);
    ~PatchingDirectorDownloader() override;

private:
    PatchingDirector* m_director;
};

} // namespace HLX
