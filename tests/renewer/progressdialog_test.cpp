#include "renewer/patternbytes.h"
#include "renewer/progressdialog.h"
#include "renewer/recordinghost.h"
#include "renewer/stubprogram.h"
#include "support/loopbackserver.h"
#include "support/rawlistener.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

using HLX::IDCANCEL;
using HLX::ProgressDialog;
using HLX::WM_COMMAND;
using HLX::WM_DOWNLOAD_FINISHED;
using HLX::WM_DOWNLOAD_PROGRESS;
using HLX::WM_INITDIALOG;
using renewertest::PatternBytes;
using renewertest::RecordingHost;
using zarntest::LoopbackServer;
using zarntest::ReadFile;
using zarntest::Route;
using zarntest::TempDir;

const int kWaitMs = 20000;
const std::string kNoPermission = std::string("message warning ") + HLX::kNoPermission + "|Download Failed";
const std::string kDownloadFailed = "message none Download Failed|Download Failed";
const std::string kNoUsableUrl = std::string("message warning ") + HLX::kNoUpdateUrl + "|Update Failed";

// Each test runs in a fresh current folder, where the dialog puts the file, with a cache folder of its own
// and no proxy configured.
class DialogTest : public testing::Test {
protected:
    static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    static void TearDownTestSuite() { curl_global_cleanup(); }

    void SetUp() override
    {
        ASSERT_NE(getcwd(m_before, sizeof m_before), nullptr);
        ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
        ASSERT_TRUE(m_server.ok()) << "cannot listen on 127.0.0.1";
    }
    void TearDown() override
    {
        m_server.ReleaseStalls();
        ASSERT_EQ(chdir(m_before), 0);
    }

    std::string Local(const std::string& name) const { return m_dir / name; }
    // Where the file goes when the current folder cannot take it.
    std::string Cached(const std::string& name) const { return m_cache / ("Corvath/Zarn/" + name); }

    // A route that sends firstPart bytes of body at once and the rest after ReleaseStalls().
    void ServeHeld(const std::string& path, const std::string& body, size_t firstPart)
    {
        Route route;
        route.body = body;
        route.stallAfter = long(firstPart);
        m_server.SetRoute(path, route);
    }

    void Serve(const std::string& path, int status, const std::string& body)
    {
        Route route;
        route.status = status;
        route.body = body;
        m_server.SetRoute(path, route);
    }

    renewertest::NoProxyEnvironment m_noProxy;
    TempDir m_dir;
    TempDir m_cache;
    zarntest::ScopedEnv m_cacheHome{"XDG_CACHE_HOME", m_cache.path().c_str()};
    char m_before[4096] = "";
    LoopbackServer m_server;
    RecordingHost m_host;
};

TEST_F(DialogTest, DownloadsIntoCurrentFolderAndOpensIt)
{
    const std::string body = PatternBytes(300000);
    Serve("/patcher/public/beta/zarn-setup.bin", 200, body);
    m_host.url = m_server.Url("/patcher/public/beta/zarn-setup.bin");

    ProgressDialog dialog(m_host);
    EXPECT_EQ(dialog.HandleMessage(WM_INITDIALOG, 0), 1);
    EXPECT_EQ(m_host.calls, std::vector<std::string>{"range 0 10000"});
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));

    EXPECT_EQ(ReadFile(Local("zarn-setup.bin")), body);
    ASSERT_GE(m_host.calls.size(), 3u);
    EXPECT_EQ(m_host.calls[m_host.calls.size() - 2], "open " + Local("zarn-setup.bin"));
    EXPECT_EQ(m_host.calls.back(), "end 0");
    // The bar moves forward only, within its range, and reaches the end.
    int last = -1;
    for (const std::string& call : m_host.calls) {
        if (call.rfind("pos ", 0) != 0)
            continue;
        int pos = std::stoi(call.substr(4));
        EXPECT_GE(pos, last);
        EXPECT_LE(pos, 10000);
        last = pos;
    }
    EXPECT_EQ(last, 10000);
    EXPECT_TRUE(dialog.WaitForDownload(kWaitMs));
    // Only the installer is left, with the mode a file made there gets.
    EXPECT_EQ(zarntest::FilesUnder(m_dir.path()), std::set<std::string>{"zarn-setup.bin"});
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(zarntest::ModeOf(Local("zarn-setup.bin")), 0666u & ~(unsigned)mask);
}

// A link at the installer's name is replaced by the installer, never written through.
TEST_F(DialogTest, LinkAtTheInstallersNameIsReplacedNotFollowed)
{
    const std::string body = PatternBytes(50000);
    Serve("/zarn-setup.bin", 200, body);
    m_host.url = m_server.Url("/zarn-setup.bin");
    TempDir elsewhere;
    zarntest::WriteFile(elsewhere / "victim", "kept");
    ASSERT_EQ(symlink((elsewhere / "victim").c_str(), Local("zarn-setup.bin").c_str()), 0);

    ProgressDialog dialog(m_host);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));
    EXPECT_TRUE(m_host.Has("open " + Local("zarn-setup.bin")));
    EXPECT_TRUE(ReadFile(elsewhere / "victim") == "kept") << "written through the link";
    EXPECT_FALSE(std::filesystem::is_symlink(Local("zarn-setup.bin")));
    EXPECT_TRUE(ReadFile(Local("zarn-setup.bin")) == body);
}

// A program folder the player cannot write (a system install): the installer goes to the player's cache,
// and from there to the desktop.
TEST_F(DialogTest, TargetThatCannotBeCreatedInTheFolderGoesToTheCache)
{
    const std::string body = PatternBytes(50000);
    Serve("/zarn-setup.bin", 200, body);
    m_host.url = m_server.Url("/zarn-setup.bin");
    // A folder stands where the file must go.
    ASSERT_EQ(mkdir(Local("zarn-setup.bin").c_str(), 0755), 0);

    ProgressDialog dialog(m_host);
    EXPECT_EQ(dialog.HandleMessage(WM_INITDIALOG, 0), 1);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));
    EXPECT_EQ(ReadFile(Cached("zarn-setup.bin")), body);
    EXPECT_TRUE(m_host.Has("open " + Cached("zarn-setup.bin")));
    EXPECT_EQ(m_host.calls.back(), "end 0");
    // The cache's new folders are the player's alone.
    EXPECT_EQ(zarntest::ModeOf(m_cache / "Corvath") & 0777, 0700u);
    EXPECT_EQ(zarntest::ModeOf(m_cache / "Corvath/Zarn") & 0777, 0700u);
    EXPECT_TRUE(dialog.WaitForDownload(kWaitMs));
}

TEST_F(DialogTest, TargetThatCannotBeCreatedAnywhereEndsWithPermissionMessage)
{
    Serve("/zarn-setup.bin", 200, "installer");
    m_host.url = m_server.Url("/zarn-setup.bin");
    // Folders stand where the file must go, in the program folder and in the cache.
    ASSERT_EQ(mkdir(Local("zarn-setup.bin").c_str(), 0755), 0);
    zarntest::MakeDirs(Cached("zarn-setup.bin"));

    ProgressDialog dialog(m_host);
    EXPECT_EQ(dialog.HandleMessage(WM_INITDIALOG, 0), 1);
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{kNoPermission, "end 1", "range 0 10000"}));
    EXPECT_EQ(dialog.Job(), nullptr);
    EXPECT_TRUE(dialog.WaitForDownload(0));
    EXPECT_TRUE(m_server.Requests().empty());
}

struct MessageCase {
    const char* name;
    unsigned message;
    uintptr_t wParam;
    bool answerYes;
    intptr_t result;
    std::vector<std::string> calls;
};

void PrintTo(const MessageCase& c, std::ostream* os)
{
    *os << c.name;
}

class MessageTable : public testing::TestWithParam<MessageCase> {};

TEST_P(MessageTable, HandlesMessage)
{
    const MessageCase& c = GetParam();
    RecordingHost host;
    host.answerYes = c.answerYes;
    ProgressDialog dialog(host);
    EXPECT_EQ(dialog.HandleMessage(c.message, c.wParam), c.result);
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_EQ(host.PostedCount(), 0u);
}

const std::string kAsk = "ask Cancel Self Update?|Cancel Self Update?";

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageTable,
    testing::Values(MessageCase{"cancel_answered_no", WM_COMMAND, IDCANCEL, false, 1, {kAsk}},
                    MessageCase{"cancel_answered_yes", WM_COMMAND, IDCANCEL, true, 1, {kAsk, "end 0"}},
                    MessageCase{"other_command", WM_COMMAND, 1, true, 1, {}},
                    MessageCase{"progress", WM_DOWNLOAD_PROGRESS, 5000, true, 1, {"pos 5000"}},
                    MessageCase{"progress_beyond_range", WM_DOWNLOAD_PROGRESS, 20000, true, 1, {"pos 10000"}},
                    MessageCase{"finished_failed", WM_DOWNLOAD_FINISHED, 0, true, 1, {kDownloadFailed, "end 1"}},
                    // Nothing was downloaded, so there is nothing to open.
                    MessageCase{"finished_without_download", WM_DOWNLOAD_FINISHED, 1, true, 1,
                                {kDownloadFailed, "end 1"}},
                    MessageCase{"unknown_message", 0x000F, 0, true, 0, {}}),
    [](const testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

TEST_F(DialogTest, FileTheShellCannotOpen)
{
    Serve("/zarn-setup.bin", 200, "installer");
    m_host.url = m_server.Url("/zarn-setup.bin");
    m_host.openResult = 1155;

    ProgressDialog dialog(m_host);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));
    ASSERT_GE(m_host.calls.size(), 3u);
    EXPECT_EQ(m_host.calls[m_host.calls.size() - 3], "open " + Local("zarn-setup.bin"));
    EXPECT_EQ(m_host.calls[m_host.calls.size() - 2],
              "message none Downloaded file failed to execute|Update Failed");
    EXPECT_EQ(m_host.calls.back(), "end 1");
}

TEST_F(DialogTest, NotFoundIsFailureAndItsBodyIsNotKept)
{
    Serve("/zarn-setup.bin", 404, "<html>not here</html>");
    m_host.url = m_server.Url("/zarn-setup.bin");

    ProgressDialog dialog(m_host);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));
    EXPECT_EQ(m_host.calls.back(), "end 1");
    EXPECT_TRUE(m_host.Has(kDownloadFailed));
    EXPECT_FALSE(m_host.Has("open " + Local("zarn-setup.bin")));
    EXPECT_TRUE(zarntest::FilesUnder(m_dir.path()).empty());
}

TEST_F(DialogTest, UrlEndingInSlashNamesFileAfterLastSegment)
{
    Serve("/patcher/zarn-setup.bin/", 200, "installer");
    m_host.url = m_server.Url("/patcher/zarn-setup.bin/");

    ProgressDialog dialog(m_host);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));
    EXPECT_TRUE(m_host.Has("open " + Local("zarn-setup.bin")));
    EXPECT_EQ(ReadFile(Local("zarn-setup.bin")), "installer");
}

// A file URL has no status to check: a finished transfer is a success, whatever case the scheme has.
TEST_F(DialogTest, FileUrlSucceedsWithoutStatus)
{
    TempDir source;
    const std::string body = PatternBytes(5000);
    zarntest::WriteFile(source / "zarn-setup.bin", body);
    m_host.url = "FILE://" + (source / "zarn-setup.bin");

    ProgressDialog dialog(m_host);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));
    EXPECT_TRUE(m_host.Has("open " + Local("zarn-setup.bin")));
    EXPECT_EQ(ReadFile(Local("zarn-setup.bin")), body);
}

// An update URL of another scheme is refused before any transfer, and a redirect to one fails the
// download: neither reaches the other server.
TEST_F(DialogTest, OnlyHttpHttpsAndFileUrlsAreFetched)
{
    zarntest::RawListener elsewhere;
    ASSERT_TRUE(elsewhere.ok());
    for (const std::string& url :
         {elsewhere.Url("gopher", "/9zarn-setup.bin"), elsewhere.Url("dict", "/zarn-setup.bin")}) {
        SCOPED_TRACE(url);
        m_host.calls.clear();
        m_host.url = url;
        ProgressDialog dialog(m_host);
        dialog.HandleMessage(WM_INITDIALOG, 0);
        EXPECT_EQ(m_host.calls, (std::vector<std::string>{kNoUsableUrl, "end 1", "range 0 10000"}));
        EXPECT_EQ(dialog.Job(), nullptr);
    }
    Route redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", elsewhere.Url("dict", "/d:zarn-setup.bin")}};
    m_server.SetRoute("/zarn-setup.bin", redirect);
    m_host.calls.clear();
    m_host.url = m_server.Url("/zarn-setup.bin");
    ProgressDialog dialog(m_host);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));
    EXPECT_TRUE(m_host.Has(kDownloadFailed));
    EXPECT_EQ(elsewhere.Connections(), 0);
}

// A URL that names no file (none built in, a bare host, a folder's path) would make the folder itself the
// target: it is refused as such, with its own message, before anything is fetched or made.
TEST_F(DialogTest, UrlThatNamesNoFileIsRefusedBeforeAnythingIsMade)
{
    const std::vector<std::string> urls = {
        "",
        "https://renewer-update.invalid/",
        "https://renewer-update.invalid",
        m_server.Url("/"),
        m_server.Url(""),
        m_server.Url("/patcher//"),
        m_server.Url("/patcher/.."),
        m_server.Url("/patcher/."),
        "https:///zarn-setup.bin",
        m_server.Url("/zarn-setup.bin\n"),
        "zarn-setup.bin",
        "ftp://renewer-update.invalid/zarn-setup.bin",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE("url \"" + url + "\"");
        m_host.calls.clear();
        m_host.url = url;
        ProgressDialog dialog(m_host);
        EXPECT_EQ(dialog.HandleMessage(WM_INITDIALOG, 0), 1);
        EXPECT_EQ(m_host.calls, (std::vector<std::string>{kNoUsableUrl, "end 1", "range 0 10000"}));
        EXPECT_EQ(dialog.Job(), nullptr);
        EXPECT_TRUE(std::filesystem::is_empty(m_dir.path()));
        EXPECT_TRUE(std::filesystem::is_empty(m_cache.path()));
    }
    EXPECT_TRUE(m_server.Requests().empty());
}

// A redirect is not followed: a local file never becomes the installer that is about to be opened,
// another server gets no request, and the player is told the download failed.
TEST_F(DialogTest, RedirectsAreNotFollowed)
{
    TempDir source;
    const std::string localBytes = PatternBytes(5000);
    zarntest::WriteFile(source / "local-setup.bin", localBytes);
    LoopbackServer other;
    ASSERT_TRUE(other.ok());
    other.SetBody("/zarn-setup.bin", "next hop");
    const struct {
        const char* what;
        int status;
        std::string location;
    } cases[] = {
        {"301 to a local file", 301, "file://" + (source / "local-setup.bin")},
        {"302 to a local file", 302, "file://" + (source / "local-setup.bin")},
        {"302 to a local file, scheme in capitals", 302, "FILE://" + (source / "local-setup.bin")},
        {"302 to another server", 302, other.Url("/zarn-setup.bin")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Route redirect;
        redirect.status = c.status;
        redirect.headers = {{"Location", c.location}};
        m_server.SetRoute("/zarn-setup.bin", redirect);
        m_host.calls.clear();
        m_host.url = m_server.Url("/zarn-setup.bin");
        ProgressDialog dialog(m_host);
        dialog.HandleMessage(WM_INITDIALOG, 0);
        ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));
        EXPECT_TRUE(m_host.Has(kDownloadFailed));
        for (const std::string& call : m_host.calls)
            EXPECT_NE(call.rfind("open ", 0), 0u) << call;
        for (const std::string& target : {Local("zarn-setup.bin"), Cached("zarn-setup.bin")}) {
            const std::string got = zarntest::Exists(target) ? ReadFile(target) : "";
            EXPECT_EQ(got.find(localBytes), std::string::npos) << target;
            EXPECT_EQ(got.find("next hop"), std::string::npos) << target;
        }
    }
    EXPECT_EQ(other.Requests().size(), 0u);
}

TEST_F(DialogTest, MissingFileUrlFails)
{
    TempDir source;
    m_host.url = "file://" + (source / "zarn-setup.bin");

    ProgressDialog dialog(m_host);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));
    EXPECT_TRUE(m_host.Has(kDownloadFailed));
}

TEST_F(DialogTest, NoProgressBeforeServerSendsLength)
{
    const std::string body = PatternBytes(100000);
    Route chunked;
    chunked.body = body;
    chunked.chunked = true;
    chunked.chunkSize = 8192;
    m_server.SetRoute("/zarn-setup.bin", chunked);
    m_host.url = m_server.Url("/zarn-setup.bin");

    ProgressDialog dialog(m_host);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));
    EXPECT_EQ(ReadFile(Local("zarn-setup.bin")), body);
    for (const std::string& call : m_host.calls)
        EXPECT_NE(call.rfind("pos ", 0), 0u) << call;
}

// After Cancel the transfer gives up even though the server keeps the connection open, nothing more is
// reported, and the part already written goes: nothing under the installer's name, no temporary file.
TEST_F(DialogTest, CancelStopsTransferAndReports)
{
    const std::string body = PatternBytes(1 << 20);
    ServeHeld("/zarn-setup.bin", body, 65536);
    m_host.url = m_server.Url("/zarn-setup.bin");

    ProgressDialog dialog(m_host);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_PROGRESS, kWaitMs));
    EXPECT_EQ(dialog.HandleMessage(WM_COMMAND, IDCANCEL), 1);
    // A cancel is the player's choice, not a failure.
    EXPECT_TRUE(m_host.Has("end 0"));
    EXPECT_FALSE(dialog.Job()->HasCallback());

    EXPECT_TRUE(dialog.WaitForDownload(kWaitMs));
    unsigned message = 0;
    uintptr_t wParam = 0;
    while (m_host.NextPosted(message, wParam, 0))
        EXPECT_NE(message, WM_DOWNLOAD_FINISHED);
    EXPECT_TRUE(zarntest::FilesUnder(m_dir.path()).empty());
}

TEST_F(DialogTest, CancelAnsweredNoKeepsDownloading)
{
    const std::string body = PatternBytes(1 << 20);
    ServeHeld("/zarn-setup.bin", body, 65536);
    m_host.url = m_server.Url("/zarn-setup.bin");
    m_host.answerYes = false;

    ProgressDialog dialog(m_host);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_PROGRESS, kWaitMs));
    dialog.HandleMessage(WM_COMMAND, IDCANCEL);
    EXPECT_FALSE(m_host.Ended());
    m_server.ReleaseStalls();
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));
    EXPECT_TRUE(m_host.Has("open " + Local("zarn-setup.bin")));
    EXPECT_EQ(ReadFile(Local("zarn-setup.bin")), body);
}

// A write that fails only when the file is closed (a full disk) must not leave a cut-off installer to run,
// nor anything under the installer's name. The body fits the stdio buffer, so only the last flush meets
// the file size limit.
TEST_F(DialogTest, FileThatCannotBeFlushedIsNotOpened)
{
    Serve("/zarn-setup.bin", 200, "a small installer that stays in the stdio buffer");
    m_host.url = m_server.Url("/zarn-setup.bin");

    ProgressDialog dialog(m_host);
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct sigaction ignore {}, saved {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved), 0);
    struct rlimit full = before;
    full.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    const bool finished = m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs);
    setrlimit(RLIMIT_FSIZE, &before);
    sigaction(SIGXFSZ, &saved, nullptr);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(m_host.Has(kDownloadFailed));
    EXPECT_FALSE(m_host.Has("open " + Local("zarn-setup.bin")));
    EXPECT_EQ(m_host.calls.back(), "end 1");
    EXPECT_TRUE(zarntest::FilesUnder(m_dir.path()).empty());
}

// The installer is about to be run: a server that cannot prove who it is gets no request.
TEST_F(DialogTest, UntrustedCertificateFails)
{
    LoopbackServer tls(LoopbackServer::Tls::SelfSigned);
    ASSERT_TRUE(tls.ok());
    tls.SetBody("/zarn-setup.bin", "installer");
    m_host.url = tls.Url("/zarn-setup.bin");

    ProgressDialog dialog(m_host);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));
    EXPECT_TRUE(m_host.Has(kDownloadFailed));
    EXPECT_FALSE(m_host.Has("open " + Local("zarn-setup.bin")));
    EXPECT_TRUE(tls.Requests().empty());
    EXPECT_EQ(ReadFile(Local("zarn-setup.bin")), "");
}

// The download goes through the proxy named in http_proxy: the host name only the proxy can reach.
TEST_F(DialogTest, DownloadGoesThroughUserProxy)
{
    const std::string body = PatternBytes(70000);
    m_host.url = "http://renewer-update.invalid/patcher/zarn-setup.bin";
    // A proxy is asked with the whole URL as the request target.
    m_server.SetBody(m_host.url, body);
    renewertest::ScopedEnv proxy("http_proxy", m_server.Url("").c_str());

    ProgressDialog dialog(m_host);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));
    EXPECT_TRUE(m_host.Has("open " + Local("zarn-setup.bin")));
    EXPECT_EQ(ReadFile(Local("zarn-setup.bin")), body);
    std::vector<zarntest::RecordedRequest> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "http://renewer-update.invalid/patcher/zarn-setup.bin");
    EXPECT_EQ(requests[0].Header("Host"), "renewer-update.invalid");
}

// An earlier installer of the same name, its bytes unlike any the server sends.
std::string EarlierInstaller()
{
    std::string bytes = PatternBytes(1 << 20);
    return std::string(bytes.rbegin(), bytes.rend());
}

// A download that fails, whether the server refuses it or the connection is cut, leaves the installer's
// name as it was: an earlier installer byte for byte, or nothing. No temporary file stays, nothing goes to
// the desktop, and the bar does not stand at the end beside "Download Failed".
struct FailedDownloadCase {
    const char* name;
    int status;
    std::string body;
    long dropAfter;
    bool chunked;
    bool earlier;
};

void PrintTo(const FailedDownloadCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailedDownload : public DialogTest, public testing::WithParamInterface<FailedDownloadCase> {};

TEST_P(FailedDownload, LeavesTheInstallersNameAsItWas)
{
    const FailedDownloadCase& c = GetParam();
    Route route;
    route.status = c.status;
    route.body = c.body;
    route.dropAfter = c.dropAfter;
    route.chunked = c.chunked;
    route.chunkSize = c.chunked ? 65536 : 0;
    m_server.SetRoute("/patcher/zarnpatch.deb", route);
    m_host.url = m_server.Url("/patcher/zarnpatch.deb");
    const std::string earlier = EarlierInstaller();
    if (c.earlier)
        zarntest::WriteFile(Local("zarnpatch.deb"), earlier);

    ProgressDialog dialog(m_host);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs));
    EXPECT_TRUE(dialog.WaitForDownload(kWaitMs));

    EXPECT_TRUE(m_host.Has(kDownloadFailed));
    EXPECT_EQ(m_host.calls.back(), "end 1");
    for (const std::string& call : m_host.calls)
        EXPECT_NE(call.rfind("open ", 0), 0u) << call;
    EXPECT_NE(m_host.BarPos(), HLX::kProgressRange);
    if (c.earlier) {
        EXPECT_EQ(zarntest::FilesUnder(m_dir.path()), std::set<std::string>{"zarnpatch.deb"});
        EXPECT_TRUE(ReadFile(Local("zarnpatch.deb")) == earlier) << "the earlier installer changed";
    } else {
        EXPECT_TRUE(zarntest::FilesUnder(m_dir.path()).empty());
    }
    EXPECT_TRUE(zarntest::FilesUnder(m_cache.path()).empty());
}

const std::string kSixMegabytes = PatternBytes(6 << 20);

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedDownload,
    testing::Values(FailedDownloadCase{"not_found_after_a_good_download", 404, "Not Found\r\n", -1, false, true},
                    FailedDownloadCase{"server_error_after_a_good_download", 500, PatternBytes(70000), -1, false, true},
                    FailedDownloadCase{"cut_at_a_third", 200, kSixMegabytes, 2 << 20, false, false},
                    FailedDownloadCase{"cut_at_a_third_after_a_good_download", 200, kSixMegabytes, 2 << 20, false,
                                       true},
                    FailedDownloadCase{"cut_without_a_length", 200, kSixMegabytes, 2 << 20, true, false}),
    [](const testing::TestParamInfo<FailedDownloadCase>& info) { return info.param.name; });

// The download ends while the player is asked whether to cancel: it waits for the answer. Yes removes it,
// hands nothing to the desktop and ends as a cancel does (an earlier installer stays as it was); No hands
// it to the desktop.
class CancelQuestionOpenWhileTheDownloadEnds : public DialogTest, public testing::WithParamInterface<bool> {};

TEST_P(CancelQuestionOpenWhileTheDownloadEnds, WaitsForTheAnswer)
{
    const bool yes = GetParam();
    const std::string body = PatternBytes(1 << 20);
    ServeHeld("/patcher/zarnpatch.deb", body, 65536);
    m_host.url = m_server.Url("/patcher/zarnpatch.deb");
    const std::string earlier = EarlierInstaller();
    zarntest::WriteFile(Local("zarnpatch.deb"), earlier);

    ProgressDialog dialog(m_host);
    dialog.HandleMessage(WM_INITDIALOG, 0);
    ASSERT_TRUE(m_host.DeliverUntil(dialog, WM_DOWNLOAD_PROGRESS, kWaitMs));
    m_host.answerYes = yes;
    bool finishedWhileAsking = false;
    std::vector<std::string> callsWhileAsking;
    m_host.whileAsking = [&] {
        m_server.ReleaseStalls();
        finishedWhileAsking = m_host.DeliverUntil(dialog, WM_DOWNLOAD_FINISHED, kWaitMs);
        callsWhileAsking = m_host.calls;
    };
    EXPECT_EQ(dialog.HandleMessage(WM_COMMAND, IDCANCEL), 1);
    ASSERT_TRUE(finishedWhileAsking);
    // Nothing went to the desktop, and the dialog did not end, under the open question.
    for (const std::string& call : callsWhileAsking) {
        EXPECT_NE(call.rfind("open ", 0), 0u) << call;
        EXPECT_NE(call.rfind("end ", 0), 0u) << call;
    }
    EXPECT_TRUE(dialog.WaitForDownload(kWaitMs));

    EXPECT_EQ(m_host.Count(kAsk), 1u);
    EXPECT_EQ(m_host.Count("end 0"), 1u);
    EXPECT_EQ(m_host.calls.back(), "end 0");
    EXPECT_FALSE(m_host.Has(kDownloadFailed));
    EXPECT_EQ(zarntest::FilesUnder(m_dir.path()), std::set<std::string>{"zarnpatch.deb"});
    if (yes) {
        EXPECT_FALSE(m_host.Has("open " + Local("zarnpatch.deb")));
        EXPECT_TRUE(ReadFile(Local("zarnpatch.deb")) == earlier) << "the earlier installer changed";
    } else {
        EXPECT_TRUE(m_host.Has("open " + Local("zarnpatch.deb")));
        EXPECT_TRUE(ReadFile(Local("zarnpatch.deb")) == body) << "not the downloaded installer";
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CancelQuestionOpenWhileTheDownloadEnds, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("yes") : std::string("no");
                         });

} // namespace
