/*
 * Counts libcurl's users under one mutex. Set-up runs only while the count is zero, and a failed
 * set-up leaves it there. Clean-up runs when the last release returns the count to zero.
 */
#include "curlglobal.h"

#include <curl/curl.h>

#include <mutex>

namespace hlx {

namespace {
std::mutex g_curlMutex;
int g_curlUsers = 0;
} // namespace

bool curl_global_acquire()
{
    std::lock_guard<std::mutex> lock(g_curlMutex);
    if (g_curlUsers == 0 && curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
        return false;
    ++g_curlUsers;
    return true;
}

void curl_global_release()
{
    std::lock_guard<std::mutex> lock(g_curlMutex);
    if (g_curlUsers == 0)
        return;
    if (--g_curlUsers == 0)
        curl_global_cleanup();
}

} // namespace hlx
