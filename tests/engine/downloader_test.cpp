// The libcurl downloader against a loopback server: single requests, failure kinds, list downloads with
// their concurrency, completeness and cancel rules, the stall rule on a fake clock, TLS verification.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/clock.h"
#include "curlglobal.h"
#include "curlhttpdownloader.h"
#include "resultcodes.h"
#include "support/loopbackserver.h"
#include "support/rawlistener.h"
#include "support/recordingcallbacks.h"
#include "support/tempdir.h"
#include "support/testdata.h"

namespace {

using zarntest::Exists;
using HLX::CurlHttpDownloader;
using HLX::DownloadBuffer;
using HLX::DownloadEntryList;
using HLX::DownloadListEntry;
using zarntest::LoopbackServer;
using zarntest::Route;

// Every call to Now() moves time on by step seconds.
class SteppingClock : public HLX::SecondsClock {
public:
    explicit SteppingClock(uint64_t step) : m_step(step) {}
    uint64_t Now() const override { return m_now += m_step; }

private:
    mutable std::atomic<uint64_t> m_now{1000000};
    uint64_t m_step;
};

std::string Text(const DownloadBuffer& body) { return std::string(body.begin(), body.end()); }

void AddEntry(DownloadEntryList& list, const std::string& url, const std::string& path,
              uint64_t size = HLX::DOWNLOAD_SIZE_UNKNOWN)
{
    DownloadListEntry& e = list.emplace_back();
    e.m_url = url.c_str();
    e.m_localPath = path.c_str();
    e.m_expectedSize = size;
}

class Downloader : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user's proxy settings would send loopback requests elsewhere.
        for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            unsetenv(v);
        ASSERT_TRUE(hlx::curl_global_acquire());
        ASSERT_TRUE(server.ok());
    }
    void TearDown() override { hlx::curl_global_release(); }

    LoopbackServer server;
    zarntest::TempDir dir;
    zarntest::RecordingCallbacks callbacks;
};

// One request that succeeds or fails in a known way, fetched into memory and into a file.
TEST_F(Downloader, SingleRequestOutcomes)
{
    struct Case {
        const char* name;
        std::function<std::string()> url;  // sets the scene, returns the URL
        bool ok;
        int kind;
        int responseCode;
        int mapped;  // MapDownloadFailure with step code 104
        std::string body;
    };
    const std::string big(10000, 'x');
    zarntest::WriteFile(dir / "source.txt", "from disk");
    const Case cases[] = {
        {"200", [&] { server.SetBody("/ok.txt", "hello"); return server.Url("/ok.txt"); }, true, 100, 0, 0, "hello"},
        {"404", [&] { return server.Url("/missing.txt"); }, false, 103, 404, 113, ""},
        {"500",
         [&] {
             Route r;
             r.status = 500;
             r.body = "oops";
             server.SetRoute("/broken", r);
             return server.Url("/broken");
         },
         false, 103, 500, 104, ""},
        {"refused", [&] { return std::string("http://127.0.0.1:1/x"); }, false, 102, 0, 112, ""},
        {"unresolvable", [&] { return std::string("http://patch.zarn.invalid/x"); }, false, 101, 0, 111, ""},
        {"dropped",
         [&] {
             Route r;
             r.body = big;
             r.dropAfter = 100;
             server.SetRoute("/dropped", r);
             return server.Url("/dropped");
         },
         false, 103, 200, 104, ""},
        {"file", [&] { return "file://" + (dir / "source.txt"); }, true, 100, 0, 0, "from disk"},
        {"missing file", [&] { return "file://" + (dir / "nothing-here.txt"); }, false, 103, 404, 113, ""},
    };
    for (const Case& c : cases) {
        for (bool toMemory : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (toMemory ? " into memory" : " into a file"));
            const std::string url = c.url();
            CurlHttpDownloader d(&callbacks);
            bool ok;
            std::string got;
            if (toMemory) {
                DownloadBuffer body;
                ok = d.DownloadToMemory(url.c_str(), body);
                got = Text(body);
            } else {
                const std::string path = dir / (std::string("out/") + c.name);
                ok = d.DownloadFile(url.c_str(), HLX::DOWNLOAD_SIZE_UNKNOWN, path.c_str());
                got = zarntest::ReadFile(path);
            }
            EXPECT_EQ(ok, c.ok);
            EXPECT_EQ(d.GetFailureKind(), c.kind);
            EXPECT_EQ(d.GetResponseCode(), c.responseCode);
            EXPECT_EQ(d.IsNotFound(), c.responseCode == 404);
            EXPECT_EQ(HLX::MapDownloadFailure(d, HLX::RESULT_DOWNLOAD_FAILED), c.mapped);
            if (c.ok) {
                EXPECT_EQ(got, c.body);
            }
        }
    }
}

// A configuration (or a server's redirect) that names another scheme gets no transfer: its handler
// would carry the login and the cookie to wherever the URL points.
TEST_F(Downloader, OnlyHttpHttpsAndFileAreFetched)
{
    zarntest::RawListener elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    Route redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", elsewhere.Url("dict", "/d:secret")}};
    server.SetRoute("/moved", redirect);
    const std::string urls[] = {elsewhere.Url("gopher", "/1versions.txt"), elsewhere.Url("dict", "/d:versions"),
                                elsewhere.Url("scp", "/versions.txt"), elsewhere.Url("telnet"),
                                server.Url("/moved")};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        CurlHttpDownloader d(&callbacks);
        d.SetTimeout(20); // a scheme that did connect would not wait for ever
        d.SetUsername("player");
        d.SetPassword("token");
        d.SetCookie("patch=abc123");
        DownloadBuffer body;
        EXPECT_FALSE(d.DownloadToMemory(url.c_str(), body));
        EXPECT_FALSE(d.DownloadFile(url.c_str(), HLX::DOWNLOAD_SIZE_UNKNOWN, (dir / "out.bin").c_str()));
        EXPECT_EQ(elsewhere.Connections(), 0);
    }
}

// A server that answers with a redirect gets no further request from us: a local file's bytes never
// reach the document or the target, another server never sees the login or the cookie, and the
// transfer fails with the redirect's status.
TEST_F(Downloader, RedirectsAreNotFollowed)
{
    const std::string localBytes = "local bytes that no redirect may read";
    zarntest::WriteFile(dir / "local.bin", localBytes);
    LoopbackServer other;
    ASSERT_TRUE(other.ok());
    other.SetBody("/next.bin", "next hop");
    const struct {
        const char* what;
        int status;
        std::string location;
    } cases[] = {
        {"301 to a local file", 301, "file://" + (dir / "local.bin")},
        {"302 to a local file", 302, "file://" + (dir / "local.bin")},
        {"302 to a local file, scheme in capitals", 302, "FILE://" + (dir / "local.bin")},
        {"302 to another server", 302, other.Url("/next.bin")},
    };
    for (const auto& c : cases) {
        Route redirect;
        redirect.status = c.status;
        redirect.headers = {{"Location", c.location}};
        server.SetRoute("/moved", redirect);
        for (bool toMemory : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (toMemory ? " into memory" : " into a file"));
            zarntest::RecordingCallbacks log;
            CurlHttpDownloader d(&log);
            d.SetCookie("patch=abc123");
            std::string got;
            bool ok;
            if (toMemory) {
                DownloadBuffer body;
                ok = d.DownloadToMemory(server.Url("/moved").c_str(), body);
                got = Text(body);
            } else {
                const std::string path = dir / "out/target.bin";
                ok = d.DownloadFile(server.Url("/moved").c_str(), HLX::DOWNLOAD_SIZE_UNKNOWN, path.c_str());
                got = Exists(path) ? zarntest::ReadFile(path) : "";
            }
            EXPECT_FALSE(ok);
            EXPECT_EQ(got.find(localBytes), std::string::npos);
            EXPECT_EQ(got.find("next hop"), std::string::npos);
            EXPECT_EQ(d.GetFailureKind(), HLX::FAILURE_OTHER);
            EXPECT_EQ(d.GetResponseCode(), c.status);
            EXPECT_EQ(HLX::MapDownloadFailure(d, HLX::RESULT_DOWNLOAD_FAILED), 104);
            EXPECT_TRUE(log.LogContains("answered with HTTP status " + std::to_string(c.status)) ||
                        log.LogContains("perform failed with code"));
            EXPECT_FALSE(log.LogContains("finished successfully"));
        }
    }
    EXPECT_EQ(other.Requests().size(), 0u);
}

TEST_F(Downloader, FileGoesIntoNewFoldersAndSuccessIsLogged)
{
    server.SetBody("/patch/a.bin", "abcdef");
    CurlHttpDownloader d(&callbacks);
    const std::string path = dir / "x/y/a.bin";
    ASSERT_TRUE(d.DownloadFile(server.Url("/patch/a.bin").c_str(), 6, path.c_str()));
    EXPECT_EQ(zarntest::ReadFile(path), "abcdef");
    EXPECT_TRUE(callbacks.LogContains("finished successfully"));
    EXPECT_TRUE(callbacks.Errors().empty());
}

TEST_F(Downloader, PostCarriesFormBodyAndCredentials)
{
    server.SetBody("/auth", "1\n<authInfo/>");
    CurlHttpDownloader d(nullptr);
    d.SetPostData("email=a%40b.c&password=p%26w");
    d.SetUsername("player");
    d.SetPassword("secret");
    DownloadBuffer body;
    ASSERT_TRUE(d.DownloadToMemory(server.Url("/auth").c_str(), body));
    EXPECT_EQ(Text(body), "1\n<authInfo/>");

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "email=a%40b.c&password=p%26w");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("Authorization"), "Basic cGxheWVyOnNlY3JldA==");
}

TEST_F(Downloader, GetCarriesCookieAndCollectsHeaderLines)
{
    Route r;
    r.body = "v1";
    r.headers = {{"X-corvath-patch-cookie", "token42"}};
    server.SetRoute("/version.txt", r);
    CurlHttpDownloader d(nullptr);
    d.SetCookie("patch=abc123");
    DownloadBuffer body;
    HLX::HeaderLines headers;
    ASSERT_TRUE(d.DownloadToMemory(server.Url("/version.txt").c_str(), body, &headers));

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("Cookie"), "patch=abc123");
    EXPECT_FALSE(requests[0].HasHeader("Authorization"));

    ASSERT_GE(headers.size(), 2u);
    EXPECT_EQ(std::string(headers[0].c_str()).rfind("HTTP/1.1 200", 0), 0u);
    bool found = false;
    for (const auto& line : headers)
        found = found || std::string(line.c_str()) == "X-corvath-patch-cookie: token42\r\n";
    EXPECT_TRUE(found);
}

TEST_F(Downloader, CookieWithControlCharactersIsNotSent)
{
    server.SetBody("/c", "c");
    for (const char* cookie : {"patch=1\r\nX-Injected: yes", "patch=1\nX-Injected: yes", "patch=1\rX", "p=\x7f"}) {
        SCOPED_TRACE(cookie);
        CurlHttpDownloader d(&callbacks);
        d.SetCookie("patch=old");
        d.SetCookie(cookie);
        DownloadBuffer body;
        EXPECT_TRUE(d.DownloadToMemory(server.Url("/c").c_str(), body));
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_FALSE(requests.back().HasHeader("Cookie"));
        EXPECT_FALSE(requests.back().HasHeader("X-Injected"));
    }
}

TEST_F(Downloader, BackslashesAreSentAsSlashes)
{
    server.SetBody("/dir/file.txt", "ok");
    CurlHttpDownloader d(nullptr);
    DownloadBuffer body;
    ASSERT_TRUE(d.DownloadToMemory((server.Url("/dir\\file.txt")).c_str(), body));
    EXPECT_EQ(Text(body), "ok");
}

TEST_F(Downloader, OverlongUrlIsRefusedNotCut)
{
    server.SetBody("/a", "short");
    std::string url = server.Url("/a") + std::string(2000, 'b');
    CurlHttpDownloader d(&callbacks);
    DownloadBuffer body;
    EXPECT_FALSE(d.DownloadToMemory(url.c_str(), body));
    EXPECT_TRUE(server.Requests().empty());
    // A refusal of the caller's URL is a diagnostic, not one of the downloader's error lines.
    EXPECT_TRUE(callbacks.LogContains("longer than"));
    EXPECT_TRUE(callbacks.Errors().empty());
}

TEST_F(Downloader, ProxyAndNoProxy)
{
    LoopbackServer proxy;
    ASSERT_TRUE(proxy.ok());
    const std::string url = server.Url("/p.txt");
    server.SetBody("/p.txt", "direct");
    proxy.SetBody(url, "via proxy");  // a proxy is asked for the absolute URL

    {
        CurlHttpDownloader d(nullptr);
        d.SetProxy(proxy.Url().c_str());
        DownloadBuffer body;
        ASSERT_TRUE(d.DownloadToMemory(url.c_str(), body));
        EXPECT_EQ(Text(body), "via proxy");
    }
    {
        CurlHttpDownloader d(nullptr);
        d.SetProxy(proxy.Url().c_str());
        d.SetNoProxy("127.0.0.1");
        DownloadBuffer body;
        ASSERT_TRUE(d.DownloadToMemory(url.c_str(), body));
        EXPECT_EQ(Text(body), "direct");
    }
    {
        // Without a proxy of its own the user's setting applies.
        setenv("http_proxy", proxy.Url().c_str(), 1);
        CurlHttpDownloader d(nullptr);
        DownloadBuffer body;
        bool ok = d.DownloadToMemory(url.c_str(), body);
        unsetenv("http_proxy");
        ASSERT_TRUE(ok);
        EXPECT_EQ(Text(body), "via proxy");
    }
    EXPECT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(server.CountRequests("/p.txt"), 1u);
}

// Over plain http to another computer the login and the cookie could be read on the way: such a
// request goes without them and the log says why. A loopback proxy stands for the network and shows
// what the request carries, so nothing leaves this computer.
TEST_F(Downloader, PlainHttpToAnotherHostGoesWithoutLoginAndCookie)
{
    LoopbackServer proxy;
    ASSERT_TRUE(proxy.ok());
    const std::string remote = "http://patch.example/live";
    proxy.SetBody(remote + "/versions.txt", "1");
    proxy.SetBody(remote + "/a.bin", "abc");
    proxy.SetBody(remote + "/b.bin", "defg");
    server.SetBody("/versions.txt", "1");

    for (bool loopback : {false, true}) {
        SCOPED_TRACE(loopback ? "loopback" : "other host");
        const std::string base = loopback ? server.Url("") : remote;
        zarntest::RecordingCallbacks log;
        CurlHttpDownloader d(&log);
        d.SetProxy(proxy.Url().c_str());
        d.SetNoProxy("127.0.0.1");
        d.SetUsername("player");
        d.SetPassword("secret");
        d.SetCookie("patch=abc123");
        DownloadBuffer body;
        ASSERT_TRUE(d.DownloadToMemory((base + "/versions.txt").c_str(), body));
        EXPECT_EQ(Text(body), "1");
        if (loopback) {
            ASSERT_EQ(server.Requests().size(), 1u);
            EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Basic cGxheWVyOnNlY3JldA==");
            EXPECT_EQ(server.Requests()[0].Header("Cookie"), "patch=abc123");
            EXPECT_FALSE(log.LogContains("without the login"));
            continue;
        }
        DownloadEntryList list;
        AddEntry(list, remote + "/a.bin", dir / "a.bin", 3);
        AddEntry(list, remote + "/b.bin", dir / "b.bin", 4);
        ASSERT_TRUE(d.DownloadFiles(list));
        EXPECT_EQ(zarntest::ReadFile(dir / "b.bin"), "defg");
        ASSERT_EQ(proxy.Requests().size(), 3u);
        for (const zarntest::RecordedRequest& r : proxy.Requests()) {
            EXPECT_FALSE(r.HasHeader("Authorization")) << r.target;
            EXPECT_FALSE(r.HasHeader("Cookie")) << r.target;
        }
        EXPECT_TRUE(log.LogContains("Sending 'http://patch.example/live/versions.txt' without the login and cookie"));
    }
}

TEST_F(Downloader, HttpsVerifiesCertificateAndHostName)
{
    LoopbackServer tls(LoopbackServer::Tls::SelfSigned);
    ASSERT_TRUE(tls.ok());
    tls.SetBody("/v.txt", "secure");
    {
        CurlHttpDownloader d(nullptr);
        DownloadBuffer body;
        EXPECT_FALSE(d.DownloadToMemory(tls.Url("/v.txt").c_str(), body));
        EXPECT_EQ(d.GetFailureKind(), HLX::FAILURE_OTHER);
        EXPECT_TRUE(body.empty());
    }
    {
        CurlHttpDownloader d(nullptr);
        d.SetCaFile(tls.CertificatePath().c_str());
        DownloadBuffer body;
        EXPECT_TRUE(d.DownloadToMemory(tls.Url("/v.txt").c_str(), body));
        EXPECT_EQ(Text(body), "secure");
    }
    EXPECT_EQ(tls.CountRequests("/v.txt"), 1u);

    // A trusted certificate that names another host is refused too.
    LoopbackServer elsewhere(LoopbackServer::Tls::SelfSigned, "patch.zarn.example");
    ASSERT_TRUE(elsewhere.ok());
    elsewhere.SetBody("/v.txt", "secure");
    CurlHttpDownloader d(nullptr);
    d.SetCaFile(elsewhere.CertificatePath().c_str());
    DownloadBuffer body;
    EXPECT_FALSE(d.DownloadToMemory(elsewhere.Url("/v.txt").c_str(), body));
    EXPECT_EQ(elsewhere.CountRequests("/v.txt"), 0u);
}

TEST_F(Downloader, TenFilesWithAtMostFourInFlight)
{
    DownloadEntryList list;
    for (int i = 0; i < 10; ++i) {
        Route r;
        r.body = "file " + std::to_string(i);
        r.delayMs = 150;
        server.SetRoute("/f" + std::to_string(i), r);
        AddEntry(list, server.Url("/f" + std::to_string(i)), dir / ("dl/f" + std::to_string(i)), r.body.size());
    }
    CurlHttpDownloader d(&callbacks);
    ASSERT_TRUE(d.DownloadFiles(list));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(zarntest::ReadFile(dir / ("dl/f" + std::to_string(i))), "file " + std::to_string(i));
    EXPECT_EQ(server.Requests().size(), 10u);
    EXPECT_LE(server.MaxInFlight(), 4);
    EXPECT_GE(server.MaxInFlight(), 2);
    EXPECT_TRUE(callbacks.LogContains("Downloading 10 files. Max concurrent transfers = 4"));
}

TEST_F(Downloader, CompleteFilesAreKeptAndReportedForDigestCheck)
{
    server.SetBody("/complete", "SERVER");
    server.SetBody("/partial", "123456");
    server.SetBody("/absent", "abcdef");
    zarntest::MakeDirs(dir / "dl");
    zarntest::WriteFile(dir / "dl/complete", "local!");  // right size, other bytes: must stay untouched
    zarntest::WriteFile(dir / "dl/partial", "12");
    server.SetBody("/long", "ABCDEF");
    zarntest::WriteFile(dir / "dl/long", "0123456789");

    DownloadEntryList list;
    AddEntry(list, server.Url("/complete"), dir / "dl/complete", 6);
    AddEntry(list, server.Url("/partial"), dir / "dl/partial", 6);
    AddEntry(list, server.Url("/absent"), dir / "dl/absent", 6);
    AddEntry(list, server.Url("/long"), dir / "dl/long", 6);
    CurlHttpDownloader d(&callbacks);
    d.SetResume(true);
    d.SetTotalBytes(24);
    ASSERT_TRUE(d.DownloadFiles(list));

    EXPECT_EQ(server.CountRequests("/complete"), 0u);
    EXPECT_EQ(server.CountRequests("/partial"), 1u);
    EXPECT_EQ(zarntest::ReadFile(dir / "dl/complete"), "local!");
    EXPECT_EQ(zarntest::ReadFile(dir / "dl/partial"), "123456");  // fetched whole, not appended
    EXPECT_EQ(zarntest::ReadFile(dir / "dl/absent"), "abcdef");
    EXPECT_EQ(zarntest::ReadFile(dir / "dl/long"), "ABCDEF");
    EXPECT_TRUE(d.WasResumed());
    for (const auto& line : server.Requests())
        EXPECT_FALSE(line.HasHeader("Range"));
    auto progress = callbacks.Progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().bytesTotal, 24u);
    for (const auto& p : progress) {
        EXPECT_GE(p.bytesDone, 6u);  // the kept file counts from the start
        EXPECT_LE(p.percent, 100.0);
    }
}

// Without a total from the caller, files that start later still count: the percent does not
// reach 100 while files remain.
TEST_F(Downloader, UnknownTotalGrowsWithEachFile)
{
    DownloadEntryList list;
    uint64_t all = 0;
    for (int i = 0; i < 6; ++i) {
        Route r;
        r.body = std::string(4000 + 1000 * i, char('a' + i));
        r.chunkSize = 1000;
        r.chunkDelayMs = 10;
        server.SetRoute("/u" + std::to_string(i), r);
        AddEntry(list, server.Url("/u" + std::to_string(i)), dir / ("dl/u" + std::to_string(i)));
        all += r.body.size();
    }
    CurlHttpDownloader d(&callbacks);
    ASSERT_TRUE(d.DownloadFiles(list));
    auto progress = callbacks.Progress();
    ASSERT_FALSE(progress.empty());
    for (const auto& p : progress) {
        EXPECT_LE(p.bytesDone, p.bytesTotal) << "done " << p.bytesDone << " of " << p.bytesTotal;
        EXPECT_LE(p.bytesTotal, all);
    }
    EXPECT_EQ(progress.back().bytesTotal, all);
}

TEST_F(Downloader, NothingKeptMeansNotResumed)
{
    server.SetBody("/a", "abc");
    DownloadEntryList list;
    AddEntry(list, server.Url("/a"), dir / "a", 3);
    CurlHttpDownloader d(nullptr);
    d.SetResume(true);
    ASSERT_TRUE(d.DownloadFiles(list));
    EXPECT_FALSE(d.WasResumed());
}

TEST_F(Downloader, EmptyFileNeedsNoRequest)
{
    zarntest::WriteFile(dir / "stale.bin", "too long for an empty file");
    for (bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resume" : "no resume");
        DownloadEntryList list;
        AddEntry(list, server.Url("/empty"), dir / "empty.bin", 0);
        AddEntry(list, server.Url("/empty"), dir / "stale.bin", 0);
        CurlHttpDownloader d(nullptr);
        d.SetResume(resume);
        ASSERT_TRUE(d.DownloadFiles(list));
        EXPECT_TRUE(Exists(dir / "empty.bin"));
        EXPECT_EQ(zarntest::ReadFile(dir / "empty.bin"), "");
        EXPECT_EQ(zarntest::ReadFile(dir / "stale.bin"), "");
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Downloader, FirstFailureKindIsKept)
{
    DownloadEntryList list;
    AddEntry(list, "http://patch.zarn.invalid/a", dir / "a");
    for (int i = 0; i < 3; ++i) {
        Route r;
        r.body = std::string(1000, 'z');
        r.delayMs = 2000;
        server.SetRoute("/slow" + std::to_string(i), r);
        AddEntry(list, server.Url("/slow" + std::to_string(i)), dir / ("slow" + std::to_string(i)));
    }
    CurlHttpDownloader d(&callbacks);
    EXPECT_FALSE(d.DownloadFiles(list));
    EXPECT_EQ(d.GetFailureKind(), HLX::FAILURE_HOST_NOT_RESOLVED);
    EXPECT_EQ(HLX::MapDownloadFailure(d, HLX::RESULT_DOWNLOAD_FAILED), HLX::RESULT_HOST_NOT_RESOLVED);
    EXPECT_TRUE(callbacks.LogContains("perform failed with code 42"));  // the others were aborted
}

TEST_F(Downloader, LocalFileThatCannotBeOpenedStopsTheList)
{
    zarntest::WriteFile(dir / "blocker", "a file where a folder must go");
    server.SetBody("/x", "x");
    DownloadEntryList list;
    AddEntry(list, server.Url("/x"), dir / "blocker/x");
    AddEntry(list, server.Url("/x"), dir / "fine/x");
    CurlHttpDownloader d(&callbacks);
    EXPECT_FALSE(d.DownloadFiles(list));
    EXPECT_TRUE(callbacks.ErrorContains("Failed to open local file"));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(Exists(dir / "fine/x"));
}

TEST_F(Downloader, WriteErrorIsAFailure)
{
    // /dev/full accepts the open and refuses every write: small bodies fail only when flushed.
    for (size_t size : {size_t(10), size_t(300000)}) {
        SCOPED_TRACE(size);
        server.SetBody("/body", std::string(size, 'w'));
        CurlHttpDownloader d(&callbacks);
        EXPECT_FALSE(d.DownloadFile(server.Url("/body").c_str(), HLX::DOWNLOAD_SIZE_UNKNOWN, "/dev/full"));
        EXPECT_EQ(d.GetFailureKind(), HLX::FAILURE_OTHER);
    }
}

TEST_F(Downloader, CancelStopsAtTheNextSample)
{
    Route r;
    r.body = std::string(4 << 20, 'c');
    r.chunkSize = 32768;
    r.chunkDelayMs = 5;
    server.SetRoute("/big", r);
    callbacks.CancelAfter(3);
    CurlHttpDownloader d(&callbacks);
    EXPECT_FALSE(d.DownloadFile(server.Url("/big").c_str(), r.body.size(), (dir / "big").c_str()));
    EXPECT_EQ(callbacks.Progress().size(), 3u);
    EXPECT_EQ(d.GetFailureKind(), HLX::FAILURE_OTHER);
    EXPECT_TRUE(callbacks.LogContains("perform failed with code 42"));
    EXPECT_LT(zarntest::ReadFile(dir / "big").size(), r.body.size());
}

TEST_F(Downloader, CancelWorksWhileTheTotalIsUnknown)
{
    Route r;
    r.body = std::string(4 << 20, 'u');
    r.chunked = true;
    r.chunkSize = 32768;
    r.chunkDelayMs = 5;
    server.SetRoute("/unsized", r);
    DownloadEntryList list;
    AddEntry(list, server.Url("/unsized"), dir / "unsized");
    callbacks.CancelAfter(2);
    CurlHttpDownloader d(&callbacks);
    EXPECT_FALSE(d.DownloadFiles(list));
    auto progress = callbacks.Progress();
    ASSERT_GE(progress.size(), 2u);
    for (const auto& p : progress) {
        EXPECT_EQ(p.bytesTotal, 0u);
        EXPECT_EQ(p.percent, 0.0);
        EXPECT_GE(p.secondsLeft, 0);
    }
    EXPECT_LT(zarntest::ReadFile(dir / "unsized").size(), r.body.size());
}

TEST_F(Downloader, StalledTransferIsAbandoned)
{
    Route r;
    r.body = std::string(65536, 's');
    r.stallAfter = 1024;
    server.SetRoute("/stall", r);
    SteppingClock clock(31);  // each look at the clock is more than the stall time later
    CurlHttpDownloader d(&callbacks, &clock);
    EXPECT_FALSE(d.DownloadFile(server.Url("/stall").c_str(), r.body.size(), (dir / "stall").c_str()));
    EXPECT_EQ(d.GetFailureKind(), HLX::FAILURE_OTHER);
    EXPECT_TRUE(callbacks.LogContains("No data received for 30 seconds"));
    EXPECT_TRUE(callbacks.Errors().empty());
}

// A clock that a test moves by hand.
class ManualClock : public HLX::SecondsClock {
public:
    uint64_t Now() const override { return now; }
    std::atomic<uint64_t> now{1000000};
};

// Moves the clock on at every sample, and at every sample that brings new bytes.
class ClockingCallbacks : public zarntest::RecordingCallbacks {
public:
    ClockingCallbacks(ManualClock& clock, uint64_t perSample, uint64_t perNewBytes)
        : m_clock(clock), m_perSample(perSample), m_perNewBytes(perNewBytes)
    {
    }
    void SetProgress(HLX::ProgressInfo& info) override
    {
        RecordingCallbacks::SetProgress(info);
        m_clock.now += m_perSample;
        if (info.bytesDone != m_lastBytes)
            m_clock.now += m_perNewBytes;
        m_lastBytes = info.bytesDone;
    }

private:
    ManualClock& m_clock;
    uint64_t m_perSample;
    uint64_t m_perNewBytes;
    uint64_t m_lastBytes = 0;
};

// A server that holds its answer or drips it cannot hold the download: no byte for the stall time,
// before the first byte as after it, or fewer bytes than the floor over that time, ends the transfer.
TEST_F(Downloader, ServersThatHoldOrDripAreLeft)
{
    struct Case {
        const char* name;
        Route route;
        uint64_t perSample;    // clock seconds per sample
        uint64_t perNewBytes;  // clock seconds per sample with new bytes
        bool ok;
        const char* log;
    };
    auto held = [](int delayMs, long stallAfter) {
        Route r;
        r.body = std::string(65536, 'h');
        r.delayMs = delayMs;
        r.stallAfter = stallAfter;
        return r;
    };
    auto paced = [](size_t size, size_t piece) {
        Route r;
        r.body = std::string(size, 'p');
        r.chunkSize = piece;
        r.chunkDelayMs = 2;
        return r;
    };
    const Case cases[] = {
        {"no answer at all", held(20000, -1), 31, 0, false, "No data received for 30 seconds"},
        {"headers, then nothing", held(0, 0), 31, 0, false, "No data received for 30 seconds"},
        {"one byte at a time", paced(4096, 1), 0, 1, false, "Fewer than 1024 bytes a second for 30 seconds"},
        {"slow but above the floor", paced(400000, 8192), 0, 1, true, nullptr},
    };
    for (const Case& c : cases) {
        for (bool toMemory : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (toMemory ? " into memory" : " in a list"));
            server.SetRoute("/held", c.route);
            ManualClock clock;
            ClockingCallbacks clocking(clock, c.perSample, c.perNewBytes);
            CurlHttpDownloader d(&clocking, &clock);
            bool ok;
            if (toMemory) {
                DownloadBuffer body;
                ok = d.DownloadToMemory(server.Url("/held").c_str(), body);
            } else {
                DownloadEntryList list;
                AddEntry(list, server.Url("/held"), dir / "held", c.route.body.size());
                ok = d.DownloadFiles(list);
            }
            EXPECT_EQ(ok, c.ok);
            if (c.log) {
                EXPECT_EQ(d.GetFailureKind(), HLX::FAILURE_OTHER);
                EXPECT_TRUE(clocking.LogContains(c.log));
            }
            EXPECT_TRUE(clocking.Errors().empty());
            server.ReleaseStalls();
        }
    }
}

// Documents of unknown size (lists, manifests) have a generous cap instead of filling memory or disk.
TEST_F(Downloader, DocumentsOfUnknownSizeHaveACap)
{
    Route r;
    r.body = std::string(CurlHttpDownloader::MAX_DOCUMENT_BYTES + 1, 'm');
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "no length given" : "length given");
        r.chunked = chunked;
        server.SetRoute("/huge", r);
        CurlHttpDownloader d(&callbacks);
        if (!chunked) {  // streaming the whole cap into memory is slow under the sanitizers
            DownloadBuffer body;
            EXPECT_FALSE(d.DownloadToMemory(server.Url("/huge").c_str(), body));
            EXPECT_TRUE(body.empty());
        }
        EXPECT_FALSE(d.DownloadFile(server.Url("/huge").c_str(), HLX::DOWNLOAD_SIZE_UNKNOWN, (dir / "huge").c_str()));
        EXPECT_EQ(d.GetFailureKind(), HLX::FAILURE_OTHER);
        EXPECT_LE(zarntest::ReadFile(dir / "huge").size(), CurlHttpDownloader::MAX_DOCUMENT_BYTES);
    }
    EXPECT_TRUE(callbacks.Errors().empty());
}

TEST_F(Downloader, ListNamesAreEscapedAndPlaced)
{
    server.SetBody("/base/v2/a b+c.txt", "abc");
    server.SetBody("/base/v2/sub/x.bin", "xy");
    DownloadEntryList list;
    AddEntry(list, "v2/a b+c.txt", "", 3);
    AddEntry(list, "v2\\sub\\x.bin", "extra", 2);
    AddEntry(list, "v2/a b+c.txt", "flat", 3);
    CurlHttpDownloader d(&callbacks);
    ASSERT_TRUE(d.DownloadList(list, server.Url("/base").c_str(), (dir / "dl").c_str()));
    EXPECT_EQ(zarntest::ReadFile(dir / "dl/a b+c.txt"), "abc");
    EXPECT_EQ(zarntest::ReadFile(dir / "dl/extra/x.bin"), "xy");
    EXPECT_EQ(zarntest::ReadFile(dir / "dl/flat/a b+c.txt"), "abc");
    bool escaped = false;
    for (const auto& req : server.Requests())
        escaped = escaped || req.target == "/base/v2/a%20b%2Bc.txt";
    EXPECT_TRUE(escaped);
}

TEST_F(Downloader, ListNameWithoutFolderKeepsItsName)
{
    server.SetBody("/base/plain.bin", "p");
    DownloadEntryList list;
    AddEntry(list, "plain.bin", "", 1);
    CurlHttpDownloader d(nullptr);
    ASSERT_TRUE(d.DownloadList(list, server.Url("/base").c_str(), (dir / "dl").c_str()));
    EXPECT_EQ(zarntest::ReadFile(dir / "dl/plain.bin"), "p");
}

TEST_F(Downloader, UnsafeListNamesAreRefused)
{
    const char* names[][2] = {{"../evil.txt", ""}, {"v2/..", ""}, {"/etc/evil", ""},
                              {"C:\\evil", ""},   {"", ""},      {"ok.txt", "../out"}};
    for (const auto& n : names) {
        SCOPED_TRACE(std::string(n[0]) + " in '" + n[1] + "'");
        DownloadEntryList list;
        AddEntry(list, n[0], n[1], 1);
        CurlHttpDownloader d(&callbacks);
        EXPECT_FALSE(d.DownloadList(list, server.Url("/base").c_str(), (dir / "dl").c_str()));
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(Exists(dir / "evil.txt"));
    EXPECT_FALSE(Exists(dir / "out"));
}

// A link planted where a download writes, pointing at a victim file or folder outside the download
// folder: the download fails and the victim stays as it was.
TEST_F(Downloader, LinksPlantedInTheDownloadFolderAreNeverWrittenThrough)
{
    server.SetBody("/base/v2/a.bin", "attacker's bytes");
    server.SetBody("/base/v2/sub/x.bin", "attacker's bytes");
    const std::string dl = dir / "dl";
    const std::string victims = dir / "victims";
    struct Case {
        const char* name;
        const char* plant;   // below dl
        const char* target;  // below victims
        std::function<bool(CurlHttpDownloader&)> download;
    };
    auto list = [&](const char* name, const char* sub) {
        return [&, name, sub](CurlHttpDownloader& d) {
            DownloadEntryList entries;
            AddEntry(entries, name, sub, 16);
            return d.DownloadList(entries, server.Url("/base").c_str(), dl.c_str());
        };
    };
    const Case cases[] = {
        {"list: link at the file", "a.bin", "file", list("v2/a.bin", "")},
        {"list: link at its folder", "extra", "", list("v2/sub/x.bin", "extra")},
        {"list: link at a deeper folder", "extra", "", list("v2/sub/x.bin", "extra/deeper")},
        {"file: link at the file", "a.bin", "file",
         [&](CurlHttpDownloader& d) {
             return d.DownloadFile(server.Url("/base/v2/a.bin").c_str(), HLX::DOWNLOAD_SIZE_UNKNOWN,
                                   (dl + "/a.bin").c_str());
         }},
        {"file below: link at its folder", "recovery", "",
         [&](CurlHttpDownloader& d) {
             return d.DownloadFileBelow(server.Url("/base/v2/a.bin").c_str(), HLX::DOWNLOAD_SIZE_UNKNOWN, dl.c_str(),
                                        "recovery/a.bin");
         }},
    };
    for (bool resume : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (resume ? ", resuming" : ""));
            std::filesystem::remove_all(dl);
            std::filesystem::remove_all(victims);
            zarntest::WriteTree(victims, {{"file", "victim"}});
            zarntest::MakeDirs(dl);
            ASSERT_EQ(0, symlink((victims + "/" + c.target).c_str(), (dl + "/" + c.plant).c_str()));
            CurlHttpDownloader d(&callbacks);
            d.SetResume(resume);
            EXPECT_FALSE(c.download(d));
            EXPECT_EQ(zarntest::ReadTree(victims), (zarntest::Tree{{"file", "victim"}}));
            EXPECT_EQ(zarntest::FilesUnder(victims), std::set<std::string>{"file"});
        }
    }
    // The download folder itself in a link's place is refused as well.
    std::filesystem::remove_all(dl);
    ASSERT_EQ(0, symlink(victims.c_str(), dl.c_str()));
    CurlHttpDownloader d(&callbacks);
    EXPECT_FALSE(list("v2/a.bin", "")(d));
    EXPECT_EQ(zarntest::FilesUnder(victims), std::set<std::string>{"file"});
    EXPECT_TRUE(server.Requests().empty());
}

TEST(EscapeUrl, ReplacesTheReservedBytes)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a b+c.txt", "a%20b%2Bc.txt"},
        {" !#$%&'()*+,/:;=?@[\\]", "%20%21%23%24%25%26%27%28%29%2A%2B%2C/%3A%3B%3D%3F%40%5B/%5D"},
        {"plain-name_1.0~x", "plain-name_1.0~x"},
        {"dir\\sub\\f.bin", "dir/sub/f.bin"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CurlHttpDownloader::EscapeUrl(c.in).c_str(), c.out) << c.in;
}

} // namespace
