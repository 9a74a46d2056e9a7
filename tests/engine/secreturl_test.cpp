// Where the login and the patch cookie may travel: https anywhere, plain http only on this computer,
// and local files, which take them nowhere.
#include <gtest/gtest.h>

#include "secreturl.h"

namespace {

struct UrlCase {
    const char* name;
    const char* url;
    bool allowed;
};

void PrintTo(const UrlCase& c, std::ostream* os)
{
    *os << c.name;
}

class MayCarrySecrets : public ::testing::TestWithParam<UrlCase> {};

TEST_P(MayCarrySecrets, HttpsLoopbackHttpOrLocalFileOnly)
{
    EXPECT_EQ(HLX::MayCarrySecrets(GetParam().url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(Table, MayCarrySecrets,
    ::testing::Values(
        UrlCase{"Https", "https://patch.example/live/manifest.txt", true},
        UrlCase{"HttpsUpperCaseScheme", "HTTPS://patch.example/x", true},
        UrlCase{"HttpsToLoopback", "https://127.0.0.1:8443/x", true},
        UrlCase{"HttpLoopback", "http://127.0.0.1:8080/live", true},
        UrlCase{"HttpLoopbackRange", "http://127.45.6.7/x", true},
        UrlCase{"HttpLocalhost", "http://localhost:8080/x", true},
        UrlCase{"HttpLocalhostUpperCase", "http://LOCALHOST/x", true},
        UrlCase{"HttpIpv6Loopback", "http://[::1]:8080/x", true},
        UrlCase{"HttpOtherHost", "http://patch.example/live", false},
        UrlCase{"HttpOtherAddress", "http://10.0.0.1/x", false},
        UrlCase{"HttpAddressEndingIn127", "http://128.0.0.127/x", false},
        UrlCase{"HttpIpv6Other", "http://[2001:db8::1]/x", false},
        UrlCase{"HttpIpv6Unspecified", "http://[::]/x", false},
        UrlCase{"HttpLocalhostAsPrefix", "http://localhost.example/x", false},
        UrlCase{"HttpLoopbackAsSubdomain", "http://127.0.0.1.example/x", false},
        UrlCase{"HttpLoopbackAsUserInfo", "http://127.0.0.1@patch.example/x", false},
        UrlCase{"HttpLoopbackAsUserAndPassword", "http://localhost:80@patch.example/x", false},
        UrlCase{"HttpLoopbackInThePath", "http://patch.example/http://127.0.0.1/", false},
        UrlCase{"LocalFile", "file:///tmp/manifest.txt", true},
        UrlCase{"LocalFileOnLocalhost", "file://localhost/tmp/manifest.txt", true},
        UrlCase{"FileOnAnotherHost", "file://patch.example/share/manifest.txt", false},
        UrlCase{"Ftp", "ftp://127.0.0.1/x", false},
        UrlCase{"NoScheme", "127.0.0.1/x", false},
        UrlCase{"Empty", "", false},
        UrlCase{"Null", nullptr, false}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

TEST(IsLoopbackHost, NamesAndAddresses)
{
    for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "127.255.255.254", "[::1]", "[0:0:0:0:0:0:0:1]"})
        EXPECT_TRUE(HLX::IsLoopbackHost(host)) << host;
    for (const char* host : {"", "::1", "[::1", "126.0.0.1", "0.0.0.0", "127.1", "0x7f.0.0.1", "[::ffff:10.0.0.1]",
                             "patch.example", "localhost."})
        EXPECT_FALSE(HLX::IsLoopbackHost(host)) << host;
    EXPECT_FALSE(HLX::IsLoopbackHost(nullptr));
}

} // namespace
