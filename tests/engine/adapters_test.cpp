// The adapters between the patch library's reporting interfaces and the director's callbacks, and
// the director's own downloader.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "director_adapters.h"
#include "patchingdirector.h"
#include "support/loopbackserver.h"
#include "support/recordingcallbacks.h"
#include "support/tempdir.h"

using zarntest::RecordingCallbacks;

namespace {

class FixedClock : public HLX::SecondsClock {
public:
    uint64_t Now() const override { return m_now; }
    uint64_t m_now = 1000;
};

TEST(FirstVersionListener, KeepsOnlyTheFirstLine)
{
    HLX::FirstVersionListener listener;
    EXPECT_TRUE(listener.m_nothingReceived);
    HLX::PatchVersionCallback& callback = listener;
    callback.AddVersion("3", "three", "Three", "n3");
    callback.AddVersion("2", "two", "Two", "n2");
    callback.AddVersion("1", "one", "One", "n1");
    EXPECT_FALSE(listener.m_nothingReceived);
    EXPECT_STREQ("3", listener.m_version.c_str());
    EXPECT_STREQ("three", listener.m_remoteFolder.c_str());
}

TEST(VersionCallbackProxy, ForwardsEveryLineAndIgnoresMissingCallbacks)
{
    HLX::VersionCallbackProxy proxy;
    proxy.AddVersion("1", "1", "a", "b"); // no callbacks yet: nothing happens
    RecordingCallbacks recorder;
    proxy.m_callbacks = &recorder;
    proxy.AddVersion("2", "f", "c", "d");
    ASSERT_EQ(1u, recorder.Versions().size());
    EXPECT_EQ((std::array<std::string, 4>{"2", "f", "c", "d"}), recorder.Versions()[0]);
}

// Each per-file report of a verification becomes one line of the right kind.
struct LineCase {
    const char* what;
    void (*call)(HLX::VerifyUpdater&);
    bool error;
    const char* line;
};

TEST(VerifyUpdater, TurnsEachReportIntoOneLine)
{
    const LineCase cases[] = {
        {"verified", [](HLX::VerifyUpdater& u) { u.FileVerified("a\\b.dat"); }, false, "\tVerified 'a\\b.dat'"},
        {"bad data", [](HLX::VerifyUpdater& u) { u.BadData("x"); }, true, "\tBad Data in file 'x'"},
        {"missing", [](HLX::VerifyUpdater& u) { u.MissingFile("y"); }, true, "\tMissing file 'y'"},
        {"extra", [](HLX::VerifyUpdater& u) { u.ExtraFile("z"); }, false, "\tExtra file 'z'"},
        {"message", [](HLX::VerifyUpdater& u) { u.Message("50% done"); }, false, "50% done"},
        {"error", [](HLX::VerifyUpdater& u) { u.Error("File %s not found"); }, true, "File %s not found"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingCallbacks recorder;
        HLX::VerifyUpdater updater(&recorder);
        c.call(updater);
        std::vector<std::string> lines = c.error ? recorder.Errors() : recorder.Logs();
        std::vector<std::string> others = c.error ? recorder.Logs() : recorder.Errors();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(c.line, lines[0]);
        EXPECT_TRUE(others.empty());
    }
}

TEST(VerifyUpdater, LongNamesAreCutToOneBufferLine)
{
    RecordingCallbacks recorder;
    HLX::VerifyUpdater updater(&recorder);
    std::string name(3000, 'n');
    updater.MissingFile(name.c_str());
    ASSERT_EQ(1u, recorder.Errors().size());
    EXPECT_EQ(1023u, recorder.Errors()[0].size());
}

TEST(VerifyUpdater, ProgressCarriesTheSampleAndHandsTheCancelBack)
{
    FixedClock clock;
    RecordingCallbacks recorder;
    HLX::VerifyUpdater updater(&recorder, &clock);
    bool cancel = false;
    updater.Progress(250, 1000, cancel);
    EXPECT_FALSE(cancel);
    ASSERT_EQ(1u, recorder.Progress().size());
    HLX::ProgressInfo first = recorder.Progress()[0];
    EXPECT_DOUBLE_EQ(25.0, first.percent);
    EXPECT_EQ(250u, first.bytesDone);
    EXPECT_EQ(1000u, first.bytesTotal);
    EXPECT_EQ(0, first.cancel);

    recorder.CancelAfter(2);
    clock.m_now += 1;
    updater.Progress(500, 1000, cancel);
    EXPECT_TRUE(cancel);
}

TEST(VerifyUpdater, WithoutCallbacksStillMeasures)
{
    FixedClock clock;
    HLX::VerifyUpdater updater(nullptr, &clock);
    bool cancel = false;
    updater.Progress(100, 400, cancel);
    updater.FileVerified("a"); // nothing to report to: no crash
    clock.m_now += 1;
    updater.Progress(300, 400, cancel); // closes the first second's sample
    EXPECT_FALSE(cancel);
    EXPECT_EQ(400u, updater.GetMeter().GetExpectedTotal());
    EXPECT_EQ(100u, updater.GetMeter().GetBytesDone());
    EXPECT_EQ(1u, updater.GetMeter().GetSampleCount());

    // A new total starts the meter again.
    updater.Progress(10, 50, cancel);
    EXPECT_EQ(50u, updater.GetMeter().GetExpectedTotal());
    EXPECT_EQ(0u, updater.GetMeter().GetSampleCount());
}

TEST(VerifyUpdater, ZeroTotalGivesAFinitePercent)
{
    RecordingCallbacks recorder;
    HLX::VerifyUpdater updater(&recorder);
    bool cancel = false;
    updater.Progress(0, 0, cancel);
    updater.Progress(7, 0, cancel);
    for (const HLX::ProgressInfo& info : recorder.Progress()) {
        EXPECT_TRUE(std::isfinite(info.percent));
        EXPECT_GE(info.percent, 0.0);
        EXPECT_LE(info.percent, 100.0);
    }
}

TEST(PatcherCallbacksUpdater, MeasuresFilesAgainstTheWholePatch)
{
    FixedClock clock;
    RecordingCallbacks recorder;
    HLX::PatcherCallbacksUpdater updater(&recorder, &clock);
    HLX::PatchProgressCallback& callback = updater;

    callback.SetTotalBytes(1000);
    bool skip = true;
    callback.BeginFile("data\\a.bin", 400, &skip);
    EXPECT_FALSE(skip);
    bool cancel = true;
    callback.FileProgress(100, 300, &cancel);
    EXPECT_FALSE(cancel);

    std::vector<HLX::ProgressInfo> progress = recorder.Progress();
    ASSERT_EQ(3u, progress.size());
    // The total alone first.
    EXPECT_EQ(1000u, progress[0].bytesTotal);
    EXPECT_EQ(0u, progress[0].bytesDone);
    EXPECT_DOUBLE_EQ(0.0, progress[0].percent);
    // The file's start: the bytes of the files before it.
    EXPECT_EQ(400u, progress[1].bytesDone);
    EXPECT_DOUBLE_EQ(40.0, progress[1].percent);
    // Within the file: those plus the file's own.
    EXPECT_EQ(500u, progress[2].bytesDone);
    EXPECT_EQ(1000u, progress[2].bytesTotal);
    EXPECT_DOUBLE_EQ(50.0, progress[2].percent);

    ASSERT_EQ(1u, recorder.Logs().size());
    EXPECT_EQ("\tFile 'data\\a.bin'", recorder.Logs()[0]);
}

TEST(PatcherCallbacksUpdater, CancelSkipsOrStops)
{
    RecordingCallbacks recorder;
    recorder.CancelAfter(2); // the total's record is not asked; the next one is
    HLX::PatcherCallbacksUpdater updater(&recorder);
    updater.SetTotalBytes(10);
    bool skip = false;
    updater.BeginFile("a", 0, &skip);
    EXPECT_TRUE(skip);
    bool cancel = false;
    updater.FileProgress(5, 10, &cancel);
    EXPECT_TRUE(cancel);

    updater.Error("\tApplying a failed!");
    updater.Log("Applying patch info");
    EXPECT_TRUE(recorder.ErrorContains("\tApplying a failed!"));
    EXPECT_TRUE(recorder.LogContains("Applying patch info"));
}

TEST(PatcherCallbacksUpdater, WithoutCallbacksNothingCancels)
{
    HLX::PatcherCallbacksUpdater updater(nullptr);
    updater.SetTotalBytes(0);
    bool skip = false, cancel = false;
    updater.BeginFile("a", 0, &skip);
    updater.FileProgress(1, 1, &cancel);
    updater.Error("e");
    EXPECT_FALSE(skip);
    EXPECT_FALSE(cancel);
}

TEST(MoveFilesUpdater, ReportsMovesAndFailures)
{
    RecordingCallbacks recorder;
    HLX::MoveFilesUpdater updater(&recorder);
    updater.Moved("local/a", "old/a");
    updater.MoveFailed("apply/b", "local/b");
    updater.Message("Rename error message: No such file\n");
    ASSERT_EQ(1u, recorder.Logs().size());
    EXPECT_EQ("\tSuccessfully moved 'local/a' to 'old/a'", recorder.Logs()[0]);
    ASSERT_EQ(2u, recorder.Errors().size());
    EXPECT_EQ("\tFailed to move 'apply/b' to 'local/b'", recorder.Errors()[0]);
    EXPECT_EQ("Rename error message: No such file\n", recorder.Errors()[1]);
}

TEST(LogCallbackAdapter, SplitsLogAndError)
{
    RecordingCallbacks recorder;
    HLX::LogCallbackAdapter adapter(&recorder);
    adapter.Log("\tDeleting inconsistent file a");
    adapter.Error("\tFailed to delete inconsistent file b");
    EXPECT_EQ(std::vector<std::string>{"\tDeleting inconsistent file a"}, recorder.Logs());
    EXPECT_EQ(std::vector<std::string>{"\tFailed to delete inconsistent file b"}, recorder.Errors());
    HLX::LogCallbackAdapter silent(nullptr);
    silent.Log("x");
    silent.Error("y");
}

TEST(MultiFileDownloadList, KeepsEntriesInTheDownloadersLayout)
{
    HLX::MultiFileDownloadList list;
    HLX::DownloadListCallback& callback = list;
    callback.AddFile("2/1-2.patch", 100, nullptr);
    callback.AddFile("2/recovery/data\\x.dat", 0x100000000ull, "data");
    callback.AddFile("2/unknown", HLX::DOWNLOAD_SIZE_UNKNOWN, "");
    ASSERT_EQ(3u, list.GetEntries().size());
    EXPECT_STREQ("2/1-2.patch", list.GetEntries()[0].m_url.c_str());
    EXPECT_EQ(0u, list.GetEntries()[0].m_localPath.size());
    EXPECT_STREQ("data", list.GetEntries()[1].m_localPath.c_str());
    EXPECT_EQ(0x100000000ull, list.GetEntries()[1].m_expectedSize);
    EXPECT_EQ(100u + 0x100000000ull, list.GetTotalBytes());
}

// Renews the director's cookie from inside the first transfer, as the patching process does when
// the launcher sends a new one.
class CookieRenewer : public RecordingCallbacks {
public:
    void SetProgress(HLX::ProgressInfo& info) override
    {
        RecordingCallbacks::SetProgress(info);
        if (m_director && !m_renewed) {
            m_renewed = true;
            m_director->SetCookie("session=fresh");
        }
    }
    HLX::PatchingDirector* m_director = nullptr;
    bool m_renewed = false;
};

TEST(PatchingDirectorDownloader, CarriesTheDirectorsCredentialsAndRenewedCookie)
{
    zarntest::LoopbackServer server;
    ASSERT_TRUE(server.ok());
    zarntest::Route slow;
    slow.body = std::string(64 * 1024, 'a');
    slow.chunkSize = 8 * 1024;
    slow.chunkDelayMs = 5;
    server.SetRoute("/first", slow);
    server.SetBody("/second", "two");
    server.SetBody("/third", "three");
    zarntest::TempDir dir;

    CookieRenewer callbacks;
    HLX::PatchingDirector director(&callbacks);
    callbacks.m_director = &director;
    director.SetUsername("player");
    director.SetPassword("token");
    director.SetCookie("session=old");
    {
        HLX::PatchingDirectorDownloader downloader(&director, &callbacks);
        EXPECT_EQ(&downloader, director.GetRunningDownloader());
        ASSERT_TRUE(downloader.DownloadFile(server.Url("/first").c_str(), HLX::DOWNLOAD_SIZE_UNKNOWN,
                                            (dir / "first").c_str()));
        ASSERT_TRUE(callbacks.m_renewed);
        ASSERT_TRUE(downloader.DownloadFile(server.Url("/second").c_str(), HLX::DOWNLOAD_SIZE_UNKNOWN,
                                            (dir / "second").c_str()));
    }
    EXPECT_EQ(nullptr, director.GetRunningDownloader());
    {
        HLX::PatchingDirectorDownloader later(&director, &callbacks);
        ASSERT_TRUE(later.DownloadFile(server.Url("/third").c_str(), HLX::DOWNLOAD_SIZE_UNKNOWN,
                                       (dir / "third").c_str()));
    }

    std::vector<zarntest::RecordedRequest> requests = server.Requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_NE(std::string::npos, requests[0].Header("Cookie").find("session=old"));
    EXPECT_NE(std::string::npos, requests[1].Header("Cookie").find("session=fresh"));
    EXPECT_NE(std::string::npos, requests[2].Header("Cookie").find("session=fresh"));
    for (const zarntest::RecordedRequest& r : requests)
        EXPECT_EQ("Basic cGxheWVyOnRva2Vu", r.Header("Authorization")); // player:token
}

TEST(PatchingDirectorDownloader, EmptyCookieSendsNone)
{
    zarntest::LoopbackServer server;
    ASSERT_TRUE(server.ok());
    server.SetBody("/x", "x");
    zarntest::TempDir dir;
    HLX::PatchingDirector director(nullptr);
    {
        HLX::PatchingDirectorDownloader downloader(&director, nullptr);
        ASSERT_TRUE(downloader.DownloadFile(server.Url("/x").c_str(), HLX::DOWNLOAD_SIZE_UNKNOWN,
                                            (dir / "x").c_str()));
    }
    ASSERT_EQ(1u, server.Requests().size());
    EXPECT_FALSE(server.Requests()[0].HasHeader("Cookie"));
    EXPECT_FALSE(server.Requests()[0].HasHeader("Authorization"));
}

} // namespace
