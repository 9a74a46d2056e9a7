/*
 * Downloads over libcurl into files below a folder or into a memory buffer. Single downloads run
 * with curl_easy_perform; a list runs through a multi handle with at most MAX_CONCURRENT_TRANSFERS
 * at once. CreateTransfer builds each easy handle and ties it to a DownloadTransfer, which the
 * write, header and progress callbacks get back as their user data. ReportProgress sums the bytes
 * of finished and running transfers, informs the callback, and stops every transfer on a cancel or
 * a stall. FinishTransfer turns libcurl's result and the HTTP status into success or a recorded
 * failure. Only the first failure of each run is kept.
 */
#include "curlhttpdownloader.h"

#include <curl/curl.h>

#include <cstdarg>
#include <cstring>
#include <strings.h>
#include <sys/types.h>
#include <type_traits>
#include <utility>

#include "callbacks.h"
#include "core/fileutil.h"
#include "core/foldertree.h"
#include "curlprotocols.h"
#include "progressinfo.h"
#include "core/sendline.h"
#include "platform/fs.h"
#include "resultcodes.h"
#include "safename.h"
#include "secreturl.h"

// OnProgress is declared with int64_t counts but is registered as libcurl's transfer-info
// callback, which passes curl_off_t, so the two types must be the same.
static_assert(std::is_same<curl_off_t, int64_t>::value, "progress callback signature");

namespace HLX {

namespace {

const int CURL_CODE_ABORTED = CURLE_ABORTED_BY_CALLBACK;

bool IsFileUrl(const char* url)
{
    return url && strncasecmp(url, "file://", 7) == 0;
}

} // namespace

// The done and window counters start at the resume offset, so bytes already on disk count as done
// and the stall window measures only new bytes.
DownloadTransfer::DownloadTransfer(CurlHttpDownloader* owner, uint64_t startOffset, const char* url)
    : m_easy(nullptr), m_owner(owner), m_bytesDone(static_cast<double>(startOffset)), m_bytesExpected(0.0),
      m_startOffset(startOffset), m_url(url), m_body(nullptr), m_byteLimit(0), m_received(0),
      m_lastChange(0), m_windowStart(0), m_windowBytes(static_cast<double>(startOffset))
{
}

DownloadTransfer::~DownloadTransfer()
{
    if (m_easy)
        curl_easy_cleanup(m_easy);
}

// The whole-transfer timeout starts at 0, which CreateTransfer leaves unset on the handle; the
// connect timeout starts at 10 seconds. Without a clock the system clock is used.
CurlHttpDownloader::CurlHttpDownloader(DownloadCallback* callback, const SecondsClock* clock)
    : m_callback(callback), m_finishedBytes(0.0), m_totalExpected(0.0), m_resume(false), m_wasResumed(false),
      m_cancelled(false), m_timeout(0), m_connectTimeout(10), m_rateMeter(clock), m_toMemory(false), m_lastResponseCode(0),
      m_failureKind(FAILURE_NONE), m_failureRecorded(false), m_stalled(false),
      m_clock(clock ? clock : &SystemSecondsClock())
{
}

CurlHttpDownloader::~CurlHttpDownloader() = default;

void CurlHttpDownloader::SetCallback(DownloadCallback* callback) { m_callback = callback; }
void CurlHttpDownloader::SetTotalBytes(uint64_t total) { m_totalExpected = static_cast<double>(total); }
void CurlHttpDownloader::SetResume(bool resume) { m_resume = resume; }
bool CurlHttpDownloader::WasResumed() { return m_wasResumed; }
void CurlHttpDownloader::SetTimeout(uint32_t seconds) { m_timeout = seconds; }
void CurlHttpDownloader::SetConnectTimeout(uint32_t seconds) { m_connectTimeout = seconds; }
void CurlHttpDownloader::SetUsername(const char* username) { m_username = username ? username : ""; }
void CurlHttpDownloader::SetPassword(const char* password) { m_password = password ? password : ""; }
int CurlHttpDownloader::GetFailureKind() { return m_failureKind; }
int CurlHttpDownloader::GetResponseCode() { return m_lastResponseCode; }
bool CurlHttpDownloader::IsNotFound() { return m_lastResponseCode == 404; }
void CurlHttpDownloader::SetProxy(const char* proxy) { m_proxy = proxy ? proxy : ""; }
void CurlHttpDownloader::SetNoProxy(const char* noProxy) { m_noProxy = noProxy ? noProxy : ""; }
void CurlHttpDownloader::SetPostData(const char* postData) { m_postData = postData ? postData : ""; }
void CurlHttpDownloader::SetCaFile(const char* path) { m_caFile = path ? path : ""; }

void CurlHttpDownloader::SetCookie(const char* cookie)
{
    // A refused cookie also clears any cookie set before, so an older one is not sent in its
    // place.
    if (!IsCleanCookie(cookie)) {
        Log("\tRefusing a cookie with control characters: no cookie is sent");
        m_cookie = "";
        return;
    }
    m_cookie = cookie ? cookie : "";
}

// Log and Error forward one printf-style line to the callback's log or error list.
void CurlHttpDownloader::Log(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    VSendLine(m_callback, &DownloadCallback::AddLog, fmt, args);
    va_end(args);
}

void CurlHttpDownloader::Error(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    VSendLine(m_callback, &DownloadCallback::AddError, fmt, args);
    va_end(args);
}

// Percent-encodes the listed characters with upper-case hex and turns backslashes into slashes.
// Every other byte, including '/' and bytes above 127, passes unchanged. For example, 'a b#1'
// becomes 'a%20b%231'. Null gives an empty string.
hlx::string CurlHttpDownloader::EscapeUrl(const char* text)
{
    static const char hex[] = "0123456789ABCDEF";
    hlx::string out("");
    if (!text)
        return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const unsigned char c = *p;
        if (c == '\\') {
            out.push_back('/');
        } else if (c == ' ' || c == '!' || c == '#' || c == '$' || c == '%' || c == '&' || c == '\'' || c == '(' ||
                   c == ')' || c == '*' || c == '+' || c == ',' || c == ':' || c == ';' || c == '=' || c == '?' ||
                   c == '@' || c == '[' || c == ']') {
            const char escaped[3] = {'%', hex[c >> 4], hex[c & 15]};
            out.append(escaped, 3);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Returns a transfer whose easy handle is fully configured but not started, or null after a log
// line. The caller either performs it or adds it to a multi handle.
CurlHttpDownloader::TransferPtr CurlHttpDownloader::CreateTransfer(const char* url, uint64_t startOffset)
{
    // A cut URL would fetch some other file: refuse it instead.
    const size_t length = url ? strlen(url) : 0;
    if (length == 0 || length > MAX_URL_LENGTH) {
        Log("\tURL is empty or longer than %u characters", static_cast<unsigned>(MAX_URL_LENGTH));
        return nullptr;
    }
    char requestUrl[MAX_URL_LENGTH + 1];
    memcpy(requestUrl, url, length + 1);
    for (char* p = requestUrl; *p; ++p)
        if (*p == '\\')
            *p = '/';

    Log("\t\tDownloading '%s' at offset %llu", requestUrl, static_cast<unsigned long long>(startOffset));

    CURL* easy = curl_easy_init();
    if (!easy) {
        Log("\tCould not start a transfer for '%s'", requestUrl);
        return nullptr;
    }
    // Only what a configuration may name: no other scheme's handler ever sees the URL, the token or
    // the cookie, and a redirect never leads to a local file.
    if (!hlx::curl_set_protocols(easy)) {
        Log("\tCould not limit the schemes of the transfer for '%s'", requestUrl);
        curl_easy_cleanup(easy);
        return nullptr;
    }
    // Server certificates and host names are always checked.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, m_caFile.c_str());
    // Keeps libcurl from installing signal handlers or raising signals during the transfer.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    if (m_timeout)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(m_timeout));
    if (m_connectTimeout)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_connectTimeout));
    // The size is set before COPYPOSTFIELDS so that libcurl copies exactly that many bytes into
    // its own storage; m_postData may change afterwards without affecting the handle.
    if (!m_postData.empty()) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_postData.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, m_postData.c_str());
    }
    // The login and the cookie would be readable by anyone on the way over plain http.
    const bool hasSecrets = !m_username.empty() || !m_password.empty() || !m_cookie.empty();
    const bool sendSecrets = hasSecrets && MayCarrySecrets(requestUrl);
    if (hasSecrets && !sendSecrets)
        Log("\tSending '%s' without the login and cookie: they travel only over https, or over http to this computer",
            requestUrl);
    if (sendSecrets && !m_username.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, m_username.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, m_password.c_str());
    }
    if (sendSecrets && !m_cookie.empty())
        curl_easy_setopt(easy, CURLOPT_COOKIE, m_cookie.c_str());
    // An empty text would switch the user's proxy settings off.
    if (!m_proxy.empty())
        curl_easy_setopt(easy, CURLOPT_PROXY, m_proxy.c_str());
    if (!m_noProxy.empty())
        curl_easy_setopt(easy, CURLOPT_NOPROXY, m_noProxy.c_str());

    // The transfer keeps the URL as the caller gave it, with backslashes intact; FinishTransfer
    // tests and logs that form.
    TransferPtr transfer(new DownloadTransfer(this, startOffset, url));
    transfer->m_easy = easy;
    // Both stall clocks start now, so a server that never sends a byte is caught after
    // STALL_SECONDS as well.
    transfer->m_lastChange = transfer->m_windowStart = m_clock->Now();
    // A nonzero offset marks the run as resumed and hands the kept bytes to the rate meter as base
    // bytes.
    if (startOffset) {
        m_wasResumed = true;
        m_rateMeter.AddBaseBytes(startOffset);
        curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(startOffset));
    }
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlHttpDownloader::OnProgress);
    // Every callback and CURLINFO_PRIVATE get the raw transfer pointer. The transfer's destructor
    // cleans up the easy handle, so the pointer lives exactly as long as the handle does.
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlHttpDownloader::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlHttpDownloader::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(easy, CURLOPT_URL, requestUrl);
    return transfer;
}

// Opens the local file and, from its present length, decides whether it is already complete.
// Otherwise it empties the file and builds a transfer from offset 0. Returning true with made left
// null means nothing needs fetching.
bool CurlHttpDownloader::BeginFileDownload(const char* url, uint64_t expectedSize, FolderTree& folder,
                                           const char* name, const char* localPath, TransferPtr* made)
{
    made->reset();
    // Opened below its folder without following any link, so a link planted in the download tree
    // never sends the bytes elsewhere; its bytes are kept for a resume.
    FileHandle handle(name && *name ? folder.OpenForWriting(name) : nullptr);
    if (!handle) {
        Error("\tFailed to open local file '%s'", localPath);
        return false;
    }
    Log("\tDownloading '%s' into '%s'", url ? url : "", localPath);
    FILE* file = handle.Get();

    // If the seek fails, the offset stays 0 and the file is treated as empty.
    uint64_t offset = 0;
    if (fseeko(file, 0, SEEK_END) == 0) {
        const off_t end = ftello(file);
        offset = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    m_toMemory = false;

    // Without resume what the file held is not kept; a file longer than expected cannot be the
    // right one.
    if (offset != 0 && (!m_resume || (expectedSize != DOWNLOAD_SIZE_UNKNOWN && expectedSize < offset))) {
        if (!TruncateFile(file, 0)) {
            Log("\tFailed to write local file '%s'", localPath);
            return false;
        }
        offset = 0;
    }
    // With resume on and an expected size of 1000, a file holding 1000 bytes is kept, while one
    // holding 400 is emptied below and fetched from 0. An expected size of 0 with an empty file
    // also counts as complete.
    if (expectedSize != DOWNLOAD_SIZE_UNKNOWN && expectedSize == offset) {
        // Already complete: counted as done, not fetched again. Reported as resumed, since its
        // contents were not checked by this transfer.
        m_rateMeter.AddBaseBytes(offset);
        // Added to the finished bytes so that the summed progress of a list includes the kept
        // file.
        m_finishedBytes += static_cast<double>(offset);
        if (m_resume)
            m_wasResumed = true;
        if (!handle.Close()) {
            Log("\tFailed to write local file '%s'", localPath);
            return false;
        }
        if (offset)
            Log("\tKeeping '%s': it already has its %llu bytes", localPath, static_cast<unsigned long long>(offset));
        return true;
    }
    // Anything else is fetched whole from its start.
    if (offset != 0) {
        if (!TruncateFile(file, 0)) {
            Log("\tFailed to write local file '%s'", localPath);
            return false;
        }
        offset = 0;
    }

    TransferPtr transfer = CreateTransfer(url, 0);
    if (!transfer)
        return false;
    // The open handle moves into the transfer; OnWrite writes through it and FinishTransfer closes
    // it.
    transfer->m_file = std::move(handle);
    transfer->m_localPath = localPath;
    *made = std::move(transfer);
    return true;
}

// Only the first failure of a run is kept, so a later abort or write error cannot hide the cause.
// A negative code leaves the last response code unchanged.
void CurlHttpDownloader::RecordFailure(int kind, int responseCode)
{
    if (m_failureRecorded)
        return;
    m_failureRecorded = true;
    m_failureKind = kind;
    if (responseCode >= 0)
        m_lastResponseCode = responseCode;
}

// After a completed perform, a status outside 200-299 is a failure. The transfer's bytes join the
// finished total whatever the outcome, so ReportProgress still counts them once the transfer has
// left the active list.
bool CurlHttpDownloader::FinishTransfer(DownloadTransfer* transfer, int curlCode)
{
    bool success = true;
    if (curlCode == CURLE_OK) {
        if (!IsFileUrl(transfer->m_url.c_str())) {
            long status = 0;
            curl_easy_getinfo(transfer->m_easy, CURLINFO_RESPONSE_CODE, &status);
            if (status < 200 || status > 299) {
                RecordFailure(FAILURE_OTHER, static_cast<int>(status));
                Log("\tDownload: %s answered with HTTP status %ld\n", transfer->m_url.c_str(), status);
                success = false;
            }
        }
    } else {
        // The status this transfer got (0: none), so that an older 404 is not taken for this failure.
        long status = 0;
        curl_easy_getinfo(transfer->m_easy, CURLINFO_RESPONSE_CODE, &status);
        if (curlCode == CURLE_COULDNT_RESOLVE_HOST)
            RecordFailure(FAILURE_HOST_NOT_RESOLVED, static_cast<int>(status));
        else if (curlCode == CURLE_COULDNT_CONNECT)
            RecordFailure(FAILURE_CONNECT, static_cast<int>(status));
        else if (IsFileUrl(transfer->m_url.c_str()))
            RecordFailure(FAILURE_OTHER, 404);
        else
            RecordFailure(FAILURE_OTHER, static_cast<int>(status));
        Log("\tDownload: perform failed with code %d\n", curlCode);
        success = false;
    }
    // Buffered bytes that never reach the disk make the file incomplete: that is a failure too.
    if (transfer->m_file) {
        const bool written = fflush(transfer->m_file.Get()) == 0 && !ferror(transfer->m_file.Get());
        const bool closed = transfer->m_file.Close();
        if (!written || !closed) {
            // If this transfer already failed above, a write error is only logged, because the
            // earlier cause was recorded first.
            if (success)
                RecordFailure(FAILURE_OTHER, -1);
            Log("\tFailed to write local file '%s'", transfer->m_localPath.c_str());
            success = false;
        }
    }
    if (success)
        Log("\tDownload: %s finished successfully\n", transfer->m_url.c_str());
    m_finishedBytes += transfer->m_bytesDone;
    return success;
}

// Returns 1 on a cancel from the callback or a stuck transfer, otherwise 0. A 1 makes libcurl
// abort the transfer that reported progress, and DownloadEntries treats it as a failure of the
// list.
int CurlHttpDownloader::ReportProgress()
{
    // Without a total from the caller, the total is what is known at this sample: the finished
    // files and libcurl's sizes of the running ones. Worked out afresh each time, since files
    // that start later add to it.
    double totalBytes = m_totalExpected;
    if (!(totalBytes > 0.0)) {
        totalBytes = m_finishedBytes;
        for (const TransferPtr& t : m_active)
            totalBytes += t->m_bytesExpected;
    }
    double doneBytes = m_finishedBytes;
    for (const TransferPtr& t : m_active)
        doneBytes += t->m_bytesDone;
    // Sums of zero or below become 0; libcurl reports a total of 0 while a size is still unknown.
    const uint64_t done = doneBytes > 0.0 ? static_cast<uint64_t>(doneBytes) : 0;
    const uint64_t total = totalBytes > 0.0 ? static_cast<uint64_t>(totalBytes) : 0;
    m_rateMeter.Update(done);

    // Sent also while the total is unknown, so that a cancel still gets through.
    if (m_callback) {
        ProgressInfo info;
        info.percent = ProgressPercent(done, total);
        info.rate = m_rateMeter.GetRate();
        // An estimate is made only while bytes remain and a rate is known. For example, 3,000,000
        // bytes left at 150,000 bytes a second gives 20 seconds before clamping.
        info.secondsLeft = total > done && info.rate > 0.0
                               ? ClampSecondsLeft(static_cast<double>(total - done) / info.rate)
                               : 0;
        info.bytesDone = done;
        info.bytesTotal = total;
        m_callback->SetProgress(info);
        if (info.cancel) {
            m_cancelled = true;
            return 1;
        }
    }
    // Every active transfer is checked, so one stuck file stops the whole list. Once m_stalled is
    // set, IsStuck no longer repeats its log line.
    const uint64_t now = m_clock->Now();
    for (const TransferPtr& t : m_active) {
        if (IsStuck(t.get(), now)) {
            m_stalled = true;
            return 1;
        }
    }
    return 0;
}

// A server that holds its answer, or drips it, must not hold the download for ever: before the
// first byte as after it.
bool CurlHttpDownloader::IsStuck(DownloadTransfer* transfer, uint64_t now)
{
    // A clock that moved backwards is not taken for a stall.
    if (now < transfer->m_lastChange)
        return false;
    if (now - transfer->m_lastChange >= static_cast<uint64_t>(STALL_SECONDS)) {
        if (!m_stalled)
            Log("\tNo data received for %d seconds: giving up", STALL_SECONDS);
        return true;
    }
    // Besides receiving something within STALL_SECONDS, a transfer must average
    // MIN_BYTES_PER_SECOND over each window at least that long. For a 40-second window, it must
    // have gained 40 times that rate. A window that passes starts the next one now.
    const uint64_t elapsed = now > transfer->m_windowStart ? now - transfer->m_windowStart : 0;
    if (elapsed < static_cast<uint64_t>(STALL_SECONDS))
        return false;
    const double gained = transfer->m_bytesDone - transfer->m_windowBytes;
    if (gained < static_cast<double>(MIN_BYTES_PER_SECOND) * static_cast<double>(elapsed)) {
        if (!m_stalled)
            Log("\tFewer than %d bytes a second for %d seconds: giving up", MIN_BYTES_PER_SECOND, STALL_SECONDS);
        return true;
    }
    transfer->m_windowStart = now;
    transfer->m_windowBytes = transfer->m_bytesDone;
    return false;
}

// dlnow counts from the resume point, so the offset is added back. Only a change in the resulting
// length moves m_lastChange.
int CurlHttpDownloader::OnProgress(void* data, int64_t dltotal, int64_t dlnow, int64_t, int64_t)
{
    DownloadTransfer* transfer = static_cast<DownloadTransfer*>(data);
    transfer->m_bytesExpected = static_cast<double>(dltotal);
    const double done = static_cast<double>(transfer->m_startOffset) + static_cast<double>(dlnow);
    if (done != transfer->m_bytesDone)
        transfer->m_lastChange = transfer->m_owner->m_clock->Now();
    transfer->m_bytesDone = done;
    // A nonzero return makes libcurl end this transfer with CURLE_ABORTED_BY_CALLBACK.
    return transfer->m_owner->ReportProgress();
}

// Returning fewer bytes than given makes libcurl fail the transfer with a write error. That
// happens when the limit would be passed, when there is no buffer or file, or when fwrite falls
// short.
size_t CurlHttpDownloader::OnWrite(char* data, size_t size, size_t count, void* userdata)
{
    DownloadTransfer* transfer = static_cast<DownloadTransfer*>(userdata);
    const size_t n = size * count;
    // The limit is checked before counting, so m_received never passes it. With a limit of 100 and
    // 90 received, a 20-byte chunk is refused whole, even though 10 of its bytes would fit.
    if (transfer->m_byteLimit && n > transfer->m_byteLimit - transfer->m_received) {
        transfer->m_owner->Log("\tRefusing '%s': larger than %llu bytes", transfer->m_url.c_str(),
                               static_cast<unsigned long long>(transfer->m_byteLimit));
        return 0;
    }
    transfer->m_received += n;
    if (transfer->m_owner->m_toMemory) {
        DownloadBuffer* body = transfer->m_body;
        if (!body)
            return 0;
        const size_t needed = body->size() + n;
        // Capacity at least doubles whenever it runs out, so the byte-by-byte pushes below do not
        // regrow the buffer on every chunk.
        if (needed > body->capacity())
            body->reserve(needed > 2 * body->capacity() ? needed : 2 * body->capacity());
        for (size_t i = 0; i < n; ++i)
            body->push_back(data[i]);
        return n;
    }
    if (!transfer->m_file)
        return 0;
    return fwrite(data, 1, n, transfer->m_file.Get());
}

// Each header line is stored as libcurl delivers it, line ending included. DownloadToMemory passes
// the stored lines on to its caller.
size_t CurlHttpDownloader::OnHeader(char* data, size_t size, size_t count, void* userdata)
{
    DownloadTransfer* transfer = static_cast<DownloadTransfer*>(userdata);
    const size_t n = size * count;
    hlx::fixed_string line;
    line.assign(data, n);
    transfer->m_headerLines.push_back(line);
    return n;
}

// Moves ownership out of m_active. Returns null when the transfer is not there, for instance when
// it was already taken.
CurlHttpDownloader::TransferPtr CurlHttpDownloader::TakeActive(DownloadTransfer* transfer)
{
    for (auto it = m_active.begin(); it != m_active.end(); ++it) {
        if (it->get() == transfer) {
            TransferPtr owned = std::move(*it);
            m_active.erase(it);
            return owned;
        }
    }
    return TransferPtr();
}

// A document of unknown size has no business being huge: it must not fill the memory or the disk.
void CurlHttpDownloader::LimitDocument(DownloadTransfer* transfer)
{
    transfer->m_byteLimit = MAX_DOCUMENT_BYTES;
    curl_easy_setopt(transfer->m_easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MAX_DOCUMENT_BYTES));
}

// Replaces the active list with this one transfer, so ReportProgress sees only it while it runs.
// The transfer goes back into the caller's pointer before it is finished.
bool CurlHttpDownloader::RunSingle(TransferPtr& transfer)
{
    m_active.clear();
    m_active.push_back(std::move(transfer));
    DownloadTransfer* running = m_active.back().get();
    const CURLcode code = curl_easy_perform(running->m_easy);
    transfer = TakeActive(running);
    m_active.clear();
    return FinishTransfer(transfer.get(), code);
}

bool CurlHttpDownloader::BeginPathDownload(const char* url, uint64_t expectedSize, const char* localPath,
                                           TransferPtr* made)
{
    // The folder is the caller's, as named; only the file's own place is guarded against a link.
    const char* path = localPath ? localPath : "";
    const char* name;
    FolderTree folder;
    // OpenParent opens the folder and points name at the path's last part. On failure, made stays
    // null.
    if (folder.OpenParent(path, &name) != 0) {
        made->reset();
        Error("\tFailed to open local file '%s'", path);
        return false;
    }
    return BeginFileDownload(url, expectedSize, folder, name, path, made);
}

// A null transfer means the file was already complete, which counts as success. When the caller
// does not know the size, the download is capped at MAX_DOCUMENT_BYTES.
bool CurlHttpDownloader::RunFile(uint64_t expectedSize, TransferPtr& transfer)
{
    if (!transfer)
        return true;
    if (expectedSize == DOWNLOAD_SIZE_UNKNOWN)
        LimitDocument(transfer.get());
    return RunSingle(transfer);
}

bool CurlHttpDownloader::DownloadFile(const char* url, uint64_t expectedSize, const char* localPath)
{
    // Each public download clears the failure record and the cancel and stall flags first, so this
    // run keeps its own first failure.
    m_failureRecorded = false;
    m_cancelled = false;
    m_stalled = false;
    TransferPtr transfer;
    if (!BeginPathDownload(url, expectedSize, localPath, &transfer))
        return false;
    return RunFile(expectedSize, transfer);
}

bool CurlHttpDownloader::DownloadFileBelow(const char* url, uint64_t expectedSize, const char* localFolder,
                                           const char* name)
{
    m_failureRecorded = false;
    m_cancelled = false;
    m_stalled = false;
    // The joined path appears only in messages; the file itself is opened by name inside the
    // folder.
    hlx::string localPath = localFolder ? localFolder : "";
    localPath.append("/", 1);
    localPath.append(name ? name : "");
    FolderTree folder;
    TransferPtr transfer;
    if (!localFolder || folder.Open(localFolder, false) != 0) {
        Error("\tFailed to open local file '%s'", localPath.c_str());
        return false;
    }
    if (!BeginFileDownload(url, expectedSize, folder, name, localPath.c_str(), &transfer))
        return false;
    return RunFile(expectedSize, transfer);
}

bool CurlHttpDownloader::DownloadToMemory(const char* url, DownloadBuffer& body, HeaderLines* headers)
{
    m_failureRecorded = false;
    m_cancelled = false;
    m_stalled = false;
    // Makes OnWrite append to the buffer instead of writing a file. BeginFileDownload sets the
    // flag back to false.
    m_toMemory = true;
    TransferPtr transfer = CreateTransfer(url, 0);
    if (!transfer)
        return false;
    transfer->m_body = &body;
    LimitDocument(transfer.get());
    const bool success = RunSingle(transfer);
    // The transfer drops its pointer to the caller's buffer before returning.
    transfer->m_body = nullptr;
    // Header lines are appended after whatever the caller's list already holds.
    if (headers)
        for (const hlx::fixed_string& line : transfer->m_headerLines)
            headers->push_back(line);
    return success;
}

// Fills the free transfer places from the list; false when a file cannot be started. With below,
// the entries' local paths are names below that folder.
bool CurlHttpDownloader::StartTransfers(CURLM* multi, const DownloadEntryList& entries, size_t* next,
                                        FolderTree* below)
{
    // A file that is already complete yields no transfer and takes no place, so the loop moves
    // straight on to the next entry.
    while (m_active.size() < static_cast<size_t>(MAX_CONCURRENT_TRANSFERS) && *next < entries.size()) {
        const DownloadListEntry& entry = entries[(*next)++];
        const char* url = entry.m_url.c_str();
        const char* local = entry.m_localPath.c_str() ? entry.m_localPath.c_str() : "";
        TransferPtr transfer;
        bool started;
        if (below) {
            hlx::string shown = below->Root();
            shown.append("/", 1);
            shown.append(local);
            started = BeginFileDownload(url, entry.m_expectedSize, *below, local, shown.c_str(), &transfer);
        } else {
            started = BeginPathDownload(url, entry.m_expectedSize, local, &transfer);
        }
        if (!started)
            return false;
        if (transfer) {
            curl_multi_add_handle(multi, transfer->m_easy);
            m_active.push_back(std::move(transfer));
        }
    }
    return true;
}

// Lets the running transfers move on, waiting at most a second for their sockets.
bool CurlHttpDownloader::PollTransfers(CURLM* multi)
{
    // perform is repeated while libcurl asks to be called again, both before and after the wait,
    // so data that arrives during the wait is handled in the same pass.
    int running = 0;
    CURLMcode mc;
    do
        mc = curl_multi_perform(multi, &running);
    while (mc == CURLM_CALL_MULTI_PERFORM);
    if (mc == CURLM_OK && running > 0)
        mc = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    if (mc == CURLM_OK) {
        do
            mc = curl_multi_perform(multi, &running);
        while (mc == CURLM_CALL_MULTI_PERFORM);
    }
    if (mc != CURLM_OK) {
        Log("\tTransfers failed: %s", curl_multi_strerror(mc));
        RecordFailure(FAILURE_OTHER, -1);
        return false;
    }
    return true;
}

// Ends the transfers libcurl reports done. After a failure the rest are dropped unexamined.
bool CurlHttpDownloader::CollectFinished(CURLM* multi, bool success)
{
    int queued = 0;
    // Each DONE message leads back to its transfer through CURLINFO_PRIVATE. Transfers dropped
    // after a failure are freed without FinishTransfer, so their bytes never join the finished
    // total.
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg != CURLMSG_DONE)
            continue;
        DownloadTransfer* done = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&done));
        const int code = msg->data.result;
        // Removing a handle may report progress once more: this one is over.
        curl_easy_setopt(msg->easy_handle, CURLOPT_NOPROGRESS, 1L);
        curl_multi_remove_handle(multi, msg->easy_handle);
        TransferPtr transfer = TakeActive(done);
        if (transfer && success)
            success = FinishTransfer(transfer.get(), code);
    }
    return success;
}

// Whatever still runs is aborted. Each leaves the active list before it goes.
void CurlHttpDownloader::AbortActive(CURLM* multi)
{
    // Swapping empties m_active before any handle is removed. Each aborted transfer is finished as
    // aborted, which records a failure unless one already was. After a normal end nothing is left
    // to abort.
    std::vector<TransferPtr> aborted;
    aborted.swap(m_active);
    for (TransferPtr& transfer : aborted) {
        curl_easy_setopt(transfer->m_easy, CURLOPT_NOPROGRESS, 1L);
        curl_multi_remove_handle(multi, transfer->m_easy);
        FinishTransfer(transfer.get(), CURL_CODE_ABORTED);
    }
}

bool CurlHttpDownloader::DownloadFiles(const DownloadEntryList& entries)
{
    return DownloadEntries(entries, nullptr);
}

// Starts, polls and collects in turn until the list is used up and nothing runs, or until a
// failure. Unlike the single downloads, this also resets m_wasResumed.
bool CurlHttpDownloader::DownloadEntries(const DownloadEntryList& entries, FolderTree* below)
{
    m_wasResumed = false;
    m_cancelled = false;
    m_stalled = false;
    m_failureRecorded = false;
    CURLM* multi = curl_multi_init();
    if (!multi) {
        Log("\tCould not start the transfers");
        return false;
    }
    Log("\tDownloading %d files. Max concurrent transfers = %d\n", static_cast<int>(entries.size()),
        MAX_CONCURRENT_TRANSFERS);

    bool success = true;
    size_t next = 0;
    while (success && (next < entries.size() || !m_active.empty())) {
        success = StartTransfers(multi, entries, &next, below);
        // When nothing could be started, for instance because the remaining files were complete,
        // the loop re-checks its condition without polling.
        if (!success || m_active.empty())
            continue;
        if (!PollTransfers(multi)) {
            success = false;
            break;
        }
        // A cancel or a stall ends the list as a failure, also when it ended a transfer itself.
        if (ReportProgress() != 0) {
            RecordFailure(FAILURE_OTHER, -1);
            success = false;
        }
        // Finished transfers are collected even after a cancel or stall, so they leave the multi
        // handle before AbortActive runs.
        success = CollectFinished(multi, success);
    }
    AbortActive(multi);
    curl_multi_cleanup(multi);
    return success;
}

// Each entry's URL becomes base, a slash and the escaped name: base B with name 'dir/a b.bin'
// gives 'B/dir/a%20b.bin'. Its local path is the sub-folder followed by the name's file part.
bool CurlHttpDownloader::DownloadList(DownloadEntryList entries, const char* baseUrl, const char* localFolder)
{
    const char* base = baseUrl ? baseUrl : "";
    const char* folder = localFolder ? localFolder : "";
    DownloadEntryList rewritten;
    rewritten.reserve(entries.size());
    for (const DownloadListEntry& entry : entries) {
        const char* name = entry.m_url.c_str() ? entry.m_url.c_str() : "";
        const char* sub = entry.m_localPath.c_str() ? entry.m_localPath.c_str() : "";
        // Names come from the server: they must stay inside the download folder.
        if (!IsSafeRelativeName(name) || (*sub && !IsSafeRelativeName(sub))) {
            Log("\tRefusing unsafe file name '%s' in the download list", name);
            return false;
        }
        hlx::string fileName = GetFileName(name);
        DownloadListEntry& out = rewritten.emplace_back();
        out.m_url = base;
        out.m_url.append("/", 1);
        out.m_url.append(EscapeUrl(name));
        // Below the folder: its sub-folder, then the file name (a name without a folder is its own).
        if (*sub) {
            out.m_localPath = sub;
            out.m_localPath.append("/", 1);
        }
        out.m_localPath.append(fileName.empty() ? name : fileName.c_str());
        out.m_expectedSize = entry.m_expectedSize;
    }
    // The download folder is the patcher's own: a link in its place is refused too.
    FolderTree below;
    // A failed open still resets the run's flags as DownloadEntries would, so the getters do not
    // report the previous run.
    if (below.Open(folder, false) != 0) {
        m_wasResumed = false;
        m_cancelled = false;
        m_stalled = false;
        m_failureRecorded = false;
        Error("\tFailed to open local folder '%s'", folder);
        return false;
    }
    return DownloadEntries(rewritten, &below);
}

} // namespace HLX
