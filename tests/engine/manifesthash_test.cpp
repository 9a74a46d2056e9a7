// Hashing on several threads gives what hashing on one gives: the same manifest, the same reports
// in the same order, the same stop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "manifest.h"
#include "support/tempdir.h"
#include "support/testdata.h"

namespace {

using zarntest::Noise;
using zarntest::TempDir;
using zarntest::WriteTree;

class Recording : public HLX::VerifyProgressCallback {
public:
    explicit Recording(size_t cancelAt) : m_cancelAt(cancelAt), m_thread(std::this_thread::get_id()) {}
    void Progress(uint64_t done, uint64_t total, bool& cancel) override
    {
        onCallerThread = onCallerThread && std::this_thread::get_id() == m_thread;
        progress.emplace_back(done, total);
        if (m_cancelAt && progress.size() >= m_cancelAt)
            cancel = true;
    }
    void Error(const char* text) override
    {
        onCallerThread = onCallerThread && std::this_thread::get_id() == m_thread;
        errors.push_back(text);
    }

    std::vector<std::pair<uint64_t, uint64_t>> progress;
    std::vector<std::string> errors;
    bool onCallerThread = true;

private:
    size_t m_cancelAt;
    std::thread::id m_thread;
};

struct Outcome {
    bool ok;
    std::string text; // the manifest as written
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    std::vector<std::string> errors;
    bool onCallerThread;
};

std::string Written(const HLX::Manifest& manifest)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&buffer, &size);
    EXPECT_TRUE(manifest.WriteTo(file));
    fclose(file);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

// Hashes a copy of scanned (so every run starts from the same sizes) on threads threads.
Outcome Hash(const HLX::Manifest& scanned, unsigned threads, size_t cancelAt = 0)
{
    HLX::Manifest manifest(scanned);
    Recording recording(cancelAt);
    Outcome out;
    out.ok = manifest.ComputeDigests(&recording, threads);
    out.text = Written(manifest);
    out.progress = recording.progress;
    out.errors = recording.errors;
    out.onCallerThread = recording.onCallerThread;
    return out;
}

// While it lives, HashFile appends a byte to the file at path after each read of it.
class GrowAfterEachRead {
public:
    explicit GrowAfterEachRead(const std::string& path) : m_fd(open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC))
    {
        EXPECT_GE(m_fd, 0) << path;
        s_fd = m_fd;
        s_name = path.substr(path.rfind('/') + 1);
        HLX::SetHashReadHook(Grow);
    }
    ~GrowAfterEachRead()
    {
        HLX::SetHashReadHook(nullptr);
        if (m_fd >= 0)
            close(m_fd);
    }

private:
    static void Grow(const char* path)
    {
        const std::string read = path;
        if (read.size() > s_name.size() && read.compare(read.size() - s_name.size(), s_name.size(), s_name) == 0) {
            EXPECT_EQ(write(s_fd, "x", 1), 1);
        }
    }

    int m_fd;
    static int s_fd;
    static std::string s_name;
};

int GrowAfterEachRead::s_fd = -1;
std::string GrowAfterEachRead::s_name;

class ManifestHashTest : public testing::Test {
protected:
    void SetUp() override
    {
        zarntest::Tree tree;
        for (int i = 0; i < 60; ++i)
            tree["small/f" + std::to_string(i)] = Noise(size_t(i * 997 % 5000), uint32_t(i));
        for (int i = 0; i < 6; ++i)
            tree["empty/e" + std::to_string(i)] = "";
        tree["large/a.bin"] = Noise(3 * 65536 + 17, 100);
        tree["large/b.bin"] = Noise(2 * 1024 * 1024, 101);
        tree["large/exact.bin"] = Noise(4 * 65536, 102);
        WriteTree(dir.path(), tree);
        scanned.SetRootDir(dir.path().c_str());
        scanned.SetVersion("1");
    }

    TempDir dir;
    HLX::Manifest scanned;
};

const unsigned kThreadCounts[] = {2, 3, 8};

TEST_F(ManifestHashTest, SeveralThreadsGiveWhatOneGives)
{
    ASSERT_TRUE(scanned.ScanDirectory(""));
    Outcome one = Hash(scanned, 1);
    ASSERT_TRUE(one.ok);
    ASSERT_GT(one.progress.size(), 40u);
    for (unsigned threads : kThreadCounts) {
        Outcome many = Hash(scanned, threads);
        EXPECT_TRUE(many.ok) << threads;
        EXPECT_EQ(many.text, one.text) << threads;
        EXPECT_EQ(many.progress, one.progress) << threads;
        EXPECT_EQ(many.errors, one.errors) << threads;
        EXPECT_TRUE(many.onCallerThread) << threads;
    }
}

// Cancelled half-way: the files hashed before the cancel have their digests, the one being hashed
// and all after it keep what the scan gave them.
TEST_F(ManifestHashTest, CancelHalfWayLeavesWhatOneThreadLeaves)
{
    ASSERT_TRUE(scanned.ScanDirectory(""));
    size_t calls = Hash(scanned, 1).progress.size();
    for (size_t cancelAt : {size_t(1), calls / 2, calls}) {
        Outcome one = Hash(scanned, 1, cancelAt);
        EXPECT_FALSE(one.ok);
        EXPECT_EQ(one.progress.size(), cancelAt);
        for (unsigned threads : kThreadCounts) {
            Outcome many = Hash(scanned, threads, cancelAt);
            EXPECT_FALSE(many.ok) << threads << " threads, cancel at " << cancelAt;
            EXPECT_EQ(many.text, one.text) << threads << " threads, cancel at " << cancelAt;
            EXPECT_EQ(many.progress, one.progress) << threads << " threads, cancel at " << cancelAt;
            EXPECT_TRUE(many.errors.empty());
        }
    }
}

// Files that go missing or change size while the tree is hashed fail the hash where one thread
// fails it: the same error, the files before it hashed, the rest untouched.
TEST_F(ManifestHashTest, FileChangingWhileHashedFailsWhereOneThreadFails)
{
    std::string growing = dir / "large/growing.bin";
    zarntest::WriteFile(growing, Noise(3 * 1024 * 1024, 103));
    zarntest::WriteFile(dir / "small/gone", "about to go");
    ASSERT_TRUE(scanned.ScanDirectory(""));
    ASSERT_EQ(unlink((dir / "small/gone").c_str()), 0);

    // Every read of the file sees it grow: one more byte after each read, on whichever thread reads.
    Outcome one;
    std::vector<Outcome> many;
    {
        GrowAfterEachRead grows(growing);
        one = Hash(scanned, 1);
        for (unsigned threads : kThreadCounts)
            many.push_back(Hash(scanned, threads));
    }

    EXPECT_FALSE(one.ok);
    ASSERT_EQ(one.errors.size(), 1u);
    EXPECT_EQ(one.errors[0], "File " + dir.path() + "\\large\\growing.bin changed size while being read");
    for (size_t i = 0; i < many.size(); ++i) {
        EXPECT_FALSE(many[i].ok) << kThreadCounts[i];
        EXPECT_EQ(many[i].text, one.text) << kThreadCounts[i];
        EXPECT_EQ(many[i].errors, one.errors) << kThreadCounts[i];
    }

    // Without the growing file the walk goes on to the one that went missing.
    ASSERT_EQ(unlink(growing.c_str()), 0);
    HLX::Manifest rest(scanned);
    rest.GetEntries().erase(rest.GetEntries().find_as("large\\growing.bin"));
    Outcome oneRest = Hash(rest, 1);
    EXPECT_FALSE(oneRest.ok);
    EXPECT_EQ(oneRest.errors, std::vector<std::string>{"File " + dir.path() + "\\small\\gone not found"});
    for (unsigned threads : kThreadCounts) {
        Outcome manyRest = Hash(rest, threads);
        EXPECT_FALSE(manyRest.ok);
        EXPECT_EQ(manyRest.text, oneRest.text) << threads;
        EXPECT_EQ(manyRest.progress, oneRest.progress) << threads;
        EXPECT_EQ(manyRest.errors, oneRest.errors) << threads;
    }
}

} // namespace
