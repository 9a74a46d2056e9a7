#pragma once
// The one interface through which every network transfer of the engine and the launcher goes.
#include <cstdint>

#include "core/hlxstring.h"
#include "core/vector.h"

namespace HLX {

class DownloadCallback;

// Expected size of a file whose size is not known.
const uint64_t DOWNLOAD_SIZE_UNKNOWN = ~uint64_t(0);

// One file of a multi-file download: its URL, where it goes and how large it should be.
struct DownloadListEntry {
    hlx::string m_url;
    hlx::string m_localPath;
    uint64_t m_expectedSize = DOWNLOAD_SIZE_UNKNOWN;
};

// A cookie goes into a request header as it is: a control character (CR or LF above all) would
// start header lines of its own. Null and empty are clean.
inline bool IsCleanCookie(const char* cookie)
{
    for (const char* p = cookie; p && *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F)
            return false;
    return true;
}

typedef hlx::vector<DownloadListEntry> DownloadEntryList;
typedef hlx::vector<char> DownloadBuffer;
typedef hlx::vector<hlx::fixed_string> HeaderLines;

class HTTPDownloaderInterface {
public:
    virtual ~HTTPDownloaderInterface() {}
    virtual void SetCallback(DownloadCallback* callback) = 0;
    // Bytes expected in all by the next multi-file download (0: summed from the transfers).
    virtual void SetTotalBytes(uint64_t total) = 0;
    // With resume on, a file that already has its expected size is not fetched again.
    virtual void SetResume(bool resume) = 0;
    // True when the last multi-file download kept a file it found complete: such files were not
    // fetched, so their contents must be checked by digest.
    virtual bool WasResumed() = 0;
    // Seconds for a whole transfer, 0 = no limit.
    virtual void SetTimeout(uint32_t seconds) = 0;
    // Seconds to connect, 0 = libcurl's default.
    virtual void SetConnectTimeout(uint32_t seconds) = 0;
    // The file's own place is never written through a link; its folder is the caller's.
    virtual bool DownloadFile(const char* url, uint64_t expectedSize, const char* localPath) = 0;
    // Into name (a stored path) below localFolder, a working folder of the patcher: neither it nor
    // anything below it is reached through a link, missing folders are made.
    virtual bool DownloadFileBelow(const char* url, uint64_t expectedSize, const char* localFolder,
                                   const char* name) = 0;
    // Entries hold names relative to baseUrl and optional sub-folders of localFolder, which (like
    // DownloadFileBelow's) is never left or reached through a link.
    virtual bool DownloadList(DownloadEntryList entries, const char* baseUrl, const char* localFolder) = 0;
    virtual bool DownloadFiles(const DownloadEntryList& entries) = 0;
    // Appends the body to body; header lines (line ends included) go to headers when given.
    virtual bool DownloadToMemory(const char* url, DownloadBuffer& body, HeaderLines* headers = nullptr) = 0;
    virtual void SetUsername(const char* username) = 0;
    virtual void SetPassword(const char* password) = 0;
    // DownloadFailureKind of the last failure (resultcodes.h).
    virtual int GetFailureKind() = 0;
    // HTTP status of the last failure (404 for a missing file:// path).
    virtual int GetResponseCode() = 0;
    virtual bool IsNotFound() = 0;
    // A cookie that is not clean (IsCleanCookie) is refused: no cookie is sent.
    virtual void SetCookie(const char* cookie) = 0;
};

} // namespace HLX
