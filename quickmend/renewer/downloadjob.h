#pragma once
// One download of the update into a file, run on its own thread.
#include "renewer/downloadcallback.h"
#include "renewer/updatefile.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace HLX {

class DownloadJob {
public:
    DownloadJob(DownloadCallback* callback, std::string url, DownloadTarget target);
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    // The thread body: transfers m_url into the target's file and reports the outcome once.
    void Run();

    // Stops all reports. Once it returns, no report is under way and none follows; the transfer gives up
    // at its next progress call.
    void ClearCallback();
    bool HasCallback();

    // From the transfer's progress function: false once nobody waits for the download any more.
    bool ReportProgress(curl_off_t total, curl_off_t now);

    // The installer's path.
    const std::string& LocalPath() const { return m_target.Path(); }
    const std::string& Url() const { return m_url; }
    // Where the bytes go; the dialog completes or removes it (the thread only writes to its file).
    DownloadTarget& Target() { return m_target; }

private:
    void ReportFinished(bool ok);

    DownloadCallback* m_callback;  // guarded by m_lock; cleared when the dialog closes
    std::string m_url;
    DownloadTarget m_target;
    std::mutex m_lock;
};

void DownloadThreadProc(DownloadJob* job);

int DownloadProgressCallback(void* job, curl_off_t total, curl_off_t now, curl_off_t uploadTotal,
                             curl_off_t uploadNow);

} // namespace HLX
