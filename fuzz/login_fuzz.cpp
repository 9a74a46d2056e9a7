// The login reply (a first line, then the authInfo XML) and the patch-cookie header. The same
// bytes serve as the reply body and, line by line, as the reply's header lines.
#include <string.h>

#include <string>

#include "quickmendui/login/authclient.h"
#include "fuzzsupport.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\b';
}

void CheckLogin(const uint8_t* data, size_t size)
{
    // The reply comes from a file:// URL: the whole login runs, no network involved.
    FUZZ_CHECK(!zarnfuzz::WriteScratchFile("auth", data, size).empty());
    HLX::AuthClient client;
    client.SetAuthUrl(("file://" + zarnfuzz::ScratchDir()).c_str());
    int result = client.Login();
    if (result == HLX::AUTH_OK) {
        FUZZ_CHECK(client.GetTokenExpiration().isValid());
        FUZZ_CHECK(strlen(client.GetToken()) <= size);
    } else {
        FUZZ_CHECK(*client.GetToken() == '\0' && client.GetEntitlements().empty());
    }
}

// The header name with every letter's case swapped.
std::string SwapNameCase(const std::string& line)
{
    std::string swapped(line);
    size_t colon = swapped.find(':');
    for (size_t i = 0; i < swapped.size() && i < colon; i++) {
        char c = swapped[i];
        if (c >= 'a' && c <= 'z')
            swapped[i] = char(c - 32);
        else if (c >= 'A' && c <= 'Z')
            swapped[i] = char(c + 32);
    }
    return swapped;
}

void CheckCookieHeader(const uint8_t* data, size_t size)
{
    HLX::HeaderLines lines, swapped;
    size_t start = 0;
    while (start < size) {
        const void* newline = memchr(data + start, '\n', size - start);
        size_t end = newline ? size_t(static_cast<const uint8_t*>(newline) - data) + 1 : size;
        std::string line(reinterpret_cast<const char*>(data) + start, end - start);
        std::string other = SwapNameCase(line);
        // As the downloader stores them: every byte of the line, its break included.
        lines.push_back(hlx::fixed_string());
        lines.back().assign(line.data(), line.size());
        swapped.push_back(hlx::fixed_string());
        swapped.back().assign(other.data(), other.size());
        start = end;
    }

    hlx::fixed_string cookie, otherCookie;
    QDateTime expiration, otherExpiration;
    bool found = HLX::ParseCookieHeader(lines, cookie, expiration);
    // The header is matched by name without regard to case.
    FUZZ_CHECK(HLX::ParseCookieHeader(swapped, otherCookie, otherExpiration) == found);
    if (!found)
        return;
    FUZZ_CHECK(cookie == otherCookie && expiration == otherExpiration);
    const char* text = cookie.c_str();
    FUZZ_CHECK(text && strstr(text, "expires=") != nullptr && strchr(text, '"') == nullptr);
    FUZZ_CHECK(!IsBlank(text[strlen(text) - 1]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CheckLogin(data, size);
    CheckCookieHeader(data, size);
    return 0;
}
