/*
 * Limits an easy handle's request and redirect schemes; true only when both settings succeed.
 */
#include "curlprotocols.h"

namespace hlx {

bool curl_set_protocols(CURL* easy)
{
    if (!easy)
        return false;
    return curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file") == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
}

} // namespace hlx
