// Login against a loopback authentication server: the request, the reply cases, the cookie header
// and the keep-alive schedule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QDateTime>

#include "quickmendui/login/authclient.h"
#include "quickmendui/login/authtokendownloader.h"
#include "support/deepxml.h"
#include "support/loopbackserver.h"
#include "support/tempdir.h"

using namespace HLX;
using zarntest::LoopbackServer;
using zarntest::Route;

namespace {

const char kGoodXml[] =
    "<authInfo><account><entitlements>"
    "<e id=\"game\" n=\"3\" ch=\"live\"/><x id=\"beta\" n=\"-1\" ch=\"test\"/>"
    "</entitlements></account>"
    "<ticket expirationDate=\"2030-05-01T12:00:00Z\"/></authInfo>";

std::string GoodReply()
{
    return std::string("OK 1\n") + kGoodXml;
}

Route Answer(int status, const std::string& body,
             std::vector<std::pair<std::string, std::string>> headers = {})
{
    Route route;
    route.status = status;
    route.body = body;
    route.headers = std::move(headers);
    return route;
}

class AuthClientTest : public ::testing::Test {
protected:
    int Login(const std::string& authUrl)
    {
        client.SetUsername("player");
        client.SetPassword("secret");
        client.SetAuthUrl(authUrl.c_str());
        return client.Login();
    }

    LoopbackServer server;
    AuthClient client;
};

} // namespace

TEST_F(AuthClientTest, GoodReplyGivesTokenCookieAndEntitlements)
{
    ASSERT_TRUE(server.ok());
    server.SetRoute("/auth", Answer(200, GoodReply(),
                                    {{"X-corvath-patch-cookie", "\"abc; expires=1700000000\" "}}));
    EXPECT_EQ(Login(server.Url()), AUTH_OK);
    EXPECT_EQ(std::string(client.GetToken()), GoodReply()); // the whole body, first line included
    EXPECT_EQ(client.GetTokenExpiration(), QDateTime(QDate(2030, 5, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(std::string(client.GetCookie()), "abc; expires=1700000000");
    EXPECT_EQ(client.GetCookieExpiration(), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(client.FindEntitlement("game"), 3);
    EXPECT_EQ(client.FindEntitlement("beta"), -1);
    EXPECT_EQ(client.FindEntitlement("absent"), 0);
}

TEST_F(AuthClientTest, RequestIsAFormPostWithEncodedCredentials)
{
    server.SetRoute("/base/auth", Answer(200, GoodReply()));
    client.SetUsername("a b@c.d-_~\xE9");
    client.SetPassword("p&w=1");
    client.SetAuthUrl(server.Url("/base/").c_str());
    EXPECT_EQ(client.Login(), AUTH_OK);
    std::vector<zarntest::RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/base/auth");
    EXPECT_EQ(requests[0].body, "username=a%20b%40c%2Ed%2D%5F%7E%E9&password=p%26w%3D1&channel=1&sendPatchURL");
    // The account also travels as the transfer's own user name and password.
    EXPECT_EQ(requests[0].Header("Authorization").rfind("Basic ", 0), 0u);
    // A reply without the cookie header still logs in, with no cookie.
    EXPECT_STREQ(client.GetCookie(), "");
    EXPECT_FALSE(client.GetCookieExpiration().isValid());
}

TEST_F(AuthClientTest, TrailingSlashOfTheAuthUrl)
{
    server.SetRoute("/a/auth", Answer(200, GoodReply()));
    server.SetRoute("/a//auth", Answer(200, GoodReply()));
    EXPECT_EQ(Login(server.Url("/a")), AUTH_OK);
    EXPECT_EQ(Login(server.Url("/a/")), AUTH_OK);
    EXPECT_EQ(Login(server.Url("/a//")), AUTH_OK);
    std::vector<zarntest::RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/a/auth");
    EXPECT_EQ(requests[1].target, "/a/auth");
    EXPECT_EQ(requests[2].target, "/a//auth");
}

TEST_F(AuthClientTest, ReplyCases)
{
    struct Case {
        const char* what;
        int status;
        std::string body;
        int result;
    };
    const Case cases[] = {
        {"server error", 500, GoodReply(), AUTH_TRANSFER_FAILED},
        {"not found", 404, GoodReply(), AUTH_TRANSFER_FAILED},
        {"forbidden", 403, "denied", AUTH_FORBIDDEN},
        {"no line feed", 200, kGoodXml, AUTH_BAD_REPLY},
        {"not xml", 200, "OK\n<authInfo>", AUTH_BAD_REPLY},
        {"other root", 200, "OK\n<loginInfo><ticket expirationDate=\"2030-05-01T12:00:00Z\"/></loginInfo>",
         AUTH_BAD_REPLY},
        {"entitlement without ch", 200,
         "OK\n<authInfo><account><entitlements><e id=\"g\" n=\"1\"/></entitlements></account>"
         "<ticket expirationDate=\"2030-05-01T12:00:00Z\"/></authInfo>",
         AUTH_BAD_REPLY},
        {"no ticket", 200, "OK\n<authInfo/>", AUTH_BAD_REPLY},
        {"no expiration", 200, "OK\n<authInfo><ticket/></authInfo>", AUTH_BAD_REPLY},
        {"expiration not ISO", 200, "OK\n<authInfo><ticket expirationDate=\"May 1st 2030\"/></authInfo>",
         AUTH_BAD_REPLY},
        {"no entitlements at all", 200, "\n<authInfo><ticket expirationDate=\"2031-01-01T00:00:00\"/></authInfo>",
         AUTH_OK},
        // The XML ends inside a UTF-8 character; what follows its end must never be read as more XML.
        {"text ends inside a character", 200,
         std::string("OK\n<?xml version=\"1.0\"?><authInfo><ticket expirationDate=\"2030-05-01T12:00:00Z\"/><x>\xd9") +
             '\0' + "</x></authInfo>",
         AUTH_BAD_REPLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetRoute("/auth", Answer(c.status, c.body, {{"X-corvath-patch-cookie", "k; expires=5"}}));
        EXPECT_EQ(Login(server.Url()), c.result);
        if (c.result != AUTH_OK) {
            EXPECT_STREQ(client.GetToken(), "");
            EXPECT_STREQ(client.GetCookie(), "");
            EXPECT_FALSE(client.GetTokenExpiration().isValid());
            EXPECT_FALSE(client.GetCookieExpiration().isValid());
            EXPECT_EQ(client.FindEntitlement("g"), 0);
        }
    }
}

// The parser recurses once per level: a reply nested that deep is a bad reply, not a crash.
TEST_F(AuthClientTest, ReplyNestedBeyondTheLimitIsABadReply)
{
    for (const zarntest::DeepXml& c : zarntest::DeepXmlTexts()) {
        SCOPED_TRACE(c.what);
        server.SetRoute("/auth", Answer(200, "OK 1\n" + c.text));
        EXPECT_EQ(Login(server.Url()), AUTH_BAD_REPLY);
        EXPECT_STREQ(client.GetToken(), "");
    }
}

TEST(AuthClient, NoServerIsATransferFailure)
{
    AuthClient client;
    client.SetUsername("player");
    client.SetAuthUrl("http://127.0.0.1:1");
    EXPECT_EQ(client.Login(), AUTH_TRANSFER_FAILED);
    EXPECT_STREQ(client.GetToken(), "");
}

TEST_F(AuthClientTest, LowerCaseCookieHeaderIsFound)
{
    server.SetRoute("/auth", Answer(200, GoodReply(), {{"x-corvath-patch-cookie", "lc=1; expires=60"}}));
    EXPECT_EQ(Login(server.Url()), AUTH_OK);
    EXPECT_STREQ(client.GetCookie(), "lc=1; expires=60");
    EXPECT_EQ(client.GetCookieExpiration(), QDateTime::fromSecsSinceEpoch(60, Qt::UTC));
}

TEST(AuthCookieHeader, FirstLineWithAnExpiryWins)
{
    HeaderLines headers;
    for (const char* line : {"HTTP/1.1 200 OK\r\n", "X-corvath-patch-cookie: noexpiry\r\n",
                             "X-corvath-patch-cookies: other; expires=1\r\n",
                             // A bare CR or other control character would reach requests as header lines.
                             "X-corvath-patch-cookie: a=1\rInjected: x; expires=3\r\n",
                             "X-corvath-patch-cookie: a=1\x01; expires=4\r\n",
                             "X-CORVATH-PATCH-COOKIE: \"v=\"\"2\"; expires=86400\"\t\r\n",
                             "X-corvath-patch-cookie: late; expires=7\r\n"}) {
        headers.push_back(hlx::fixed_string(line));
    }
    hlx::fixed_string cookie;
    QDateTime expiration;
    ASSERT_TRUE(ParseCookieHeader(headers, cookie, expiration));
    EXPECT_STREQ(cookie.c_str(), "v=2; expires=86400");
    EXPECT_EQ(expiration, QDateTime::fromSecsSinceEpoch(86400, Qt::UTC));

    HeaderLines none;
    none.push_back(hlx::fixed_string("X-corvath-patch-cookie: plain\r\n"));
    hlx::fixed_string untouched("kept");
    EXPECT_FALSE(ParseCookieHeader(none, untouched, expiration));
    EXPECT_STREQ(untouched.c_str(), "kept");
}

TEST(AuthEncoding, UrlEncodeAndTrimRight)
{
    EXPECT_STREQ(UrlEncode("AZaz09").c_str(), "AZaz09");
    EXPECT_STREQ(UrlEncode(" @-._~").c_str(), "%20%40%2D%2E%5F%7E");
    EXPECT_STREQ(UrlEncode("\xE9\x01\xFF").c_str(), "%E9%01%FF");
    EXPECT_EQ(UrlEncode("").size(), 0u);

    hlx::string text("value \t\r\n\b");
    TrimRight(text);
    EXPECT_STREQ(text.c_str(), "value");
    hlx::string blanks(" \b");
    TrimRight(blanks);
    EXPECT_EQ(blanks.size(), 0u);
}

TEST(KeepAlive, Schedule)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1000000, Qt::UTC);
    const QDateTime invalid;
    struct Case {
        const char* what;
        QDateTime token, cookie;
        bool scheduled;
        int intervalMs;
    };
    const Case cases[] = {
        {"token earlier", now.addSecs(3600), now.addSecs(7200), true, (3600 - 900) * 1000},
        {"cookie earlier", now.addSecs(7200), now.addSecs(1800), true, (1800 - 900) * 1000},
        {"equal", now.addSecs(1000), now.addSecs(1000), true, 100 * 1000},
        {"expires in 10 minutes: at once", now.addSecs(600), now.addSecs(7200), true, 0},
        {"already expired: never negative", now.addSecs(-5000), now.addSecs(-6000), true, 0},
        {"no cookie expiry: the token's", now.addSecs(2000), invalid, true, 1100 * 1000},
        {"no token expiry: the cookie's", invalid, now.addSecs(2000), true, 1100 * 1000},
        {"far future: clamped", now.addSecs(100LL * 365 * 24 * 3600), invalid, true, 2147483647},
        {"nothing valid", invalid, invalid, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int interval = -1;
        EXPECT_EQ(ComputeKeepAliveInterval(c.token, c.cookie, now, &interval), c.scheduled);
        EXPECT_EQ(interval, c.intervalMs);
    }
}

namespace {

struct Recipient : AuthTokenRecipient {
    void OnAuthToken(const char* t, QDateTime te, const char* c, QDateTime ce, int r) override
    {
        ++tokens;
        token = t ? t : "<null>";
        cookie = c ? c : "<null>";
        tokenExpiration = te;
        cookieExpiration = ce;
        result = r;
    }
    void OnAuthTokenKeptAlive(const char* t, QDateTime te, const char* c, QDateTime ce) override
    {
        ++keptAlive;
        token = t ? t : "<null>";
        cookie = c ? c : "<null>";
        tokenExpiration = te;
        cookieExpiration = ce;
    }
    int tokens = 0, keptAlive = 0, result = 0;
    std::string token, cookie;
    QDateTime tokenExpiration, cookieExpiration;
};

} // namespace

TEST_F(AuthClientTest, DownloaderReportsLoginAndKeepAlive)
{
    server.SetRoute("/auth", Answer(200, GoodReply(), {{"X-corvath-patch-cookie", "k=1; expires=99"}}));
    Recipient recipient;
    AuthTokenDownloader login;
    login.GetClient().SetUsername("player");
    login.GetClient().SetAuthUrl(server.Url().c_str());
    login.SetRecipient(&recipient);
    login.RunHere();
    EXPECT_EQ(recipient.tokens, 1);
    EXPECT_EQ(recipient.result, AUTH_OK);
    EXPECT_EQ(recipient.token, GoodReply());
    EXPECT_EQ(recipient.cookie, "k=1; expires=99");

    AuthTokenDownloader keepAlive;
    keepAlive.GetClient().SetAuthUrl(server.Url().c_str());
    keepAlive.SetRecipient(&recipient);
    keepAlive.SetMode(AuthTokenDownloader::MODE_KEEP_ALIVE);
    keepAlive.start();
    ASSERT_TRUE(keepAlive.wait(QDeadlineTimer(30000)));
    EXPECT_EQ(recipient.keptAlive, 1);
    EXPECT_EQ(recipient.token, GoodReply());
    EXPECT_EQ(recipient.cookieExpiration, QDateTime::fromSecsSinceEpoch(99, Qt::UTC));

    server.SetRoute("/auth", Answer(403, "no"));
    keepAlive.RunHere();
    EXPECT_EQ(recipient.keptAlive, 2);
    EXPECT_EQ(recipient.token, "<null>");
    EXPECT_EQ(recipient.cookie, "<null>");
    EXPECT_FALSE(recipient.tokenExpiration.isValid());

    login.RunHere();
    EXPECT_EQ(recipient.result, AUTH_FORBIDDEN);
    EXPECT_EQ(recipient.token, "");
    EXPECT_GT(keepAlive.GetId(), login.GetId());
}

// A login over plain http to another computer would show the password to everyone on the way: it is
// not sent at all, by a login or a keep-alive. A loopback proxy stands for the network, so nothing
// leaves this computer either way.
TEST(AuthClient, PlainHttpToAnotherHostIsNeverAsked)
{
    LoopbackServer proxy;
    ASSERT_TRUE(proxy.ok());
    proxy.SetBody("http://auth.example/auth", GoodReply());
    for (int mode : {AuthTokenDownloader::MODE_LOGIN, AuthTokenDownloader::MODE_KEEP_ALIVE}) {
        SCOPED_TRACE(mode);
        Recipient recipient;
        AuthTokenDownloader task;
        task.GetClient().SetUsername("player");
        task.GetClient().SetPassword("secret");
        task.GetClient().SetProxy(proxy.Url().c_str());
        task.GetClient().SetAuthUrl("http://auth.example/");
        task.SetRecipient(&recipient);
        task.SetMode(mode);
        task.RunHere();
        EXPECT_EQ(recipient.token, mode == AuthTokenDownloader::MODE_LOGIN ? "" : "<null>");
        if (mode == AuthTokenDownloader::MODE_LOGIN) {
            EXPECT_EQ(recipient.result, AUTH_TRANSFER_FAILED);
        }
    }
    EXPECT_TRUE(proxy.Requests().empty());

    // A reply read from a local file takes the password nowhere: that login runs.
    zarntest::TempDir dir;
    zarntest::WriteFile(dir / "auth", GoodReply());
    AuthClient client;
    client.SetPassword("secret");
    client.SetAuthUrl(("file://" + dir.path()).c_str());
    EXPECT_EQ(client.Login(), AUTH_OK);
}
