#include "secreturl.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <string.h>
#include <strings.h>

namespace HLX {

bool IsLoopbackHost(const char* host)
{
    if (!host || !*host)
        return false;
    if (strcasecmp(host, "localhost") == 0)
        return true;
    unsigned char v4[4];
    if (inet_pton(AF_INET, host, v4) == 1)
        return v4[0] == 127;
    const size_t length = strlen(host);
    char bare[INET6_ADDRSTRLEN];
    if (length < 3 || host[0] != '[' || host[length - 1] != ']' || length - 2 >= sizeof bare)
        return false;
    memcpy(bare, host + 1, length - 2);
    bare[length - 2] = '\0';
    struct in6_addr v6;
    return inet_pton(AF_INET6, bare, &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool MayCarrySecrets(const char* url)
{
    if (!url || !*url)
        return false;
    CURLU* parsed = curl_url();
    if (!parsed)
        return false;
    char* scheme = nullptr;
    char* host = nullptr;
    bool allowed = false;
    if (curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
        const CURLUcode hostCode = curl_url_get(parsed, CURLUPART_HOST, &host, 0);
        if (strcmp(scheme, "https") == 0)
            allowed = hostCode == CURLUE_OK;
        else if (strcmp(scheme, "http") == 0)
            allowed = hostCode == CURLUE_OK && IsLoopbackHost(host);
        else if (strcmp(scheme, "file") == 0)
            allowed = hostCode == CURLUE_NO_HOST || (hostCode == CURLUE_OK && (!*host || IsLoopbackHost(host)));
    }
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(parsed);
    return allowed;
}

} // namespace HLX
