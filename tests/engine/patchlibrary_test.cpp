// The patch library: versions list, server names, recovery, verification, preparing and applying
// a patch, and moving files with the journal and rollback.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "filemover.h"
#include "librarycallbacks.h"
#include "manifest.h"
#include "patchinfo.h"
#include "patchlibrary.h"
#include "platform/fs.h"
#include "support/patchfixture.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "versionslist.h"

namespace {

using zarntest::MakeDirs;
using zarntest::ReadFile;
using zarntest::TempDir;
using zarntest::WriteFile;
using zarntest::ReadTree;
using zarntest::Tree;
using zarntest::WriteTree;
namespace stdfs = std::filesystem;

struct VersionRecorder : HLX::PatchVersionCallback {
    void AddVersion(const char* a, const char* b, const char* c, const char* d) override
    {
        lines.push_back({a, b, c, d});
    }
    std::vector<std::array<std::string, 4>> lines;
};

struct VerifyRecorder : HLX::VerifyCallback {
    void Progress(uint64_t, uint64_t, bool&) override {}
    void Error(const char* text) override { events.push_back(std::string("error ") + text); }
    void FileVerified(const char* name) override { events.push_back(std::string("verified ") + name); }
    void BadData(const char* name) override { events.push_back(std::string("bad ") + name); }
    void MissingFile(const char* name) override { events.push_back(std::string("missing ") + name); }
    void ExtraFile(const char* name) override { events.push_back(std::string("extra ") + name); }
    void Message(const char* text) override { events.push_back(std::string("message ") + text); }
    std::vector<std::string> events;
};

struct LogRecorder : HLX::LogCallback {
    void Log(const char* text) override { logs.push_back(text); }
    void Error(const char* text) override { errors.push_back(text); }
    std::vector<std::string> logs, errors;
};

struct MoveRecorder : HLX::MoveFilesCallback {
    void Moved(const char* from, const char* to) override
    {
        moved.push_back(std::string(from) + " -> " + to);
        if (onMoved)
            onMoved(moved.size());
    }
    void MoveFailed(const char* from, const char* to) override
    {
        failed.push_back(std::string(from) + " -> " + to);
        if (onFailed)
            onFailed();
    }
    void Message(const char* text) override { messages.push_back(text); }
    void Log(const char* text) override { logs.push_back(text); }
    std::vector<std::string> moved, failed, messages, logs;
    std::function<void(size_t)> onMoved;
    std::function<void()> onFailed;
};

struct DownloadRecorder : HLX::DownloadListCallback {
    void AddFile(const char* url, uint64_t size, const char* sub) override
    {
        files.push_back({url, std::to_string(size), sub ? sub : "(none)"});
    }
    std::vector<std::array<std::string, 3>> files;
};

HLX::Manifest HashTree(const std::string& root, const std::string& version)
{
    HLX::Manifest m;
    m.SetRootDir(root.c_str());
    m.SetVersion(version.c_str());
    EXPECT_TRUE(m.Build("", false, nullptr));
    return m;
}

// ---------------------------------------------------------------------------------------------
// Versions list

TEST(PatchLibraryVersions, DeliversUsableLinesWithTheirFields)
{
    TempDir dir;
    WriteFile(dir / "versions.txt",
              "5|five|Five (beta)\r\n"       // three fields: the version doubles as its folder
              "6|f6|Six|extra\n"             // four fields as they are
              "7||f7|Seven\n"                // an empty field does not count
              "8|only-two\n"                 // too few fields
              "..|up|Escape\n"               // a version that would leave the download folder
              "9|..\\x|Nine|n\n"             // a folder that would leave it
              "10|a|b|c|d|e\n"               // fields past the fourth are ignored
              + std::string(1500, 'x') + "|y|z\n" // an over-long line is dropped whole
              + "11|eleven|Eleven");          // the last line needs no line break
    VersionRecorder recorder;
    ASSERT_TRUE(HLX::ReadVersionsFile((dir / "versions.txt").c_str(), recorder));
    std::vector<std::array<std::string, 4>> expected = {
        {"5", "5", "five", "Five (beta)"}, {"6", "f6", "Six", "extra"}, {"7", "7", "f7", "Seven"},
        {"10", "a", "b", "c"},             {"11", "11", "eleven", "Eleven"}};
    EXPECT_EQ(recorder.lines, expected);
}

// A NUL byte must not cut a line short, nor leave the rest of an over-long line to read as a line
// of its own: such a line is dropped whole.
TEST(PatchLibraryVersions, LineHoldingANulIsDroppedWhole)
{
    TempDir dir;
    WriteFile(dir / "versions.txt", std::string("1|one|One") + '\0' + std::string(1500, 'x') + "|y|z\n" +
                                        "2|two|Two" + '\0' + "junk\n" + "3|three|Three\n");
    VersionRecorder recorder;
    ASSERT_TRUE(HLX::ReadVersionsFile((dir / "versions.txt").c_str(), recorder));
    std::vector<std::array<std::string, 4>> expected = {{"3", "3", "three", "Three"}};
    EXPECT_EQ(recorder.lines, expected);
}

TEST(PatchLibraryVersions, NoUsableLineOrNoFileReadsAsFailed)
{
    TempDir dir;
    WriteFile(dir / "versions.txt", "1|a\n2|b\n\n");
    VersionRecorder recorder;
    EXPECT_FALSE(HLX::ReadVersionsFile((dir / "versions.txt").c_str(), recorder));
    EXPECT_FALSE(HLX::ReadVersionsFile((dir / "missing.txt").c_str(), recorder));
    EXPECT_TRUE(recorder.lines.empty());
}

// ---------------------------------------------------------------------------------------------
// Names on the server

TEST(PatchLibraryNames, ComposesEveryServerName)
{
    TempDir dir;
    WriteFile(dir / "local.txt", "version 3\nf\n");
    HLX::PatchLibrary library;
    library.SetTargetVersion("5");
    char out[1024];

    ASSERT_TRUE(library.GetRemoteManifestUrl("http://h/p", out, sizeof out));
    EXPECT_STREQ(out, "http://h/p/5/5.manifest");
    ASSERT_TRUE(library.GetVersionsListUrl("http://h/p", out, sizeof out));
    EXPECT_STREQ(out, "http://h/p/versions.txt");

    ASSERT_TRUE(library.LoadLocalManifest((dir / "local.txt").c_str()));
    ASSERT_TRUE(library.GetDownloadListName(out, sizeof out));
    EXPECT_STREQ(out, "5/download.3-5.txt");
    library.SetPatchFromZero();
    ASSERT_TRUE(library.GetDownloadListName(out, sizeof out));
    EXPECT_STREQ(out, "5/download.0-5.txt");

    library.SetRemoteVersionFolder("live/v5");
    library.SetVersionsName("public/beta.txt");
    ASSERT_TRUE(library.GetRemoteManifestUrl("http://h/p", out, sizeof out));
    EXPECT_STREQ(out, "http://h/p/live/v5/5.manifest");
    ASSERT_TRUE(library.GetVersionsListUrl("http://h/p", out, sizeof out));
    EXPECT_STREQ(out, "http://h/p/public/beta.txt");
    ASSERT_TRUE(library.GetRecoveryManifestName(out, sizeof out));
    EXPECT_STREQ(out, "live/v5/recovery/recovery.manifest");
    ASSERT_TRUE(library.GetRecoveryFileName("data\\a.bin", out, sizeof out));
    EXPECT_STREQ(out, "live/v5/recovery/data\\a.bin");
    ASSERT_TRUE(library.GetPatchFileName("update.patch", out, sizeof out));
    EXPECT_STREQ(out, "live/v5/update.patch");
}

TEST(PatchLibraryNames, RefusesNamesThatDoNotFitOrLeaveTheFolder)
{
    HLX::PatchLibrary library;
    library.SetTargetVersion("5");
    char small[12];
    EXPECT_FALSE(library.GetRemoteManifestUrl("http://host/path", small, sizeof small));
    EXPECT_STREQ(small, "");

    char out[1024];
    library.SetTargetVersion("..");
    EXPECT_FALSE(library.GetRemoteManifestUrl("http://h", out, sizeof out));
    EXPECT_FALSE(library.GetDownloadListName(out, sizeof out));
    EXPECT_FALSE(library.GetRecoveryManifestName(out, sizeof out));
}

// ---------------------------------------------------------------------------------------------
// Recovery

class PatchLibraryRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        local = tmp / "game";
        WriteTree(local, {{"a.bin", "AAAA"}, {"data/b.bin", "BBBBBBBB"}, {"c.bin", "changed"}});
        // Configured folders may use either separator.
        library.SetDepotFolders(local.c_str(), (local + "\\New").c_str(), (local + "/Download").c_str(),
                                (local + "\\Old\\").c_str(), (local + "/manifest.txt").c_str());
    }

    // A version manifest of the given files, as the server would publish it.
    std::string Version(const std::string& name, const Tree& files)
    {
        TempDir source;
        WriteTree(source.path(), files);
        HLX::Manifest m = HashTree(source.path(), name);
        std::string path = tmp / ("v" + name + ".manifest");
        EXPECT_TRUE(m.SaveToFile(path.c_str()));
        return ReadFile(path);
    }

    // Scans the game folder and finds the version of the recovery manifest (its text) closest to it.
    bool ScanAndFindClosest(const std::string& recoveryText, HLX::Manifest& closest)
    {
        std::string recovery = tmp / "recovery.manifest";
        WriteFile(recovery, recoveryText);
        uint64_t overlap = 0;
        return library.ScanLocalFiles(local.c_str(), nullptr) &&
               library.FindClosestVersion(recovery.c_str(), closest, &overlap);
    }

    TempDir tmp;
    std::string local;
    HLX::PatchLibrary library;
};

TEST_F(PatchLibraryRecovery, ScanLeavesOutWorkingFoldersAndTheManifest)
{
    WriteTree(local, {{"New/x", "1"}, {"Download/2/update.patch", "2"}, {"Old/y", "3"}, {"manifest.txt", "4"},
                      {"manifest.txt.journal", "5"}, {"Newer/z", "6"}});
    ASSERT_TRUE(library.ScanLocalFiles(local.c_str(), nullptr));
    std::vector<std::string> names;
    for (const auto& node : library.GetLocalManifest().GetEntries())
        names.push_back(node.value.m_name.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"Newer\\z", "a.bin", "c.bin", "data\\b.bin"}));
    const HLX::ManifestEntry* a = library.GetLocalManifest().FindEntry("a.bin");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_size, 4u);
    EXPECT_NE(a->m_digest[0] | a->m_digest[1] | a->m_digest[19], 0);
}

TEST_F(PatchLibraryRecovery, ClosestVersionHasTheMostMatchingBytesAndTheFirstWinsATie)
{
    std::string recovery = tmp / "recovery.manifest";
    WriteFile(recovery, Version("1", {{"a.bin", "AAAA"}, {"c.bin", "original"}}) +          // 4 bytes
                            Version("2", {{"a.bin", "AAAA"}, {"data/b.bin", "BBBBBBBB"}}) + // 12 bytes
                            Version("3", {{"data/b.bin", "BBBBBBBB"}, {"a.bin", "AAAA"}, {"d", "new"}}) + // 12
                            Version("4", {{"a.bin", "other"}}) +                            // 0
                            // Names and sizes as found, bytes not: 4 (19 by name and size alone).
                            Version("5", {{"a.bin", "AAAA"}, {"data/b.bin", "BBBBBBBX"}, {"c.bin", "chanGED"}}));
    ASSERT_TRUE(library.ScanLocalFiles(local.c_str(), nullptr));
    HLX::Manifest closest;
    uint64_t overlap = 0;
    ASSERT_TRUE(library.FindClosestVersion(recovery.c_str(), closest, &overlap));
    EXPECT_STREQ(closest.GetVersion(), "2");
    EXPECT_EQ(overlap, 12u);
}

TEST_F(PatchLibraryRecovery, NoOverlapFindsNothingButMatchingNamesAreSeen)
{
    std::string recovery = tmp / "recovery.manifest";
    WriteFile(recovery, Version("1", {{"a.bin", "other"}}) + Version("2", {{"zzz", "z"}}));
    ASSERT_TRUE(library.ScanLocalFiles(local.c_str(), nullptr));
    HLX::Manifest closest;
    uint64_t overlap = 99;
    EXPECT_FALSE(library.FindClosestVersion(recovery.c_str(), closest, &overlap));
    EXPECT_TRUE(library.HasLocalFilesInVersions(recovery.c_str()));

    WriteFile(recovery, Version("2", {{"zzz", "z"}}));
    EXPECT_FALSE(library.HasLocalFilesInVersions(recovery.c_str()));
    EXPECT_FALSE(library.FindClosestVersion((tmp / "missing").c_str(), closest, &overlap));
}

TEST_F(PatchLibraryRecovery, AdoptionDeletesOnlyInconsistentLocalFilesAndWritesTheManifest)
{
    HLX::Manifest closest;
    ASSERT_TRUE(ScanAndFindClosest(
        Version("7", {{"a.bin", "AAAA"}, {"data/b.bin", "BBBBBBBB"}, {"c.bin", "original"}, {"missing.bin", "m"}}),
        closest));
    LogRecorder log;
    ASSERT_TRUE(library.AdoptVersion(closest, local.c_str(), (local + "/manifest.txt").c_str(), &log));
    EXPECT_EQ(ReadTree(local, {"manifest.txt"}), (Tree{{"a.bin", "AAAA"}, {"data/b.bin", "BBBBBBBB"}}));
    ASSERT_EQ(log.logs.size(), 1u);
    EXPECT_EQ(log.logs[0], "\tDeleting inconsistent file " + local + "/c.bin");
    ASSERT_TRUE(library.LoadLocalManifest((local + "/manifest.txt").c_str()));
    EXPECT_STREQ(library.GetLocalVersion(), "7");
}

TEST_F(PatchLibraryRecovery, AdoptionNeverDeletesThroughAFolderSwappedForALinkSinceTheScan)
{
    HLX::Manifest closest;
    ASSERT_TRUE(ScanAndFindClosest(Version("7", {{"a.bin", "AAAA"}, {"data/b.bin", "other!!!"}}), closest));
    // After the scan, the folder goes and a link to a victim folder with a file of that name takes its place.
    WriteTree(tmp / "victims", {{"b.bin", "victim"}});
    stdfs::rename(local + "/data", tmp / "data-away");
    stdfs::create_directory_symlink(tmp / "victims", local + "/data");
    LogRecorder log;
    EXPECT_FALSE(library.AdoptVersion(closest, local.c_str(), (local + "/manifest.txt").c_str(), &log));
    EXPECT_EQ(ReadFile(tmp / "victims/b.bin"), "victim");
    EXPECT_EQ(log.errors, std::vector<std::string>{"\tFailed to delete inconsistent file " + local + "/data\\b.bin"});
    EXPECT_FALSE(stdfs::exists(local + "/manifest.txt"));
}

// The flushing calls of the platform layer, seen through its hook; one kind may be made to fail.
std::vector<std::string> g_fsCalls;
std::string g_failCall;

int RecordFsCall(const char* call, const char* path, const char* other)
{
    g_fsCalls.push_back(std::string(call) + " " + (*other ? other : path));
    return g_failCall == call ? EIO : 0;
}

struct HookedFs {
    explicit HookedFs(const char* fail = "")
    {
        g_fsCalls.clear();
        g_failCall = fail;
        HLX::fs::SetCallHook(RecordFsCall);
    }
    ~HookedFs() { HLX::fs::SetCallHook(nullptr); }
};

TEST_F(PatchLibraryRecovery, AdoptionFlushesTheFoldersOfDeletedFilesBeforeTheManifest)
{
    // An inconsistent file of the right size: the manifest checks sizes only, so it must not come back.
    WriteFile(local + "/data/b.bin", "bbbbbbbb");
    HLX::Manifest closest;
    ASSERT_TRUE(ScanAndFindClosest(Version("7", {{"a.bin", "AAAA"}, {"data/b.bin", "BBBBBBBB"}}), closest));
    {
        HookedFs hook;
        LogRecorder log;
        ASSERT_TRUE(library.AdoptVersion(closest, local.c_str(), (local + "/manifest.txt").c_str(), &log));
    }
    const std::vector<std::string> expected = {"syncdir " + local + "/data", "replace " + local + "/manifest.txt"};
    EXPECT_EQ(expected, g_fsCalls);
}

TEST_F(PatchLibraryRecovery, AFailedFlushFailsTheAdoptionBeforeTheManifestIsWritten)
{
    HLX::Manifest closest;
    ASSERT_TRUE(ScanAndFindClosest(Version("7", {{"a.bin", "AAAA"}, {"c.bin", "original"}}), closest));
    HookedFs hook("syncdir");
    LogRecorder log;
    EXPECT_FALSE(library.AdoptVersion(closest, local.c_str(), (local + "/manifest.txt").c_str(), &log));
    EXPECT_FALSE(zarntest::Exists(local + "/manifest.txt"));
    ASSERT_EQ(1u, log.errors.size());
    EXPECT_EQ("\tUnable to flush folder " + local + ": " + strerror(EIO), log.errors[0]);
}

TEST_F(PatchLibraryRecovery, AVersionNamingFilesOutsideTheDepotIsNeverAdopted)
{
    // A file beside the depot that a hostile recovery manifest names.
    WriteFile(tmp / "victim.txt", "keep me");
    std::string recovery = tmp / "recovery.manifest";
    WriteFile(recovery, "version 9\n..\\victim.txt:" + std::string(40, '0') + ":1\na.bin:" + std::string(40, '0') +
                            ":4\nf\n");
    ASSERT_TRUE(library.ScanLocalFiles(local.c_str(), nullptr));
    HLX::Manifest closest;
    uint64_t overlap = 0;
    EXPECT_FALSE(library.FindClosestVersion(recovery.c_str(), closest, &overlap));

    // Handed one directly, the adoption refuses it whole.
    HLX::Manifest hostile;
    ASSERT_TRUE(hostile.LoadFromFile(recovery.c_str()));
    LogRecorder log;
    EXPECT_FALSE(library.AdoptVersion(hostile, local.c_str(), (local + "/manifest.txt").c_str(), &log));
    EXPECT_EQ(ReadFile(tmp / "victim.txt"), "keep me");
    EXPECT_EQ(ReadTree(local).size(), 3u);
    EXPECT_FALSE(stdfs::exists(local + "/manifest.txt"));
}

TEST(PatchLibraryLists, ListsWithUnsafeNamesDoNotLoad)
{
    TempDir dir;
    const std::string digest(40, '0');
    for (const std::string bad : {"..\\x", "/etc/passwd", "\\\\server\\x", "a\\.\\b", "a\\\\b", "a\\..\\..\\b"}) {
        WriteFile(dir / "list.txt", "version 2\nok.patch:" + digest + ":1\n" + bad + ":" + digest + ":1\nf\n");
        HLX::PatchLibrary library;
        EXPECT_FALSE(library.LoadDownloadList((dir / "list.txt").c_str())) << bad;
        EXPECT_FALSE(library.LoadTargetManifest((dir / "list.txt").c_str())) << bad;
        EXPECT_FALSE(library.LoadLocalManifest((dir / "list.txt").c_str())) << bad;
    }
}

// ---------------------------------------------------------------------------------------------
// Verification and the download lists

TEST(PatchLibraryVerify, ReportsEveryFileAndCollectsWhatDiffers)
{
    TempDir dir;
    std::string local = dir / "game";
    WriteTree(local, {{"same", "1234"}, {"grown", "12345"}, {"extra", "x"}, {"New/skip", "s"}});
    WriteFile(dir / "manifest.txt", "version 1\ngrown:" + std::string(40, '0') + ":4\nmissing:" +
                                        std::string(40, '0') + ":3\nsame:" + std::string(40, '0') + ":4\nf\n");
    HLX::PatchLibrary library;
    library.SetDepotFolders(local.c_str(), (local + "/New").c_str(), (dir / "dl").c_str(), (dir / "old").c_str(),
                            (dir / "manifest.txt").c_str());
    ASSERT_TRUE(library.LoadLocalManifest((dir / "manifest.txt").c_str()));
    VerifyRecorder recorder;
    EXPECT_FALSE(library.VerifyLocalCollect(local.c_str(), HLX::PatchLibrary::VERIFY_BY_SIZE, &recorder));
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"bad grown", "missing missing", "verified same", "extra extra"}));
    EXPECT_EQ(library.GetRepairList().GetEntryCount(), 2u);
    EXPECT_EQ(library.GetRepairListSize(), 7u);

    // By digest the zero digests no longer match.
    recorder.events.clear();
    EXPECT_FALSE(library.VerifyLocal(local.c_str(), HLX::PatchLibrary::VERIFY_BY_DIGEST, &recorder));
    EXPECT_EQ(recorder.events[2], "bad same");

    recorder.events.clear();
    EXPECT_FALSE(library.VerifyLocal((dir / "nowhere").c_str(), HLX::PatchLibrary::VERIFY_BY_SIZE, &recorder));
}

TEST(PatchLibraryDownloads, UpdateAndRepairListsNameTheServerFiles)
{
    TempDir dir;
    const std::string d(40, '0');
    WriteFile(dir / "download.txt", "version 2\nupdate.bundle.0:" + d + ":100\nupdate.patch:" + d + ":10\nf\n");
    WriteFile(dir / "target.txt", "version 2\na:" + d + ":5\nsub\\dir\\b:" + d + ":6\nf\n");
    WriteFile(dir / "local.txt", "version 1\na:" + d + ":1\nsub\\dir\\b:" + d + ":2\ngone:" + d + ":3\nf\n");
    HLX::PatchLibrary library;
    library.SetTargetVersion("2");
    ASSERT_TRUE(library.LoadDownloadList((dir / "download.txt").c_str()));
    ASSERT_TRUE(library.LoadTargetManifest((dir / "target.txt").c_str()));
    ASSERT_TRUE(library.LoadLocalManifest((dir / "local.txt").c_str()));
    // Everything local is missing.
    MakeDirs(dir / "empty");
    library.VerifyLocalCollect((dir / "empty").c_str(), HLX::PatchLibrary::VERIFY_BY_SIZE, nullptr);

    DownloadRecorder update;
    ASSERT_TRUE(library.AddUpdateDownloads(update));
    EXPECT_EQ(update.files, (std::vector<std::array<std::string, 3>>{{"2/update.bundle.0", "100", "(none)"},
                                                                     {"2/update.patch", "10", "(none)"}}));
    DownloadRecorder repair;
    ASSERT_TRUE(library.AddRepairDownloads(repair));
    // Files the target lacks are dropped; the target's sizes are expected.
    EXPECT_EQ(repair.files, (std::vector<std::array<std::string, 3>>{{"2/recovery/a", "5", "(none)"},
                                                                     {"2/recovery/sub\\dir\\b", "6", "sub\\dir"}}));

    library.SetFullRecovery();
    DownloadRecorder full;
    ASSERT_TRUE(library.AddRepairDownloads(full));
    EXPECT_EQ(full.files.size(), 2u);
    EXPECT_TRUE(library.IsRecovering());
    EXPECT_FALSE(library.IsPatchFromZero());
}

// ---------------------------------------------------------------------------------------------
// Preparing, applying and moving a whole update

const Tree kVersion1 = {{"same.txt", "unchanged content"},
                        {"mod.txt", "version one of the modified file, with some shared text"},
                        {"gone.txt", "deleted in version two"},
                        {"data/deep.bin", std::string(3000, 'd')}};
const Tree kVersion2 = {{"same.txt", "unchanged content"},
                        {"mod.txt", "version two of the modified file, with some shared text and more"},
                        {"added.txt", "new in version two"},
                        {"data/deep.bin", std::string(2000, 'd') + std::string(1500, 'e')}};

class PatchLibraryUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteTree(tmp / "v1", kVersion1);
        WriteTree(tmp / "v2", kVersion2);
        zarntest::PatchFixtureOptions options;
        options.oldDir = tmp / "v1";
        options.newDir = tmp / "v2";
        options.outDir = patchDir;
        ASSERT_TRUE(zarntest::BuildPatch(options, &built));

        // The download list names the patch information and the bundle parts.
        HLX::Manifest download;
        download.SetRootDir(patchDir.c_str());
        download.SetVersion("2");
        ASSERT_TRUE(download.AddAndHash("update.patch", false, nullptr));
        for (const std::string& part : built.partNames)
            ASSERT_TRUE(download.AddAndHash(part.c_str(), false, nullptr));
        ASSERT_TRUE(download.SaveToFile((tmp / "download.1-2.txt").c_str()));

        WriteTree(local, kVersion1);
        WriteFile(manifest, ReadFile(built.oldManifestFile));
        library = std::make_unique<HLX::PatchLibrary>();
        Prepare(*library);
    }

    // target: the target manifest's file, the one the patch was built with unless named.
    void Prepare(HLX::PatchLibrary& lib, const std::string& target = "")
    {
        lib.SetDepotFolders(local.c_str(), apply.c_str(), (tmp / "download").c_str(), old.c_str(), manifest.c_str());
        lib.SetTargetVersion("2");
        ASSERT_TRUE(lib.LoadLocalManifest(manifest.c_str()));
        ASSERT_TRUE(lib.LoadTargetManifest(target.empty() ? built.newManifestFile.c_str() : target.c_str()));
        ASSERT_TRUE(lib.LoadDownloadList((tmp / "download.1-2.txt").c_str()));
        ASSERT_TRUE(lib.VerifyLocalCollect(local.c_str(), HLX::PatchLibrary::VERIFY_BY_SIZE, nullptr));
        ASSERT_TRUE(lib.VerifyDownloads(patchDir.c_str(), HLX::PatchLibrary::VERIFY_BY_DIGEST, nullptr));
        ASSERT_TRUE(lib.PreparePatches(patchDir.c_str(), nullptr));
        ASSERT_TRUE(lib.ApplyPatches(patchDir.c_str(), local.c_str(), apply.c_str(), nullptr));
    }

    bool Move(HLX::PatchLibrary& lib, MoveRecorder* recorder)
    {
        return lib.MoveUpdate(local.c_str(), old.c_str(), apply.c_str(), patchDir.c_str(), manifest.c_str(),
                              recorder);
    }

    Tree LocalFiles() { return ReadTree(local, {"manifest.txt"}); }

    TempDir tmp;
    std::string patchDir = tmp / "download/2";
    std::string local = tmp / "game";
    std::string apply = tmp / "apply";
    std::string old = tmp / "old";
    std::string manifest = tmp / "game/manifest.txt";
    zarntest::BuiltPatch built;
    std::unique_ptr<HLX::PatchLibrary> library;
};

TEST_F(PatchLibraryUpdate, PreparedListsSplitUnchangedAndPatchedFiles)
{
    EXPECT_EQ(library->GetUnchangedList().GetEntryCount(), 1u);
    EXPECT_NE(library->GetUnchangedList().FindEntry("same.txt"), nullptr);
    EXPECT_EQ(library->GetPatchedList().GetEntryCount(), 3u);
    EXPECT_EQ(ReadTree(apply), (Tree{{"mod.txt", kVersion2.at("mod.txt")},
                                     {"added.txt", kVersion2.at("added.txt")},
                                     {"data/deep.bin", kVersion2.at("data/deep.bin")}}));
}

TEST_F(PatchLibraryUpdate, MoveReplacesTheVersionAndKeepsTheOldFilesAside)
{
    MoveRecorder recorder;
    ASSERT_TRUE(Move(*library, &recorder));
    EXPECT_EQ(LocalFiles(), kVersion2);
    EXPECT_EQ(ReadTree(old), (Tree{{"mod.txt", kVersion1.at("mod.txt")},
                                   {"gone.txt", kVersion1.at("gone.txt")},
                                   {"data/deep.bin", kVersion1.at("data/deep.bin")}}));
    EXPECT_FALSE(library->HasPendingMove(manifest.c_str()));
    HLX::PatchLibrary reloaded;
    ASSERT_TRUE(reloaded.LoadLocalManifest(manifest.c_str()));
    EXPECT_STREQ(reloaded.GetLocalVersion(), "2");
    // The whole new version is recorded, not only the files that were patched.
    EXPECT_EQ(reloaded.GetLocalManifest().GetEntryCount(), kVersion2.size());
    EXPECT_NE(reloaded.GetLocalManifest().FindEntry("same.txt"), nullptr);
    EXPECT_TRUE(recorder.failed.empty());
    EXPECT_EQ(recorder.moved.size(), 6u);
}

// The patch's lists may stand for the local and target manifests they equal; manifests loaded
// after the patch was prepared must not change what the move takes aside or records.
TEST_F(PatchLibraryUpdate, ManifestsLoadedAfterPreparingDoNotChangeTheMove)
{
    std::string other = tmp / "other.manifest";
    WriteFile(other, "version 7\nsame.txt:" + std::string(40, '0') + ":1\nf\n");
    std::string expected = ReadFile(built.newManifestFile);
    ASSERT_TRUE(library->LoadTargetManifest(other.c_str()));
    WriteFile(manifest, ReadFile(other));
    ASSERT_TRUE(library->LoadLocalManifest(manifest.c_str()));
    WriteFile(manifest, ReadFile(built.oldManifestFile));

    MoveRecorder recorder;
    ASSERT_TRUE(Move(*library, &recorder));
    EXPECT_EQ(LocalFiles(), kVersion2);
    EXPECT_EQ(ReadFile(manifest), expected);
    EXPECT_EQ(ReadTree(old), (Tree{{"mod.txt", kVersion1.at("mod.txt")},
                                   {"gone.txt", kVersion1.at("gone.txt")},
                                   {"data/deep.bin", kVersion1.at("data/deep.bin")}}));
}

// Manifest text with one entry line changed by edit (given the line, returns its replacement,
// empty to drop it); the version line and the end stay.
std::string EditEntry(const std::string& text, const std::string& name,
                      const std::function<std::string(const std::string&)>& edit)
{
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.compare(0, name.size() + 1, name + ":") == 0)
            line = edit(line);
        if (!line.empty())
            out += line + "\n";
    }
    return out;
}

// The patch names the installed and target versions' files, and the move works from what the
// patch names. Where a loaded manifest departs from the patch's list anywhere, the move still
// takes aside and records exactly the patch's files.
TEST_F(PatchLibraryUpdate, ManifestsThatDepartFromThePatchDoNotChangeTheMove)
{
    const std::string v1 = ReadFile(built.oldManifestFile);
    const std::string v2 = ReadFile(built.newManifestFile);
    auto otherDigest = [](const std::string& line) {
        std::string changed = line;
        size_t digest = changed.find(':') + 1;
        changed[digest] = changed[digest] == '0' ? '1' : '0';
        return changed;
    };
    auto drop = [](const std::string&) { return std::string(); };
    // Checked by size only before the update.
    const std::string extraLine = "extra.txt:" + std::string(40, '1') + ":4";
    auto withExtra = [&](const std::string& line) { return line + "\n" + extraLine; };
    struct Case {
        const char* what;
        std::string installed; // the game's manifest before the update
        std::string target;
        Tree expected;         // the game folder after the move
    };
    Tree withExtraFile = kVersion2;
    withExtraFile["extra.txt"] = "kept";
    const Case cases[] = {
        {"target: another digest for same.txt", v1, EditEntry(v2, "same.txt", otherDigest), kVersion2},
        {"target: another digest for mod.txt", v1, EditEntry(v2, "mod.txt", otherDigest), kVersion2},
        {"target: another digest for added.txt", v1, EditEntry(v2, "added.txt", otherDigest), kVersion2},
        {"target: another digest for data\\deep.bin", v1, EditEntry(v2, "data\\deep.bin", otherDigest), kVersion2},
        {"target: one file more", v1, EditEntry(v2, "same.txt", withExtra), kVersion2},
        {"target: one file less", v1, EditEntry(v2, "added.txt", drop), kVersion2},
        {"target: another version", v1, "version 9" + v2.substr(v2.find('\n')), kVersion2},
        // An installed file the patch does not name stays where it is.
        {"installed: one file more", EditEntry(v1, "same.txt", withExtra), v2, withExtraFile},
        // A file the patch deletes goes even when the installed manifest forgot it.
        {"installed: one file less", EditEntry(v1, "gone.txt", drop), v2, kVersion2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stdfs::remove_all(local);
        stdfs::remove_all(apply);
        stdfs::remove_all(old);
        WriteTree(local, kVersion1);
        if (c.expected.count("extra.txt"))
            WriteFile(local + "/extra.txt", "kept");
        WriteFile(manifest, c.installed);
        WriteFile(tmp / "target.manifest", c.target);
        HLX::PatchLibrary lib;
        Prepare(lib, tmp / "target.manifest");
        ASSERT_TRUE(Move(lib, nullptr));
        EXPECT_EQ(LocalFiles(), c.expected);
        EXPECT_EQ(ReadFile(manifest), v2) << "the recorded version is not the patch's";
        EXPECT_EQ(ReadTree(old), (Tree{{"mod.txt", kVersion1.at("mod.txt")},
                                       {"gone.txt", kVersion1.at("gone.txt")},
                                       {"data/deep.bin", kVersion1.at("data/deep.bin")}}));
    }
}

// A file named twice makes the patch unusable, also where both instructions would be skipped.
TEST_F(PatchLibraryUpdate, APatchNamingAFileTwiceIsRefused)
{
    const std::string patch = ReadFile(built.patchFile);
    // The unchanged file's instruction: its line and its delta lines, through the closing "f".
    const size_t begin = patch.find("\nm:same.txt:") + 1;
    ASSERT_NE(begin, 0u);
    const size_t end = patch.find("\nf\n", begin) + 3;
    const std::string unchanged = patch.substr(begin, end - begin);
    const std::string deleteSame = "d:same.txt:" + std::to_string(kVersion1.at("same.txt").size()) + ":" +
                                   std::string(40, '2') + ":0:" + std::string(40, '0') + "\n";
    const std::pair<const char*, std::string> cases[] = {
        {"unchanged twice", patch + unchanged},
        {"unchanged and deleted", patch + deleteSame},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        WriteFile(patchDir + "/update.patch", text);
        HLX::PatchLibrary lib;
        lib.SetTargetVersion("2");
        ASSERT_TRUE(lib.LoadLocalManifest(manifest.c_str()));
        ASSERT_TRUE(lib.LoadTargetManifest(built.newManifestFile.c_str()));
        ASSERT_TRUE(lib.LoadDownloadList((tmp / "download.1-2.txt").c_str()));
        EXPECT_FALSE(lib.PreparePatches(patchDir.c_str(), nullptr));
    }
}

TEST_F(PatchLibraryUpdate, AFailedMoveRollsBackToTheOldVersionExactly)
{
    // A patched result that vanished: the move cannot complete.
    stdfs::remove(apply + "/mod.txt");
    MoveRecorder recorder;
    EXPECT_FALSE(Move(*library, &recorder));
    EXPECT_EQ(LocalFiles(), kVersion1);
    EXPECT_EQ(ReadFile(manifest), ReadFile(built.oldManifestFile));
    EXPECT_FALSE(library->HasPendingMove(manifest.c_str()));
    // The rollback put the patched files back for another try.
    EXPECT_EQ(ReadTree(apply).size(), 2u);
    EXPECT_NE(std::find(recorder.messages.begin(), recorder.messages.end(), "Move failed. Rolling back"),
              recorder.messages.end());
    EXPECT_TRUE(library->RemoveOldDir(old.c_str()));
}

TEST_F(PatchLibraryUpdate, AFailedRollbackKeepsTheOldFolderAndItsJournal)
{
    stdfs::remove(apply + "/mod.txt");
    MoveRecorder recorder;
    // When the move fails, something takes the place of a file moved aside, so it cannot go back.
    recorder.onFailed = [&] { WriteFile(local + "/gone.txt", "squatter"); };
    EXPECT_FALSE(Move(*library, &recorder));
    EXPECT_TRUE(library->HasPendingMove(manifest.c_str()));
    EXPECT_FALSE(library->RemoveOldDir(old.c_str()));
    EXPECT_EQ(ReadFile(old + "/gone.txt"), kVersion1.at("gone.txt"));

    // Once the obstacle is gone, the next process finishes the rollback.
    stdfs::remove(local + "/gone.txt");
    HLX::PatchLibrary next;
    next.SetDepotFolders(local.c_str(), apply.c_str(), (tmp / "download").c_str(), old.c_str(), manifest.c_str());
    ASSERT_TRUE(next.LoadLocalManifest(manifest.c_str()));
    EXPECT_EQ(LocalFiles(), kVersion1);
    EXPECT_FALSE(next.HasPendingMove(manifest.c_str()));
    EXPECT_TRUE(next.RemoveOldDir(old.c_str()));
    EXPECT_FALSE(stdfs::exists(old));
}

TEST_F(PatchLibraryUpdate, AMoveCutShortByTheEndOfTheProcessIsRolledBackByTheNextOne)
{
    // The child process ends abruptly after n renames; the parent plays the next run.
    for (size_t n : {1, 2, 4, 6}) {
        SCOPED_TRACE("killed after " + std::to_string(n) + " moves");
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            MoveRecorder recorder;
            recorder.onMoved = [n](size_t count) {
                if (count == n)
                    _exit(7);
            };
            Move(*library, &recorder);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 7);
        EXPECT_TRUE(library->HasPendingMove(manifest.c_str()));

        HLX::PatchLibrary next;
        next.SetDepotFolders(local.c_str(), apply.c_str(), (tmp / "download").c_str(), old.c_str(),
                             manifest.c_str());
        EXPECT_FALSE(next.RemoveOldDir(old.c_str())) << "the old folder holds moved files";
        Prepare(next);
        EXPECT_EQ(LocalFiles(), kVersion1);
        ASSERT_TRUE(Move(next, nullptr));
        EXPECT_EQ(LocalFiles(), kVersion2);

        // Back to version 1 for the next round.
        stdfs::remove_all(local);
        stdfs::remove_all(old);
        WriteTree(local, kVersion1);
        WriteFile(manifest, ReadFile(built.oldManifestFile));
        library = std::make_unique<HLX::PatchLibrary>();
        Prepare(*library);
    }
}

TEST_F(PatchLibraryUpdate, AnInterruptedMoveKeepsItsJournalUntilTheFilesBackAreOnTheDisk)
{
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        MoveRecorder recorder;
        recorder.onMoved = [](size_t count) {
            if (count == 4)
                _exit(7);
        };
        Move(*library, &recorder);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);

    HLX::PatchLibrary next;
    next.SetDepotFolders(local.c_str(), apply.c_str(), (tmp / "download").c_str(), old.c_str(), manifest.c_str());
    {
        HookedFs hook("syncdir");
        MoveRecorder recorder;
        EXPECT_FALSE(next.ResumeInterruptedMove(manifest.c_str(), &recorder));
        EXPECT_TRUE(next.HasPendingMove(manifest.c_str())) << "the journal went before the folders were flushed";
    }
    // A later run settles it.
    ASSERT_TRUE(next.ResumeInterruptedMove(manifest.c_str(), nullptr));
    EXPECT_FALSE(next.HasPendingMove(manifest.c_str()));
    EXPECT_EQ(LocalFiles(), kVersion1);
}

TEST_F(PatchLibraryUpdate, AJournalLeftAfterTheNewManifestWasWrittenCountsAsComplete)
{
    ASSERT_TRUE(Move(*library, nullptr));
    // As if the process ended between writing the manifest and removing the journal: a journal
    // begun against the manifest that was replaced afterwards.
    WriteFile(manifest + ".journal", "zarnpatch move journal\nmanifest 1 1\nfrom " + local + "/mod.txt\nto " + old +
                                         "/mod.txt\n");
    HLX::PatchLibrary next;
    ASSERT_TRUE(next.LoadLocalManifest(manifest.c_str()));
    EXPECT_STREQ(next.GetLocalVersion(), "2");
    EXPECT_EQ(LocalFiles(), kVersion2);
    EXPECT_FALSE(next.HasPendingMove(manifest.c_str()));
}

// The files beside the local manifest whose names start with "<manifest>" and hold ".rejected-".
std::vector<std::string> SetAsideFiles(const std::string& manifest)
{
    std::vector<std::string> names;
    const std::string base = stdfs::path(manifest).filename().string();
    for (const auto& entry : stdfs::directory_iterator(stdfs::path(manifest).parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(base, 0) == 0 && name.find(".rejected-") != std::string::npos)
            names.push_back(entry.path().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(PatchLibraryUpdate, AJournalNamingPathsOutsideTheDepotIsSetAsideNotReplayed)
{
    // A journal begun against the manifest in place, as an interrupted move leaves it, but with one
    // move that leads outside the depot's folders.
    MakeDirs(old);
    WriteFile(tmp / "secret.txt", "outside");
    const std::string installed = ReadFile(manifest);
    const std::pair<std::string, std::string> outside[] = {
        {local + "/stolen.txt", tmp / "secret.txt"},
        {tmp / "taken.txt", local + "/same.txt"},
        {local + "/../taken.txt", local + "/same.txt"},
        {local + "/stolen.txt", old + "/../secret.txt"},
    };
    for (const auto& move : outside) {
        SCOPED_TRACE(move.first + " <- " + move.second);
        WriteFile(manifest, installed);
        struct stat info;
        ASSERT_EQ(0, stat(manifest.c_str(), &info));
        const std::string header = "zarnpatch move journal\nmanifest " +
                                   std::to_string((unsigned long long)info.st_dev) + " " +
                                   std::to_string((unsigned long long)info.st_ino) + "\n";
        // The first, honest move was made: its file lies in the old folder.
        stdfs::rename(local + "/gone.txt", old + "/gone.txt");
        std::string journal = header + "from " + local + "/gone.txt\nto " + old + "/gone.txt\n" + "from " +
                              move.first + "\nto " + move.second + "\n";
        WriteFile(manifest + ".journal", journal);

        HLX::PatchLibrary next;
        next.SetDepotFolders(local.c_str(), apply.c_str(), (tmp / "download").c_str(), old.c_str(), manifest.c_str());
        // The manifest went aside with the journal: the local version is unknown until recovered.
        EXPECT_FALSE(next.LoadLocalManifest(manifest.c_str()));
        EXPECT_FALSE(next.HasPendingMove(manifest.c_str())) << "the journal would block every later run";
        EXPECT_FALSE(stdfs::exists(manifest));
        const std::vector<std::string> kept = SetAsideFiles(manifest);
        ASSERT_EQ(2u, kept.size());
        EXPECT_EQ(kept[0], next.GetSetAsideJournal());
        EXPECT_EQ(journal, ReadFile(kept[0])) << "kept for support as it was";
        EXPECT_EQ(installed, ReadFile(kept[1]));
        EXPECT_EQ(manifest + ".journal" + kept[1].substr(manifest.size()), kept[0]) << "one time stamp for both";

        // Nothing of it was replayed, inside or outside the depot.
        EXPECT_EQ("outside", ReadFile(tmp / "secret.txt"));
        EXPECT_FALSE(stdfs::exists(tmp / "taken.txt"));
        EXPECT_FALSE(stdfs::exists(local + "/stolen.txt"));
        EXPECT_EQ(kVersion2.at("same.txt"), ReadFile(local + "/same.txt"));
        EXPECT_EQ(kVersion1.at("gone.txt"), ReadFile(old + "/gone.txt")) << "the journal was partly replayed";

        // The kept files are no game files, and a second refused journal keeps its own name.
        ASSERT_TRUE(next.ScanLocalFiles(local.c_str(), nullptr));
        for (const auto& node : next.GetLocalManifest().GetEntries())
            EXPECT_EQ(std::string::npos, std::string(node.key.c_str()).find("rejected")) << node.key.c_str();
        WriteFile(manifest, installed);
        ASSERT_EQ(0, stat(manifest.c_str(), &info));
        WriteFile(manifest + ".journal", "zarnpatch move journal\nmanifest " +
                                             std::to_string((unsigned long long)info.st_dev) + " " +
                                             std::to_string((unsigned long long)info.st_ino) + "\nfrom " +
                                             move.first + "\nto " + move.second + "\n");
        EXPECT_FALSE(next.LoadLocalManifest(manifest.c_str()));
        EXPECT_EQ(4u, SetAsideFiles(manifest).size());
        EXPECT_EQ(journal, ReadFile(kept[0]));

        for (const std::string& name : SetAsideFiles(manifest))
            stdfs::remove(name);
        stdfs::rename(old + "/gone.txt", local + "/gone.txt");
    }
}

TEST_F(PatchLibraryUpdate, AJournalThatCannotBeSetAsideStaysAndStopsTheRun)
{
    EXPECT_STREQ("", HLX::PatchLibrary().GetSetAsideJournal());
    struct stat info;
    ASSERT_EQ(0, stat(manifest.c_str(), &info));
    const std::string journal = "zarnpatch move journal\nmanifest " + std::to_string((unsigned long long)info.st_dev) +
                                " " + std::to_string((unsigned long long)info.st_ino) + "\nfrom " + local +
                                "/../x\nto " + local + "/same.txt\n";
    WriteFile(manifest + ".journal", journal);
    HLX::PatchLibrary next;
    next.SetDepotFolders(local.c_str(), apply.c_str(), (tmp / "download").c_str(), old.c_str(), manifest.c_str());
    {
        HookedFs hook("rename");
        EXPECT_FALSE(next.LoadLocalManifest(manifest.c_str()));
    }
    EXPECT_TRUE(next.HasPendingMove(manifest.c_str()));
    EXPECT_EQ(journal, ReadFile(manifest + ".journal"));
    EXPECT_TRUE(stdfs::exists(manifest));
    EXPECT_STREQ("", next.GetSetAsideJournal());
}

TEST_F(PatchLibraryUpdate, SettlingAnEarlierMoveIsNoError)
{
    // A journal of a move that completed, begun against a manifest that was replaced since.
    WriteFile(manifest + ".journal", "zarnpatch move journal\nmanifest 1 1\n");
    MoveRecorder recorder;
    ASSERT_TRUE(Move(*library, &recorder));
    EXPECT_EQ(LocalFiles(), kVersion2);
    EXPECT_EQ(recorder.logs, std::vector<std::string>{"Completing an interrupted move\n"});
    EXPECT_TRUE(recorder.messages.empty()) << recorder.messages.at(0);
}

TEST_F(PatchLibraryUpdate, ApplyFailsOnAMissingBundlePart)
{
    stdfs::remove(patchDir + "/" + built.partNames[0]);
    HLX::PatchLibrary lib;
    lib.SetTargetVersion("2");
    ASSERT_TRUE(lib.LoadLocalManifest(manifest.c_str()));
    ASSERT_TRUE(lib.LoadDownloadList((tmp / "download.1-2.txt").c_str()));
    ASSERT_TRUE(lib.PreparePatches(patchDir.c_str(), nullptr));
    EXPECT_FALSE(lib.ApplyPatches(patchDir.c_str(), local.c_str(), (tmp / "apply2").c_str(), nullptr));
    stdfs::remove(patchDir + "/update.patch");
    EXPECT_FALSE(lib.PreparePatches(patchDir.c_str(), nullptr));
}

// ---------------------------------------------------------------------------------------------
// Single moves, journal order, clean-up

TEST(PatchLibraryMoves, MissingOptionalSourceIsSkippedAndRollbackGoesNewestFirst)
{
    TempDir dir;
    WriteTree(dir.path(), {{"a", "A"}, {"b", "B"}});
    MoveRecorder recorder;
    {
        HLX::MoveJournal journal;
        EXPECT_TRUE(HLX::MoveOneFile((dir / "none").c_str(), (dir / "x/none").c_str(), HLX::MOVE_IF_PRESENT, &journal,
                                     &recorder));
        EXPECT_FALSE(HLX::MoveOneFile((dir / "none").c_str(), (dir / "x/none").c_str(), HLX::MOVE_REQUIRED,
                                      &journal, &recorder));
        ASSERT_TRUE(HLX::MoveOneFile((dir / "a").c_str(), (dir / "x/a").c_str(), HLX::MOVE_REQUIRED, &journal,
                                     &recorder));
        ASSERT_TRUE(HLX::MoveOneFile((dir / "b").c_str(), (dir / "x/b").c_str(), HLX::MOVE_REQUIRED, &journal,
                                     &recorder));
        // An existing destination is never replaced.
        WriteFile(dir / "c", "C");
        EXPECT_FALSE(HLX::MoveOneFile((dir / "c").c_str(), (dir / "x/a").c_str(), HLX::MOVE_REQUIRED, &journal,
                                      &recorder));
        EXPECT_EQ(ReadFile(dir / "x/a"), "A");
        recorder.moved.clear();
        EXPECT_TRUE(journal.RollBack(&recorder));
    }
    EXPECT_EQ(recorder.moved, (std::vector<std::string>{dir / "x/b -> " + dir / "b", dir / "x/a -> " + dir / "a"}));
    EXPECT_EQ(ReadFile(dir / "a"), "A");
    EXPECT_EQ(ReadFile(dir / "c"), "C");
}

TEST(PatchLibraryCleanup, NeverRemovesTheLocalFolderOrWhatHoldsIt)
{
    TempDir dir;
    std::string local = dir / "depot/game";
    WriteTree(local, {{"file", "x"}, {"New/a", "1"}});
    WriteTree(dir / "depot/Download", {{"p", "2"}});
    HLX::PatchLibrary library;
    // Unknown local folder: nothing is removed.
    EXPECT_FALSE(library.RemoveApplyDir((local + "/New").c_str()));
    library.SetDepotFolders((local + "/").c_str(), (local + "/New").c_str(), (dir / "depot/Download").c_str(),
                            (dir / "depot/Old").c_str(), (local + "/manifest.txt").c_str());
    for (const std::string& bad : {local, local + "/.", dir / "depot", dir.path(), std::string("/"), std::string("")})
        EXPECT_FALSE(library.RemoveDownloadDir(bad.c_str())) << bad;
    EXPECT_TRUE(stdfs::exists(local + "/file"));
    EXPECT_TRUE(library.RemoveApplyDir((local + "/New").c_str()));
    EXPECT_TRUE(library.RemoveDownloadDir((dir / "depot/Download").c_str()));
    EXPECT_TRUE(library.RemoveOldDir((dir / "depot/Old").c_str())); // never there
    EXPECT_EQ(ReadTree(dir.path()), (Tree{{"depot/game/file", "x"}}));
}

TEST(PatchLibraryTools, ReadVersionFileTakesTheFirstWord)
{
    TempDir dir;
    WriteFile(dir / "version.txt", "  42 trailing words\nnext\n");
    HLX::PatchLibrary library;
    ASSERT_TRUE(library.ReadVersionFile((dir / "version.txt").c_str()));
    EXPECT_STREQ(library.GetTargetVersion(), "42");
    WriteFile(dir / "version.txt", "\n");
    EXPECT_FALSE(library.ReadVersionFile((dir / "version.txt").c_str()));
    EXPECT_STREQ(library.GetTargetVersion(), "");
}

} // namespace
