// The schemes every transfer of the engine and of renewer is limited to, checked on a transfer that
// follows redirects (neither caller does): what a server's redirect may lead to must be refused by the
// setting itself, not only because nobody follows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <curl/curl.h>

#include "curlglobal.h"
#include "curlprotocols.h"
#include "support/loopbackserver.h"
#include "support/rawlistener.h"
#include "support/tempdir.h"

namespace {

using zarntest::LoopbackServer;
using zarntest::RawListener;
using zarntest::Route;

const char kLocalBytes[] = "local bytes that no redirect may read";

size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

class CurlProtocols : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(v);
        ASSERT_TRUE(hlx::curl_global_acquire());
        ASSERT_TRUE(server.ok());
        ASSERT_TRUE(other.ok());
        ASSERT_TRUE(elsewhere.ok());
        zarntest::WriteFile(dir / "local.bin", kLocalBytes);
    }
    void TearDown() override { hlx::curl_global_release(); }

    // One transfer with the shared setting and following switched on; the body it got goes to body.
    CURLcode Fetch(const std::string& url, std::string& body)
    {
        CURL* easy = curl_easy_init();
        if (!easy)
            return CURLE_FAILED_INIT;
        EXPECT_TRUE(hlx::curl_set_protocols(easy));
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, 20L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        const CURLcode result = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
        return result;
    }

    void Redirect(const std::string& path, int status, const std::string& location)
    {
        Route route;
        route.status = status;
        route.headers = {{"Location", location}};
        server.SetRoute(path, route);
    }

    zarntest::TempDir dir;
    LoopbackServer server;
    LoopbackServer other;
    RawListener elsewhere;
};

TEST_F(CurlProtocols, RedirectsLeadOnlyToHttpAndHttps)
{
    other.SetBody("/next.bin", "next hop");
    struct Case {
        const char* what;
        int status;
        std::string location;
        bool followed;
    } cases[] = {
        {"301 to a local file", 301, "file://" + (dir / "local.bin"), false},
        {"302 to a local file", 302, "file://" + (dir / "local.bin"), false},
        {"302 to a local file, scheme in capitals", 302, "FILE://" + (dir / "local.bin"), false},
        {"302 to ftp", 302, elsewhere.Url("ftp", "/local.bin"), false},
        {"302 to dict", 302, elsewhere.Url("dict", "/d:local"), false},
        {"302 to http", 302, other.Url("/next.bin"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Redirect("/moved", c.status, c.location);
        std::string body;
        const CURLcode result = Fetch(server.Url("/moved"), body);
        if (c.followed) {
            EXPECT_EQ(result, CURLE_OK);
            EXPECT_EQ(body, "next hop");
        } else {
            EXPECT_EQ(result, CURLE_UNSUPPORTED_PROTOCOL) << curl_easy_strerror(result);
            EXPECT_EQ(body.find(kLocalBytes), std::string::npos);
        }
        EXPECT_EQ(elsewhere.Connections(), 0);
    }
    EXPECT_EQ(other.CountRequests("/next.bin"), 1u);
}

// What a URL itself may name: http, https and file, nothing else.
TEST_F(CurlProtocols, AGivenUrlMayBeHttpHttpsOrFile)
{
    std::string body;
    EXPECT_EQ(Fetch("file://" + (dir / "local.bin"), body), CURLE_OK);
    EXPECT_EQ(body, kLocalBytes);
    server.SetBody("/plain.bin", "plain");
    body.clear();
    EXPECT_EQ(Fetch(server.Url("/plain.bin"), body), CURLE_OK);
    EXPECT_EQ(body, "plain");
    for (const std::string& url : {elsewhere.Url("ftp", "/x"), elsewhere.Url("gopher", "/1x"), elsewhere.Url("dict")}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(Fetch(url, body), CURLE_UNSUPPORTED_PROTOCOL);
    }
    EXPECT_EQ(elsewhere.Connections(), 0);
}

TEST(CurlProtocolsSetting, NoTransferIsRefused)
{
    EXPECT_FALSE(hlx::curl_set_protocols(nullptr));
}

} // namespace
