#pragma once
// The HTTP downloader over libcurl: single requests into memory or a file (easy interface) and
// multi-file downloads with at most four transfers at once (multi interface), on the calling thread.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/filehandle.h"
#include "core/hlxstring.h"
#include "core/clock.h"
#include "core/ratemeter.h"
#include "core/vector.h"
#include "httpdownloader.h"

typedef void CURL;
typedef void CURLM;

namespace HLX {

class CurlHttpDownloader;
class FolderTree;

// One libcurl easy transfer, into a file or into a memory buffer.
class DownloadTransfer {
public:
    DownloadTransfer(CurlHttpDownloader* owner, uint64_t startOffset, const char* url);
    ~DownloadTransfer();
    DownloadTransfer(const DownloadTransfer&) = delete;
    DownloadTransfer& operator=(const DownloadTransfer&) = delete;

    CURL* m_easy;
    CurlHttpDownloader* m_owner;
    double m_bytesDone;          // start offset plus bytes received
    double m_bytesExpected;      // libcurl's total for this transfer
    uint64_t m_startOffset;
    hlx::string m_url;           // as the caller gave it
    DownloadBuffer* m_body;      // memory transfers only, not owned
    HeaderLines m_headerLines;
    FileHandle m_file;           // file transfers only
    hlx::string m_localPath;     // file transfers only, for messages
    uint64_t m_byteLimit;        // body bytes allowed, 0 = no limit
    uint64_t m_received;         // body bytes received
    uint64_t m_lastChange;       // clock time of the last new byte (or of the start)
    uint64_t m_windowStart;      // clock time the current rate window began
    double m_windowBytes;        // bytes done when it began
};

class CurlHttpDownloader : public HTTPDownloaderInterface {
public:
    // A transfer that receives nothing for this long, from its start on, is given up; so is one that
    // receives fewer than MIN_BYTES_PER_SECOND on average over this long.
    static const int STALL_SECONDS = 30;
    static const int MIN_BYTES_PER_SECOND = 1024;
    // Largest document of unknown size (into memory, or a file without an expected size).
    static constexpr uint64_t MAX_DOCUMENT_BYTES = 64ull * 1024 * 1024;
    static const int MAX_CONCURRENT_TRANSFERS = 4;
    // Longest URL a transfer accepts (characters).
    static const size_t MAX_URL_LENGTH = 1023;

    // The clock (not owned) drives the stall rule and the rate; null means the real time of day.
    explicit CurlHttpDownloader(DownloadCallback* callback, const SecondsClock* clock = nullptr);
    ~CurlHttpDownloader() override;
    CurlHttpDownloader(const CurlHttpDownloader&) = delete;
    CurlHttpDownloader& operator=(const CurlHttpDownloader&) = delete;

    void SetCallback(DownloadCallback* callback) override;
    void SetTotalBytes(uint64_t total) override;
    void SetResume(bool resume) override;
    bool WasResumed() override;
    void SetTimeout(uint32_t seconds) override;
    void SetConnectTimeout(uint32_t seconds) override;
    bool DownloadFile(const char* url, uint64_t expectedSize, const char* localPath) override;
    bool DownloadFileBelow(const char* url, uint64_t expectedSize, const char* localFolder, const char* name) override;
    bool DownloadList(DownloadEntryList entries, const char* baseUrl, const char* localFolder) override;
    bool DownloadFiles(const DownloadEntryList& entries) override;
    bool DownloadToMemory(const char* url, DownloadBuffer& body, HeaderLines* headers = nullptr) override;
    void SetUsername(const char* username) override;
    void SetPassword(const char* password) override;
    int GetFailureKind() override;
    int GetResponseCode() override;
    bool IsNotFound() override;
    void SetCookie(const char* cookie) override;

    // An empty proxy or no-proxy text leaves the environment's settings (http_proxy, no_proxy) in force.
    void SetProxy(const char* proxy);
    void SetNoProxy(const char* noProxy);
    // Form body of the next requests: they become POSTs. Empty: GET.
    void SetPostData(const char* postData);
    // PEM file of the authorities that server certificates are checked against; empty: the system's.
    void SetCaFile(const char* path);

    static hlx::string EscapeUrl(const char* text);

private:
    typedef std::unique_ptr<DownloadTransfer> TransferPtr;

    TransferPtr CreateTransfer(const char* url, uint64_t startOffset);
    // Opens the file a transfer writes: name below folder (localPath names it in messages), or the
    // caller's path. Made is left empty when the file is already complete.
    bool BeginFileDownload(const char* url, uint64_t expectedSize, FolderTree& folder, const char* name,
                           const char* localPath, TransferPtr* made);
    bool BeginPathDownload(const char* url, uint64_t expectedSize, const char* localPath, TransferPtr* made);
    bool RunFile(uint64_t expectedSize, TransferPtr& transfer);
    bool DownloadEntries(const DownloadEntryList& entries, FolderTree* below);
    bool FinishTransfer(DownloadTransfer* transfer, int curlCode);
    bool RunSingle(TransferPtr& transfer);
    void RecordFailure(int kind, int responseCode);
    void LimitDocument(DownloadTransfer* transfer);
    bool IsStuck(DownloadTransfer* transfer, uint64_t now);
    TransferPtr TakeActive(DownloadTransfer* transfer);
    bool StartTransfers(CURLM* multi, const DownloadEntryList& entries, size_t* next, FolderTree* below);
    bool PollTransfers(CURLM* multi);
    bool CollectFinished(CURLM* multi, bool success);
    void AbortActive(CURLM* multi);
    int ReportProgress();
    void Log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void Error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    static int OnProgress(void* data, int64_t dltotal, int64_t dlnow, int64_t ultotal, int64_t ulnow);
    static size_t OnWrite(char* data, size_t size, size_t count, void* transfer);
    static size_t OnHeader(char* data, size_t size, size_t count, void* transfer);

    DownloadCallback* m_callback;
    double m_finishedBytes;
    double m_totalExpected;
    bool m_resume;
    bool m_wasResumed;
    bool m_cancelled;
    uint32_t m_timeout;
    uint32_t m_connectTimeout;
    std::vector<TransferPtr> m_active;  // move-only owners: hlx::vector copies its elements
    TransferRateMeter m_rateMeter;
    bool m_toMemory;
    hlx::fixed_string m_username;
    hlx::fixed_string m_password;
    hlx::fixed_string m_proxy;
    hlx::fixed_string m_noProxy;
    hlx::string m_postData;
    hlx::fixed_string m_cookie;
    int m_lastResponseCode;
    int m_failureKind;
    // Set by the first failure of one download call, so that later aborts do not hide its kind.
    bool m_failureRecorded;
    bool m_stalled;
    hlx::fixed_string m_caFile;
    const SecondsClock* m_clock;
};

} // namespace HLX
