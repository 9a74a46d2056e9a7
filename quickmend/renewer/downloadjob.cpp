#include "renewer/downloadjob.h"

#include "curlprotocols.h"
#include "platform/proxylookup.h"

#include <strings.h>

namespace HLX {

namespace {

const long kConnectTimeoutSeconds = 5000;

bool IsFileUrl(const std::string& url)
{
    return url.size() >= 7 && strncasecmp(url.c_str(), "file://", 7) == 0;
}

} // namespace

DownloadJob::DownloadJob(DownloadCallback* callback, std::string url, DownloadTarget target)
    : m_callback(callback), m_url(std::move(url)), m_target(std::move(target))
{
}

void DownloadJob::ClearCallback()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_callback = nullptr;
}

bool DownloadJob::HasCallback()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_callback != nullptr;
}

bool DownloadJob::ReportProgress(curl_off_t total, curl_off_t now)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_callback)
        return false;
    // Before the server has sent a length there is nothing to show.
    if (total > 0)
        m_callback->OnProgress((double)now * 100.0 / (double)total);
    return true;
}

void DownloadJob::ReportFinished(bool ok)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_callback)
        m_callback->OnFinished(ok);
}

void DownloadJob::Run()
{
    CURL* curl = curl_easy_init();
    if (!curl) {
        fprintf(stderr, "renewer: cannot start a transfer for %s\n", m_url.c_str());
        ReportFinished(false);
        return;
    }
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // The file is an installer that is about to be run: the server must prove who it is.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, DownloadProgressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, m_target.File());
    // Only the schemes an update URL may have; a redirect never leads to a local file.
    if (!hlx::curl_set_protocols(curl)) {
        fprintf(stderr, "renewer: cannot limit the schemes of the transfer for %s\n", m_url.c_str());
        curl_easy_cleanup(curl);
        ReportFinished(false);
        return;
    }
    curl_easy_setopt(curl, CURLOPT_URL, m_url.c_str());

    // Set whatever the look-up found: empty strings mean a direct connection.
    std::string proxy;
    std::string noProxy;
    LookupProxyForUrl(m_url, proxy, noProxy);
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());

    CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A length the server gave must be met: a connection closed early is no installer.
    curl_off_t expected = -1;
    curl_off_t received = 0;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received);
    const bool whole = expected < 0 || received == expected;
    bool ok = result == CURLE_OK && whole && (IsFileUrl(m_url) || (status >= 200 && status <= 299));
    if (result == CURLE_ABORTED_BY_CALLBACK)
        fprintf(stderr, "renewer: download of %s cancelled\n", m_url.c_str());
    else if (result != CURLE_OK)
        fprintf(stderr, "renewer: download of %s failed: %s\n", m_url.c_str(),
                error[0] ? error : curl_easy_strerror(result));
    else if (!whole)
        fprintf(stderr, "renewer: download of %s failed: %lld of %lld bytes\n", m_url.c_str(), (long long)received,
                (long long)expected);
    else if (!ok)
        fprintf(stderr, "renewer: download of %s failed: HTTP status %ld\n", m_url.c_str(), status);
    curl_easy_cleanup(curl);
    ReportFinished(ok);
}

void DownloadThreadProc(DownloadJob* job)
{
    job->Run();
}

int DownloadProgressCallback(void* job, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    // Once the dialog has closed nobody waits for the file: stop instead of running on unseen.
    return static_cast<DownloadJob*>(job)->ReportProgress(total, now) ? 0 : 1;
}

} // namespace HLX
