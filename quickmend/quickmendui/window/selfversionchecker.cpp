#include "quickmendui/window/selfversionchecker.h"

#include "curlhttpdownloader.h"
#include "quickmendui/window/zarnpatchui.h"

namespace HLX {

namespace {

const uint32_t SELF_VERSION_TIMEOUT_SECONDS = 10;

} // namespace

SelfVersionChecker::SelfVersionChecker() : m_recipient(nullptr) {}

SelfVersionChecker::~SelfVersionChecker() = default;

void SelfVersionChecker::run()
{
    CurlHttpDownloader downloader(nullptr);
    downloader.SetTimeout(SELF_VERSION_TIMEOUT_SECONDS);
    downloader.SetConnectTimeout(SELF_VERSION_TIMEOUT_SECONDS);
    m_reply.clear();
    int result = RESULT_FETCHED;
    if (!downloader.DownloadToMemory(m_url.c_str() ? m_url.c_str() : "", m_reply))
        result = downloader.GetResponseCode() == 403 ? RESULT_FORBIDDEN : RESULT_FAILED;
    // The reply as a C string.
    m_reply.push_back('\0');
    if (m_recipient)
        m_recipient->ReportSelfVersion(&m_reply[0], result);
}

} // namespace HLX
