#include "platform/proxylookup.h"
#include "renewer/stubprogram.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using HLX::AppendBypassList;
using HLX::LookupProxyForUrl;
using HLX::ProxySources;

struct ProxyCase {
    const char* name;
    std::map<std::string, std::string> env;
    const char* url;
    const char* autoProxy;  // what auto-detection answers; null: a direct connection
    bool result;
    const char* proxy;
    const char* noProxy;
};

void PrintTo(const ProxyCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProxyTable : public testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyTable, FindsProxyAndBypassList)
{
    const ProxyCase& c = GetParam();
    int autoCalls = 0;
    ProxySources sources{
        [&c](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        },
        [&c, &autoCalls](const std::string&, std::string& proxy) {
            ++autoCalls;
            if (!c.autoProxy)
                return false;
            proxy = c.autoProxy;
            return true;
        },
    };
    // Both strings start with a mark: the proxy is assigned only when found, the bypass list appended.
    std::string proxy = "unchanged";
    std::string noProxy;
    EXPECT_EQ(LookupProxyForUrl(c.url, proxy, noProxy, sources), c.result);
    EXPECT_EQ(proxy, c.proxy);
    EXPECT_EQ(noProxy, c.noProxy);
}

const ProxyCase kCases[] = {
    {"nothing_configured", {}, "https://dl.example.test/zarn.exe", nullptr, false, "unchanged", ""},
    {"http_proxy_for_http", {{"http_proxy", "http://p1:3128"}, {"https_proxy", "http://p2:3129"}},
     "http://dl.example.test/zarn.exe", nullptr, true, "http://p1:3128", ""},
    {"https_proxy_for_https", {{"http_proxy", "http://p1:3128"}, {"https_proxy", "http://p2:3129"}},
     "HTTPS://dl.example.test/zarn.exe", nullptr, true, "http://p2:3129", ""},
    {"upper_case_https_proxy", {{"HTTPS_PROXY", "http://p2:3129"}}, "https://h/x", nullptr, true,
     "http://p2:3129", ""},
    // A web server may set HTTP_PROXY from a request header; like libcurl, only the lower-case name counts.
    {"upper_case_http_proxy_ignored", {{"HTTP_PROXY", "http://evil:1"}}, "http://h/x", nullptr, false,
     "unchanged", ""},
    {"all_proxy_for_any_scheme", {{"all_proxy", "socks5h://p3:1080"}}, "ftp://h/x", nullptr, true,
     "socks5h://p3:1080", ""},
    {"scheme_proxy_before_all_proxy", {{"all_proxy", "http://p3:1"}, {"https_proxy", "http://p2:2"}},
     "https://h/x", nullptr, true, "http://p2:2", ""},
    {"empty_value_is_not_set", {{"https_proxy", ""}, {"ALL_PROXY", "http://p3:1"}}, "https://h/x", nullptr,
     true, "http://p3:1", ""},
    {"proxy_text_passed_unchanged", {{"http_proxy", "http://user:p%40ss@proxy.corp:8080/"}}, "http://h/x",
     nullptr, true, "http://user:p%40ss@proxy.corp:8080/", ""},
    {"bypass_list_rewritten", {{"http_proxy", "http://p:1"}, {"no_proxy", "*.a;<local>;b"}}, "http://h/x",
     nullptr, true, "http://p:1", "a,b"},
    {"bypass_list_commas_and_spaces",
     {{"http_proxy", "http://p:1"}, {"NO_PROXY", ".corp.test, localhost  10.0.0.0/8;;*example.test"}},
     "http://h/x", nullptr, true, "http://p:1", "corp.test,localhost,10.0.0.0/8,example.test"},
    {"bypass_only_local", {{"http_proxy", "http://p:1"}, {"no_proxy", "<local>"}}, "http://h/x", nullptr, true,
     "http://p:1", ""},
    // "*" alone means every host: cutting it would send everything through the proxy.
    {"bypass_everything_kept", {{"http_proxy", "http://p:1"}, {"no_proxy", "*"}}, "http://h/x", nullptr, true,
     "http://p:1", "*"},
    {"auto_detected_proxy", {{"no_proxy", "*.a"}}, "http://h/x", "http://wpad-proxy:8080", true,
     "http://wpad-proxy:8080", ""},
    {"auto_detection_says_direct", {}, "http://h/x", nullptr, false, "unchanged", ""},
    {"no_scheme_uses_all_proxy", {{"http_proxy", "http://p1:1"}, {"all_proxy", "http://p3:3"}}, "h/x", nullptr,
     true, "http://p3:3", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProxyTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ProxyCase>& info) { return info.param.name; });

TEST(ProxyLookup, ManualProxyIsNotAutoDetected)
{
    int autoCalls = 0;
    ProxySources sources{
        [](const char* name) -> const char* { return std::string(name) == "http_proxy" ? "http://p:1" : nullptr; },
        [&autoCalls](const std::string&, std::string&) {
            ++autoCalls;
            return false;
        },
    };
    std::string proxy;
    std::string noProxy;
    EXPECT_TRUE(LookupProxyForUrl("http://h/x", proxy, noProxy, sources));
    EXPECT_EQ(autoCalls, 0);
}

TEST(ProxyLookup, BypassEntriesAppendToExistingText)
{
    std::string noProxy = "first";
    AppendBypassList("*.a <local> .b *", noProxy);
    EXPECT_EQ(noProxy, "first,a,b,*");
}

// libproxy, the system's auto-detection, sees the same environment.
TEST(ProxyLookup, SystemLookupReadsEnvironment)
{
    renewertest::NoProxyEnvironment clean;
    std::string proxy;
    std::string noProxy;
    EXPECT_FALSE(LookupProxyForUrl("http://dl.example.test/zarn.exe", proxy, noProxy));
    EXPECT_EQ(proxy, "");
    EXPECT_EQ(noProxy, "");

    renewertest::ScopedEnv http("http_proxy", "http://127.0.0.1:3128");
    renewertest::ScopedEnv bypass("no_proxy", "*.corp.test");
    EXPECT_TRUE(LookupProxyForUrl("http://dl.example.test/zarn.exe", proxy, noProxy));
    EXPECT_EQ(proxy, "http://127.0.0.1:3128");
    EXPECT_EQ(noProxy, "corp.test");
}

TEST(ProxyLookup, LibproxyAnswer)
{
    renewertest::NoProxyEnvironment clean;
    std::string proxy = "unchanged";
    EXPECT_FALSE(HLX::AutoDetectProxyForUrl("http://dl.example.test/zarn.exe", proxy));
    EXPECT_EQ(proxy, "unchanged");

    renewertest::ScopedEnv http("http_proxy", "http://127.0.0.1:3128/");
    EXPECT_TRUE(HLX::AutoDetectProxyForUrl("http://dl.example.test/zarn.exe", proxy));
    EXPECT_EQ(proxy, "http://127.0.0.1:3128/");
}

} // namespace
