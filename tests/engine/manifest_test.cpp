#include "manifest.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/sha1.h"
#include "platform/fs.h"
#include "support/tempdir.h"

namespace {

using zarntest::MakeDirs;
using zarntest::ReadFile;
using zarntest::TempDir;
using zarntest::WriteFile;

// The digest text of bytes, computed with the core digest directly.
std::string DigestText(const std::string& bytes)
{
    hlx::sha1 context;
    if (!bytes.empty())
        context.input(bytes.data(), bytes.size());
    char text[41];
    HLX::DigestToText(context.result(), text);
    return text;
}

std::string DigestText(const HLX::ManifestEntry& entry)
{
    char text[41];
    HLX::DigestToText(entry.m_digest, text);
    return text;
}

const std::string kZeroDigest(40, '0');

// Records what hashing reports; a hook may act on the files between blocks.
class RecordingVerify : public HLX::VerifyProgressCallback {
public:
    void Progress(uint64_t done, uint64_t total, bool& cancel) override
    {
        progress.emplace_back(done, total);
        if (hook)
            hook(progress.size());
        if (cancelAt && progress.size() >= cancelAt)
            cancel = true;
    }
    void Error(const char* text) override { errors.push_back(text); }

    std::vector<std::pair<uint64_t, uint64_t>> progress;
    std::vector<std::string> errors;
    size_t cancelAt = 0;
    std::function<void(size_t)> hook;
};

// Entry names and sizes in iteration order.
std::vector<std::pair<std::string, uint64_t>> Listing(const HLX::Manifest& manifest)
{
    std::vector<std::pair<std::string, uint64_t>> out;
    for (const auto& node : manifest.GetEntries())
        out.emplace_back(node.key.c_str(), node.value.m_size);
    return out;
}

std::set<std::string> FolderNames(const std::string& path)
{
    std::set<std::string> names;
    DIR* dir = opendir(path.c_str());
    while (dirent* d = dir ? readdir(dir) : nullptr) {
        if (strcmp(d->d_name, ".") != 0 && strcmp(d->d_name, "..") != 0)
            names.insert(d->d_name);
    }
    if (dir)
        closedir(dir);
    return names;
}

HLX::ManifestEntry Entry(const char* name, uint64_t size, const std::string& digestText)
{
    HLX::ManifestEntry entry;
    entry.m_name = name;
    entry.m_size = size;
    HLX::TextToDigest(digestText.c_str(), entry.m_digest);
    return entry;
}

class ManifestTest : public testing::Test {
protected:
    // Reads one manifest from text through a real stream, as files are read.
    bool ReadText(HLX::Manifest& manifest, const std::string& text)
    {
        std::string path = dir / "read.txt";
        WriteFile(path, text);
        FILE* file = fopen(path.c_str(), "r");
        EXPECT_NE(file, nullptr);
        bool ok = manifest.ReadFrom(file);
        fclose(file);
        return ok;
    }

    TempDir dir;
};

// ------------------------------------------------------------------------------------------
// Text form

TEST_F(ManifestTest, WritesVersionEntriesInKeyOrderAndEndLine)
{
    HLX::Manifest manifest;
    manifest.SetVersion("1.2");
    std::string digestB = DigestText("abc");
    manifest.SetEntry(Entry("b", 3, digestB));
    manifest.SetEntry(Entry("a\\x.dat", 0, DigestText("")));

    std::string path = dir / "manifest.txt";
    ASSERT_TRUE(manifest.SaveToFile(path.c_str()));
    EXPECT_EQ(ReadFile(path), "version 1.2\n"
                              "a\\x.dat:" + DigestText("") + ":0\n"
                              "b:" + digestB + ":3\n"
                              "f\n");
    EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{"manifest.txt"});
}

TEST_F(ManifestTest, RoundTripKeepsVersionEntriesAndSizesAbove4GiB)
{
    HLX::Manifest manifest;
    manifest.SetVersion("2011.07.14-r3");
    manifest.SetEntry(Entry("data\\a long folder name with spaces\\archive.pak", 6000000000ULL, DigestText("x")));
    manifest.SetEntry(Entry("zarn.exe", 123, DigestText("y")));

    std::string path = dir / "manifest.txt";
    ASSERT_TRUE(manifest.SaveToFile(path.c_str()));
    HLX::Manifest loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path.c_str()));
    EXPECT_STREQ(loaded.GetVersion(), "2011.07.14-r3");
    EXPECT_TRUE(loaded == manifest);
    EXPECT_EQ(loaded.TotalSize(), 6000000123ULL);
}

struct ReadCase {
    const char* label;
    std::string text;
    bool readOk;
    const char* version;
    std::vector<std::pair<std::string, uint64_t>> entries;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.label;
}

const std::string kD1 = "0123456789abcdef0123456789abcdef01234567";
const std::string kD2 = "fedcba9876543210fedcba9876543210fedcba98";

class ManifestReadTest : public ManifestTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ManifestReadTest, ReadsEntries)
{
    const ReadCase& c = GetParam();
    HLX::Manifest manifest;
    EXPECT_EQ(ReadText(manifest, c.text), c.readOk);
    EXPECT_STREQ(manifest.GetVersion(), c.version);
    EXPECT_EQ(Listing(manifest), c.entries);
}

INSTANTIATE_TEST_SUITE_P(Texts, ManifestReadTest, testing::Values(
    ReadCase{"crlf", "version 7\r\nb:" + kD1 + ":3\r\na:" + kD2 + ":12\r\nf\r\n", true, "7",
             {{"a", 12}, {"b", 3}}},
    ReadCase{"first_token_ignored", "anything  \t 8 trailing\nx:" + kD1 + ":1\nf\n", true, "8", {{"x", 1}}},
    ReadCase{"after_end_line_ignored", "version 1\na:" + kD1 + ":1\nf\nb:" + kD1 + ":2\n", true, "1", {{"a", 1}}},
    ReadCase{"no_end_line", "version 1\na:" + kD1 + ":1\nb:" + kD1 + ":2", true, "1", {{"a", 1}, {"b", 2}}},
    ReadCase{"first_duplicate_kept", "version 1\na:" + kD1 + ":1\na:" + kD2 + ":9\nf\n", true, "1", {{"a", 1}}},
    ReadCase{"one_colon_and_none_skipped", "version 1\na:" + kD1 + "\nplain line\n\nc:" + kD1 + ":4\nf\n", true, "1",
             {{"c", 4}}},
    ReadCase{"size_stops_at_non_digit", "version 1\na:" + kD1 + ":42abc\nf\n", true, "1", {{"a", 42}}},
    ReadCase{"size_overflow_rejected", "version 1\na:" + kD1 + ":99999999999999999999999\nb:" + kD1 + ":1\nf\n", true,
             "1", {{"b", 1}}},
    // A line over the buffer is dropped whole: neither its cut head nor its tail becomes an entry.
    ReadCase{"long_line_tail_not_an_entry", "version 1\n" + std::string(1023, 'x') + "evil:" + kD1 + ":7\nok:" + kD1 +
             ":1\nf\n", true, "1", {{"ok", 1}}},
    ReadCase{"long_line_head_not_an_entry", "version 1\nbig:" + kD1 + ":" + std::string(1100, '1') + "\nf\n", true,
             "1", {}},
    ReadCase{"line_of_1023_accepted", "version 1\n" + std::string(1023 - 43, 'n') + ":" + kD1 + ":5\nf\n", true, "1",
             {{std::string(1023 - 43, 'n'), 5}}},
    ReadCase{"long_version_line", "version " + std::string(1100, '9') + "\na:" + kD1 + ":1\nf\n", false, "", {}},
    ReadCase{"empty_file", "", false, "", {}},
    ReadCase{"version_missing", "version\na:" + kD1 + ":1\nf\n", false, "", {}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.label); });

TEST_F(ManifestTest, LoadingFailsOnlyForWhatCannotBeOpenedOrRead)
{
    HLX::Manifest manifest;
    EXPECT_FALSE(manifest.LoadFromFile((dir / "missing.txt").c_str()));
    MakeDirs(dir / "folder");
    EXPECT_FALSE(manifest.LoadFromFile((dir / "folder").c_str()));
    WriteFile(dir / "empty.txt", "");
    EXPECT_TRUE(manifest.LoadFromFile((dir / "empty.txt").c_str()));
    EXPECT_EQ(manifest.GetEntryCount(), 0u);
}

TEST_F(ManifestTest, UpperCaseDigestNeverEqualsHashedOne)
{
    std::string upper = DigestText("abc");
    for (char& c : upper)
        c = char(toupper(c));
    HLX::Manifest manifest;
    ASSERT_TRUE(ReadText(manifest, "version 1\na:" + upper + ":3\nf\n"));
    const HLX::ManifestEntry* entry = manifest.FindEntry("a");
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(DigestText(*entry), DigestText("abc"));
}

TEST_F(ManifestTest, SeveralManifestsBackToBackInOneFile)
{
    std::string path = dir / "recovery.manifest";
    FILE* out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    for (int v = 1; v <= 3; v++) {
        HLX::Manifest m;
        m.SetVersion(std::to_string(v).c_str());
        for (int i = 0; i < v; i++) {
            std::string name = "file" + std::to_string(i);
            m.SetEntry(Entry(name.c_str(), uint64_t(v * 10 + i), DigestText(std::to_string(i))));
        }
        ASSERT_TRUE(m.WriteTo(out));
    }
    fclose(out);

    FILE* in = fopen(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    std::vector<HLX::Manifest> manifests;
    for (;;) {
        HLX::Manifest m;
        if (!m.ReadFrom(in))
            break;
        manifests.push_back(m);
    }
    fclose(in);

    ASSERT_EQ(manifests.size(), 3u);
    for (int v = 1; v <= 3; v++) {
        const HLX::Manifest& m = manifests[size_t(v - 1)];
        EXPECT_STREQ(m.GetVersion(), std::to_string(v).c_str());
        ASSERT_EQ(m.GetEntryCount(), size_t(v));
        EXPECT_EQ(m.FindEntry("file0")->m_size, uint64_t(v * 10));
        EXPECT_EQ(DigestText(*m.FindEntry("file0")), DigestText("0"));
    }
}

// ------------------------------------------------------------------------------------------
// Scanning and hashing

class ManifestTreeTest : public ManifestTest {
protected:
    void SetUp() override
    {
        root = dir / "game";
        MakeDirs(root + "/sub/deeper");
        MakeDirs(root + "/empty");
        MakeDirs(dir / "outside");
        WriteFile(dir / "outside/secret", "not part of the tree");
        contents = {
            {"a.txt", "hello"},
            {"empty.dat", ""},
            {"sub/b.bin", std::string(150000, 'b') + "tail"},
            {"sub/deeper/c", "c"},
            {"Foo.PDB", "symbols"},
            {"sub/x.pdb.txt", "symbols"},
        };
        for (const auto& [name, bytes] : contents)
            WriteFile(root + "/" + name, bytes);
        ASSERT_EQ(symlink((dir / "outside").c_str(), (root + "/linked").c_str()), 0);
        ASSERT_EQ(symlink((dir / "outside/secret").c_str(), (root + "/sub/link.dat").c_str()), 0);
        ASSERT_EQ(mkfifo((root + "/pipe").c_str(), 0600), 0);
    }

    std::string root;
    std::vector<std::pair<std::string, std::string>> contents;
};

TEST_F(ManifestTreeTest, BuildListsRegularFilesWithCoreDigests)
{
    HLX::Manifest manifest;
    manifest.SetRootDir(root.c_str());
    RecordingVerify verify;
    ASSERT_TRUE(manifest.Build("", false, &verify));

    // Program databases, links, the pipe and empty folders are not part of a version.
    std::vector<std::pair<std::string, uint64_t>> expected = {
        {"a.txt", 5}, {"empty.dat", 0}, {"sub\\b.bin", 150004}, {"sub\\deeper\\c", 1}};
    EXPECT_EQ(Listing(manifest), expected);
    EXPECT_EQ(DigestText(*manifest.FindEntry("a.txt")), DigestText("hello"));
    EXPECT_EQ(DigestText(*manifest.FindEntry("empty.dat")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(DigestText(*manifest.FindEntry("sub\\b.bin")), DigestText(std::string(150000, 'b') + "tail"));
    EXPECT_EQ(DigestText(*manifest.FindEntry("sub\\deeper\\c")), DigestText("c"));
    EXPECT_TRUE(verify.errors.empty());

    // Progress runs against the total, block by block, ending at the total.
    ASSERT_FALSE(verify.progress.empty());
    EXPECT_EQ(verify.progress.back(), std::make_pair(uint64_t(150010), uint64_t(150010)));
    std::vector<uint64_t> done;
    for (const auto& p : verify.progress)
        done.push_back(p.first);
    EXPECT_EQ(done, (std::vector<uint64_t>{5, 65541, 131077, 150009, 150010}));
}

TEST_F(ManifestTreeTest, ScanStoresSizesOnlyAndSubfolderNamesKeepTheirPrefix)
{
    HLX::Manifest manifest;
    manifest.SetRootDir(root.c_str());
    ASSERT_TRUE(manifest.ScanDirectory("sub"));
    std::vector<std::pair<std::string, uint64_t>> expected = {{"sub\\b.bin", 150004}, {"sub\\deeper\\c", 1}};
    EXPECT_EQ(Listing(manifest), expected);
    EXPECT_EQ(DigestText(*manifest.FindEntry("sub\\b.bin")), kZeroDigest);
}

// Swaps "sub" for a link to the outside folder the moment the scan is about to enter it, after it
// was listed as a folder.
std::string g_outside;

void SwapSubForLink(int parent, const char* name)
{
    if (strcmp(name, "sub") != 0 || g_outside.empty())
        return;
    ASSERT_EQ(0, renameat(parent, name, parent, "sub-away"));
    ASSERT_EQ(0, symlinkat(g_outside.c_str(), parent, name));
    g_outside.clear();
}

TEST_F(ManifestTreeTest, AFolderSwappedForALinkMidScanIsNotEntered)
{
    HLX::Manifest manifest;
    manifest.SetRootDir(root.c_str());
    g_outside = dir / "outside";
    HLX::fs::SetOpenFolderHook(SwapSubForLink);
    ::testing::internal::CaptureStderr();
    bool scanned = manifest.ScanDirectory("");
    ::testing::internal::GetCapturedStderr();
    HLX::fs::SetOpenFolderHook(nullptr);
    EXPECT_TRUE(g_outside.empty()) << "the scan never came to the folder";
    EXPECT_FALSE(scanned);
    EXPECT_EQ(manifest.FindEntry("sub\\secret"), nullptr);
}

TEST_F(ManifestTreeTest, ScanOfMissingFolderFails)
{
    HLX::Manifest manifest;
    manifest.SetRootDir((dir / "nothing").c_str());
    EXPECT_FALSE(manifest.Build("", false, nullptr));
}

TEST_F(ManifestTreeTest, AddAndHashReportsAgainstTheFileSize)
{
    HLX::Manifest manifest;
    manifest.SetRootDir(root.c_str());
    RecordingVerify verify;
    ASSERT_TRUE(manifest.AddAndHash("sub\\b.bin", false, &verify));
    EXPECT_EQ(DigestText(*manifest.FindEntry("sub\\b.bin")), DigestText(std::string(150000, 'b') + "tail"));
    ASSERT_EQ(verify.progress.size(), 3u);
    EXPECT_EQ(verify.progress.back(), std::make_pair(uint64_t(150004), uint64_t(150004)));
}

TEST_F(ManifestTreeTest, MissingFileIsReportedAndFails)
{
    HLX::Manifest manifest;
    manifest.SetRootDir(root.c_str());
    EXPECT_FALSE(manifest.AddAndHash("sub\\gone.dat", false, nullptr));

    HLX::ManifestEntry entry;
    entry.m_name = "sub\\gone.dat";
    RecordingVerify verify;
    HLX::VerifyCallbackBridge bridge(&verify, 0);
    EXPECT_FALSE(HLX::Manifest::HashFile(entry, root.c_str(), false, &bridge));
    EXPECT_EQ(verify.errors, std::vector<std::string>{"File " + root + "\\sub\\gone.dat not found"});
}

TEST_F(ManifestTreeTest, CancelStopsHashingAndKeepsTheDigest)
{
    HLX::Manifest manifest;
    manifest.SetRootDir(root.c_str());
    ASSERT_TRUE(manifest.ScanDirectory(""));
    RecordingVerify verify;
    verify.cancelAt = 2; // during sub\b.bin
    EXPECT_FALSE(manifest.ComputeDigests(&verify));
    EXPECT_EQ(verify.progress.size(), 2u);
    EXPECT_TRUE(verify.errors.empty());
    EXPECT_EQ(DigestText(*manifest.FindEntry("a.txt")), DigestText("hello"));
    EXPECT_EQ(DigestText(*manifest.FindEntry("sub\\b.bin")), kZeroDigest);
    EXPECT_EQ(DigestText(*manifest.FindEntry("sub\\deeper\\c")), kZeroDigest);
}

TEST_F(ManifestTest, ComputeDigestsOfEmptyManifestCallsNothing)
{
    HLX::Manifest manifest;
    RecordingVerify verify;
    EXPECT_TRUE(manifest.ComputeDigests(&verify));
    EXPECT_TRUE(verify.progress.empty());
}

// A file that changes between two reads must not yield a digest of some other length. The hash
// reads four 64 KiB blocks at a time and reports each block.
struct ChangeCase {
    const char* label;
    size_t initialSize;
    long newSize; // what the file becomes once the first block is reported
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.label;
}

class ManifestChangeTest : public ManifestTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(ManifestChangeTest, FileChangingSizeWhileHashedFails)
{
    const ChangeCase& c = GetParam();
    std::string path = dir / "f.bin";
    WriteFile(path, std::string(c.initialSize, 'q'));

    HLX::Manifest manifest;
    manifest.SetRootDir(dir.path().c_str());
    ASSERT_TRUE(manifest.AddFile("f.bin"));
    RecordingVerify verify;
    verify.hook = [&](size_t call) {
        if (call == 1) {
            ASSERT_EQ(truncate(path.c_str(), c.newSize), 0);
        }
    };
    EXPECT_FALSE(manifest.ComputeDigests(&verify));
    EXPECT_EQ(verify.errors, std::vector<std::string>{"File " + dir.path() + "\\f.bin changed size while being read"});
    EXPECT_EQ(manifest.FindEntry("f.bin")->m_size, c.initialSize);
    EXPECT_EQ(DigestText(*manifest.FindEntry("f.bin")), kZeroDigest);
}

INSTANTIATE_TEST_SUITE_P(Changes, ManifestChangeTest, testing::Values(
    ChangeCase{"shrinks_mid_file", 600000, 300000},
    ChangeCase{"shrinks_to_block_end", 600000, 262144},
    ChangeCase{"grows_mid_file", 200000, 300000},
    ChangeCase{"grows_after_last_block", 100, 101}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.label); });

TEST_F(ManifestTest, ComposedPathThatDoesNotFitFails)
{
    std::string root = dir.path() + "/" + std::string(200, 'r');
    MakeDirs(root);
    std::string name(900, 'n');
    WriteFile(root + "/" + name.substr(0, 200), "x");

    HLX::ManifestEntry entry;
    entry.m_name = name.c_str();
    RecordingVerify verify;
    HLX::VerifyCallbackBridge bridge(&verify, 0);
    EXPECT_FALSE(HLX::Manifest::HashFile(entry, root.c_str(), true, &bridge));
    ASSERT_EQ(verify.errors.size(), 1u);
    EXPECT_EQ(verify.errors[0].rfind("Path too long: ", 0), 0u);
}

// ------------------------------------------------------------------------------------------
// Saving

TEST_F(ManifestTest, WriteToFullDeviceFails)
{
    FILE* full = fopen("/dev/full", "w");
    if (!full)
        GTEST_SKIP() << "no /dev/full";
    HLX::Manifest manifest;
    manifest.SetVersion("1");
    manifest.SetEntry(Entry("a", 1, kD1));
    EXPECT_FALSE(manifest.WriteTo(full));
    fclose(full);
}

TEST_F(ManifestTest, SaveIntoFolderThatIsAFileFails)
{
    WriteFile(dir / "local", "a file where the folder must be");
    HLX::Manifest manifest;
    manifest.SetVersion("1");
    EXPECT_FALSE(manifest.SaveToFile((dir / "local/manifest.txt").c_str()));
    EXPECT_EQ(ReadFile(dir / "local"), "a file where the folder must be");
}

TEST_F(ManifestTest, SaveOverAFolderFailsAndLeavesNoTemporaryFile)
{
    MakeDirs(dir / "manifest.txt/inside");
    HLX::Manifest manifest;
    manifest.SetVersion("1");
    EXPECT_FALSE(manifest.SaveToFile((dir / "manifest.txt").c_str()));
    EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{"manifest.txt"});
    EXPECT_EQ(FolderNames(dir / "manifest.txt"), std::set<std::string>{"inside"});
}

TEST_F(ManifestTest, OnlyTheTemporaryFilesOfCutShortSavesAreRemoved)
{
    const std::set<std::string> kept = {"manifest.txt", "manifest.txt.tmp", "manifest.txt.tmp12",
                                        "manifest.txt.tmp12.", "manifest.txt.tmpx.1", "manifest.txt.tmp1.2.bak",
                                        "other.txt.tmp1.2", "manifest.txt.journal", "xmanifest.txt.tmp1.2"};
    for (const std::string& name : kept)
        WriteFile(dir / name, "keep");
    WriteFile(dir / "manifest.txt.tmp4242.0", "version 2\n");
    WriteFile(dir / "manifest.txt.tmp1.17", "version 2\n");
    MakeDirs(dir / "manifest.txt.tmp3.4/inside"); // not a file a save writes
    std::set<std::string> expected = kept;
    expected.insert("manifest.txt.tmp3.4");

    EXPECT_TRUE(HLX::Manifest::RemoveStaleSaveFiles((dir / "manifest.txt").c_str()));
    EXPECT_EQ(FolderNames(dir.path()), expected);
}

TEST_F(ManifestTest, SaveThatRunsOutOfSpaceKeepsThePreviousFile)
{
    std::string path = dir / "manifest.txt";
    const std::string previous = "version 1\na:" + kD1 + ":1\nf\n";
    WriteFile(path, previous);

    HLX::Manifest manifest;
    manifest.SetVersion("2");
    for (int i = 0; i < 200; i++)
        manifest.SetEntry(Entry(("data\\file" + std::to_string(i)).c_str(), uint64_t(i), kD2));

    // A file-size limit makes writes fail as a full disk does, also for root.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    sighandler_t oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool saved_ok = manifest.SaveToFile(path.c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(ReadFile(path), previous);
    EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{"manifest.txt"});
}

TEST_F(ManifestTest, EntryWithUnwritableNameFailsTheWrite)
{
    HLX::Manifest manifest;
    manifest.SetVersion("1");
    manifest.SetEntry(Entry("bad:name", 1, kD1));
    std::string path = dir / "manifest.txt";
    EXPECT_FALSE(manifest.SaveToFile(path.c_str()));
    EXPECT_EQ(FolderNames(dir.path()), std::set<std::string>{});
}

// ------------------------------------------------------------------------------------------
// Comparison and set operations

TEST_F(ManifestTest, ContainsBySizeOrByWholeEntry)
{
    HLX::Manifest mine;
    mine.SetEntry(Entry("a", 1, kD1));
    mine.SetEntry(Entry("b", 2, kD1));
    HLX::Manifest sameSizes;
    sameSizes.SetEntry(Entry("a", 1, kD2));
    HLX::Manifest otherSize;
    otherSize.SetEntry(Entry("a", 5, kD1));
    HLX::Manifest missing;
    missing.SetEntry(Entry("c", 1, kD1));
    HLX::Manifest subset;
    subset.SetEntry(Entry("b", 2, kD1));

    EXPECT_TRUE(mine.Contains(sameSizes, true));
    EXPECT_FALSE(mine.Contains(sameSizes, false));
    EXPECT_FALSE(mine.Contains(otherSize, true));
    EXPECT_FALSE(mine.Contains(missing, true));
    EXPECT_TRUE(mine.Contains(subset, false));
    EXPECT_FALSE(subset.Contains(mine, true));
    EXPECT_FALSE(mine == subset);
    HLX::Manifest copy(mine);
    EXPECT_TRUE(copy == mine);
    copy.SetEntry(Entry("b", 2, kD2));
    EXPECT_FALSE(copy == mine);
}

TEST_F(ManifestTest, RemoveKeepAndMergeWorkByName)
{
    HLX::Manifest base;
    for (const char* name : {"a", "b", "c", "d"})
        base.SetEntry(Entry(name, 1, kD1));
    HLX::Manifest other;
    other.SetEntry(Entry("b", 9, kD2));
    other.SetEntry(Entry("d", 9, kD2));
    other.SetEntry(Entry("z", 9, kD2));

    HLX::Manifest removed(base);
    removed.RemoveEntriesOf(other);
    EXPECT_EQ(Listing(removed), (std::vector<std::pair<std::string, uint64_t>>{{"a", 1}, {"c", 1}}));

    HLX::Manifest kept(base);
    kept.KeepOnlyEntriesOf(other);
    EXPECT_EQ(Listing(kept), (std::vector<std::pair<std::string, uint64_t>>{{"b", 1}, {"d", 1}}));

    HLX::Manifest merged(base);
    merged.MergeFrom(other);
    EXPECT_EQ(Listing(merged),
              (std::vector<std::pair<std::string, uint64_t>>{{"a", 1}, {"b", 9}, {"c", 1}, {"d", 9}, {"z", 9}}));
    EXPECT_EQ(DigestText(*merged.FindEntry("b")), kD2);
}

} // namespace

// A line the reader would reject is never written: the entry (or the version) would be lost when
// the manifest is read back, and the file would pass for complete.
TEST_F(ManifestTest, LineLongerThanTheReaderTakesFailsTheWrite)
{
    struct Case {
        const char* what;
        size_t nameLength;    // "<name>:<40 digits>:7" is 43 characters around the name
        size_t versionLength; // "version <version>"
        bool saved;
    } cases[] = {
        {"longest entry line that fits", 1023 - 43, 1, true},
        {"entry line one character longer", 1024 - 43, 1, false},
        {"longest version line that fits", 1, 1023 - 8, true},
        {"version line one character longer", 1, 1024 - 8, false},
    };
    for (const Case& c : cases) {
        HLX::Manifest manifest;
        manifest.SetVersion(std::string(c.versionLength, 'v').c_str());
        manifest.SetEntry(Entry(std::string(c.nameLength, 'n').c_str(), 7, kD1));
        std::string path = dir / "manifest.txt";
        remove(path.c_str());
        EXPECT_EQ(manifest.SaveToFile(path.c_str()), c.saved) << c.what;
        if (!c.saved)
            continue;
        HLX::Manifest loaded;
        ASSERT_TRUE(loaded.LoadFromFile(path.c_str())) << c.what;
        EXPECT_STREQ(loaded.GetVersion(), manifest.GetVersion()) << c.what;
        EXPECT_TRUE(loaded == manifest) << c.what;
    }
}
