// The pure rules of the web views: which requests belong to the depot's origin, the Authorization
// text, the notes page address and which links reach the desktop.
#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include "quickmendui/web/externallinkpage.h"
#include "quickmendui/web/networkaccessmanagers.h"
#include "quickmendui/web/webviews.h"
#include "support/casename.h"
#include "support/uitestapp.h"
#include "web/urlrecorder.h"

namespace {

struct OriginCase {
    const char* a;
    const char* b;
    bool same;
};

class SameOrigin : public ::testing::TestWithParam<OriginCase> {};

TEST_P(SameOrigin, ComparesSchemeHostAndPort)
{
    const OriginCase& c = GetParam();
    EXPECT_EQ(HLX::IsSameOrigin(QUrl(QString::fromLatin1(c.a)), QUrl(QString::fromLatin1(c.b))), c.same)
        << c.a << " vs " << c.b;
}

INSTANTIATE_TEST_SUITE_P(Table, SameOrigin,
    ::testing::Values(
        OriginCase{"http://patch.example/notes/1.html", "http://patch.example/depot", true},
        OriginCase{"http://PATCH.example:80/x", "http://patch.example/depot", true},
        OriginCase{"https://patch.example:443/x", "https://patch.example/depot", true},
        OriginCase{"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/", true},
        OriginCase{"http://127.0.0.1:8081/x", "http://127.0.0.1:8080/", false},
        OriginCase{"https://patch.example/x", "http://patch.example/depot", false},
        OriginCase{"http://patch.example:443/x", "https://patch.example/depot", false},
        OriginCase{"https://patch.example:80/x", "http://patch.example/depot", false},
        OriginCase{"http://patch.example.evil/x", "http://patch.example/depot", false},
        OriginCase{"http://evil.example/http://patch.example/", "http://patch.example/", false},
        OriginCase{"http://patch.example/x", "", false},
        OriginCase{"file:///tmp/notes.html", "file:///tmp/", false},
        OriginCase{"ftp://patch.example/x", "ftp://patch.example/", false}),
    [](const ::testing::TestParamInfo<OriginCase>& info) {
        return zarntest::CaseName(info.param.a) + "_vs_" + zarntest::CaseName(info.param.b);
    });

struct CredentialCase {
    const char* name;
    const char* request;
    const char* remote;
    bool carries;
};

void PrintTo(const CredentialCase& c, std::ostream* os)
{
    *os << c.name;
}

class DepotCredentials : public ::testing::TestWithParam<CredentialCase> {};

TEST_P(DepotCredentials, OnlyTheDepotsOriginOverHttpsOrLoopback)
{
    const CredentialCase& c = GetParam();
    EXPECT_EQ(HLX::MayCarryDepotCredentials(QUrl(QString::fromLatin1(c.request)), QUrl(QString::fromLatin1(c.remote))),
              c.carries)
        << c.request << " for " << c.remote;
}

INSTANTIATE_TEST_SUITE_P(Table, DepotCredentials,
    ::testing::Values(
        CredentialCase{"HttpsDepot", "https://patch.example/live/notes/1.html", "https://patch.example/live", true},
        CredentialCase{"HttpsDepotOtherPath", "https://patch.example/pics/1.png", "https://patch.example/live", true},
        CredentialCase{"LoopbackHttpDepot", "http://127.0.0.1:8080/live/1.html", "http://127.0.0.1:8080/live", true},
        CredentialCase{"LocalhostHttpDepot", "http://localhost:8080/live/1.html", "http://localhost:8080/live", true},
        CredentialCase{"PlainHttpDepot", "http://patch.example/live/notes/1.html", "http://patch.example/live", false},
        CredentialCase{"HttpsDepotReachedOverHttp", "http://patch.example:443/live", "https://patch.example/live", false},
        CredentialCase{"HttpDepotReachedOverHttps", "https://127.0.0.1:8080/live", "http://127.0.0.1:8080/live", false},
        CredentialCase{"OtherPort", "http://127.0.0.1:8081/live", "http://127.0.0.1:8080/live", false},
        CredentialCase{"OtherHost", "https://cdn.example/live", "https://patch.example/live", false}),
    [](const ::testing::TestParamInfo<CredentialCase>& info) { return std::string(info.param.name); });

TEST(BasicAuthorization, IsBase64OfAccountColonToken)
{
    EXPECT_EQ(HLX::BasicAuthorization(QStringLiteral("player@example.org"), QStringLiteral("tok:en")),
              QByteArray("Basic ") + QByteArray("player@example.org:tok:en").toBase64());
    // After a depot switch the token is empty: the account and the colon remain.
    EXPECT_EQ(HLX::BasicAuthorization(QStringLiteral("a@b"), QString()), QByteArray("Basic YUBiOg=="));
}

struct NotesCase {
    const char* remote;
    const char* notes;
    const char* expected;
};

class NotesAddress : public ::testing::TestWithParam<NotesCase> {};

TEST_P(NotesAddress, RelativeGoesUnderRemoteUrlAbsoluteStays)
{
    const NotesCase& c = GetParam();
    EXPECT_EQ(HLX::NotesPageUrl(c.remote, c.notes), QUrl(QString::fromUtf8(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(Table, NotesAddress,
    ::testing::Values(
        NotesCase{"http://patch.example/live", "notes/1.0.html", "http://patch.example/live/notes/1.0.html"},
        NotesCase{"http://patch.example/live", "https://news.example/1.0", "https://news.example/1.0"},
        NotesCase{"http://patch.example/live", "n\xc3\xbc.html", "http://patch.example/live/n\xc3\xbc.html"},
        NotesCase{"http://patch.example/%1", "%2.html", "http://patch.example/%1/%2.html"}),
    [](const ::testing::TestParamInfo<NotesCase>& info) { return zarntest::CaseName(info.param.notes); });

struct LinkCase {
    const char* url;
    bool handedOver;
};

class DesktopLinks : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    }
    void TearDown() override
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    static constexpr const char* kSchemes[] = {"http", "https", "mailto", "file", "ftp", "javascript", "data", "zarn"};
    zarntest::UrlRecorder recorder;
};

TEST_P(DesktopLinks, OnlyWebAndMailLinksReachTheDesktop)
{
    const LinkCase& c = GetParam();
    const QUrl url(QString::fromLatin1(c.url));
    EXPECT_EQ(HLX::OpenLinkOnDesktop(url), c.handedOver);
    EXPECT_EQ(recorder.opened, c.handedOver ? QList<QUrl>{url} : QList<QUrl>{});
}

INSTANTIATE_TEST_SUITE_P(Table, DesktopLinks,
    ::testing::Values(LinkCase{"http://example.org/a", true}, LinkCase{"https://example.org/b", true},
                      LinkCase{"mailto:support@example.org", true}, LinkCase{"file:///etc/passwd", false},
                      LinkCase{"ftp://example.org/c", false}, LinkCase{"javascript:alert(1)", false},
                      LinkCase{"data:text/html,hi", false}, LinkCase{"zarn://run", false},
                      LinkCase{"relative/path.html", false}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return zarntest::CaseName(info.param.url); });

} // namespace
