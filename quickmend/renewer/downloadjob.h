#pragma once
// One download of the update into a file, run on its own thread.
#include "base/filehandle.h"
#include "renewer/downloadcallback.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace HLX {

class DownloadJob {
public:
    DownloadJob(DownloadCallback* callback, std::string localPath, std::string url, FileHandle file);
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    // The thread body: transfers m_url into m_file and reports the outcome once.
    void Run();

    // Stops all reports. Once it returns, no report is under way and none follows; the transfer gives up
    // at its next progress call.
    void ClearCallback();
    bool HasCallback();

    // From the transfer's progress function: false once nobody waits for the download any more.
    bool ReportProgress(curl_off_t total, curl_off_t now);

    const std::string& LocalPath() const { return m_localPath; }
    const std::string& Url() const { return m_url; }
    // The open target file; the dialog closes it when the download has finished.
    FileHandle& File() { return m_file; }

private:
    void ReportFinished(bool ok);

    DownloadCallback* m_callback;  // guarded by m_lock; cleared when the dialog closes
    std::string m_localPath;
    std::string m_url;
    FileHandle m_file;
    std::mutex m_lock;
};

void DownloadThreadProc(DownloadJob* job);

int DownloadProgressCallback(void* job, curl_off_t total, curl_off_t now, curl_off_t uploadTotal,
                             curl_off_t uploadNow);

} // namespace HLX
