// What reaches the disk before what, in one real update: the files the update wrote are flushed
// before the first rename into the game folder, each journal line before its rename, and the
// folders the moves changed before the new local manifest replaces the old one. A failed flush
// fails the move and leaves the old version in place.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "depotconfig.h"
#include "support/depotfixture.h"
#include "manifest.h"
#include "patchingdirector.h"
#include "platform/fs.h"
#include "support/patchserver.h"
#include "support/recordingcallbacks.h"
#include "support/tempdir.h"

namespace stdfs = std::filesystem;
using Tree = std::map<std::string, std::string>;
using zarntest::Noise;

namespace {

// folders: that many more folders, each with a file that version two changes (an update that
// touches files all over the game).
Tree VersionOne(int folders)
{
    Tree t;
    for (int i = 0; i < folders; ++i)
        t["many/f" + std::to_string(i) + "/a.dat"] = Noise(2000, 100 + i);
    for (int i = 0; i < 4; ++i)
        t["data/pack" + std::to_string(i) + ".dat"] = Noise(20000 + 1000 * i, 10 + i);
    t["zarn.exe"] = Noise(30000, 1);
    t["data/old-only.dat"] = Noise(5000, 2);
    t["same.txt"] = Noise(3000, 3);
    return t;
}

Tree VersionTwo(int folders)
{
    Tree t = VersionOne(folders);
    for (int i = 0; i < folders; ++i)
        t["many/f" + std::to_string(i) + "/a.dat"].replace(10, 12, "changed in 2");
    t["data/pack0.dat"].replace(5000, 12, "changed in 2");
    t["data/pack2.dat"].replace(100, 12, "changed in 2");
    t["zarn.exe"] += "more code";
    t.erase("data/old-only.dat");
    t["maps/deep/new.map"] = Noise(9000, 4); // in folders that version one lacks
    return t;
}

struct Call {
    std::string call;
    std::string path;
    std::string other;
    std::string journal;            // "syncfile" of the journal: what it held then
    std::set<std::string> folders;  // first "rename" and "replace": the game folder's folders then
};

// What the hook sees; a plain function pointer reaches it through these.
std::vector<Call> g_calls;
std::string g_local;
std::function<int(const Call&)> g_fail;

std::string Normal(const std::string& path)
{
    return stdfs::path(path).lexically_normal().string();
}

std::string Parent(const std::string& path)
{
    return stdfs::path(Normal(path)).parent_path().string();
}

// The file system a path lies on; a folder removed since lay on its closest remaining parent's.
dev_t DeviceOf(std::string path)
{
    struct stat info;
    while (stat(path.c_str(), &info) != 0 && path.size() > 1)
        path = stdfs::path(path).parent_path().string();
    return info.st_dev;
}

std::set<std::string> FoldersBelow(const std::string& root)
{
    std::set<std::string> folders;
    std::error_code ec;
    for (auto it = stdfs::recursive_directory_iterator(root, ec); it != stdfs::recursive_directory_iterator(); ++it) {
        if (it->is_directory())
            folders.insert(Normal(it->path().string()));
    }
    return folders;
}

int Record(const char* call, const char* path, const char* other)
{
    Call c{call, Normal(path), *other ? Normal(other) : "", "", {}};
    if (c.call == "syncfile" && c.path == g_local + "/manifest.txt.journal") {
        c.journal = zarntest::ReadFile(c.path);
        std::replace(c.journal.begin(), c.journal.end(), '\\', '/');
    }
    bool firstRename = c.call == "rename" &&
                       std::none_of(g_calls.begin(), g_calls.end(), [](const Call& k) { return k.call == "rename"; });
    if (firstRename || c.call == "replace")
        c.folders = FoldersBelow(g_local);
    g_calls.push_back(c);
    return g_fail ? g_fail(c) : 0;
}

size_t Count(const std::string& call)
{
    return std::count_if(g_calls.begin(), g_calls.end(), [&](const Call& c) { return c.call == call; });
}

class DirectorFlushOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_v1 = VersionOne(ExtraFolders());
        m_v2 = VersionTwo(ExtraFolders());
        zarntest::WriteTree(m_tmp / "v1", m_v1);
        zarntest::WriteTree(m_tmp / "v2", m_v2);
        zarntest::PatchServerOptions options;
        options.versions = {{"1", m_tmp / "v1", ""}, {"2", m_tmp / "v2", ""}};
        ASSERT_TRUE(m_server.Build(options, m_tmp.path()));
        m_local = Normal(m_tmp / "game");
        m_depot = zarntest::GameDepot(m_local, m_server.RemoteUrl());
        g_calls.clear();
        g_local = m_local;
        g_fail = nullptr;
    }

    void TearDown() override
    {
        HLX::fs::SetCallHook(nullptr);
        g_fail = nullptr;
    }

    virtual int ExtraFolders() const = 0;

    void Install(const Tree& files, const char* version)
    {
        zarntest::WriteTree(m_local, files);
        zarntest::WriteFile(m_local + "/manifest.txt",
                            m_server.Body(std::string(version) + "/" + version + ".manifest"));
    }

    // One update with every ordering call recorded.
    bool Update(zarntest::RecordingCallbacks& callbacks, int* code)
    {
        HLX::PatchingDirector director(&callbacks);
        zarntest::ConfigureDirector(m_depot, director);
        HLX::fs::SetCallHook(Record);
        bool ran = director.Run();
        HLX::fs::SetCallHook(nullptr);
        *code = director.GetResultCode();
        return ran;
    }

    std::string LocalVersion()
    {
        HLX::Manifest manifest;
        return manifest.LoadFromFile((m_local + "/manifest.txt").c_str()) ? manifest.GetVersion() : "";
    }

    zarntest::TempDir m_tmp;
    Tree m_v1;
    Tree m_v2;
    zarntest::PatchServer m_server;
    std::string m_local;
    HLX::DepotConfig m_depot;
};

struct OrderCase {
    const char* name;
    const char* installed;  // the version of the local manifest
    bool damage;            // a file both versions share is cut short: it is fetched whole
    int extraFolders;       // more folders with a changed file each
};

void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}

// The update's versions follow the case.
template <class Case>
class DirectorFlushCases : public DirectorFlushOrder, public ::testing::WithParamInterface<Case> {
protected:
    int ExtraFolders() const override { return this->GetParam().extraFolders; }
};

using DirectorFlushOrderCases = DirectorFlushCases<OrderCase>;

TEST_P(DirectorFlushOrderCases, NewFilesJournalLinesAndFoldersReachTheDiskFirst)
{
    const OrderCase& c = GetParam();
    Install(std::string(c.installed) == "1" ? m_v1 : m_v2, c.installed);
    if (c.damage)
        zarntest::WriteFile(m_local + "/same.txt", "cut short");

    zarntest::RecordingCallbacks callbacks;
    int code = 0;
    ASSERT_TRUE(Update(callbacks, &code));
    ASSERT_EQ(10, code);
    ASSERT_TRUE(zarntest::GameFiles(m_local) == m_v2);

    const std::string journal = m_local + "/manifest.txt.journal";
    const std::string manifest = m_local + "/manifest.txt";
    const std::string applyDir = m_local + "/New";
    const std::string patchDir = m_local + "/Download";
    auto under = [](const std::string& path, const std::string& dir) { return path.rfind(dir + "/", 0) == 0; };

    size_t firstRename = g_calls.size(), lastRename = 0, replace = g_calls.size();
    for (size_t i = 0; i < g_calls.size(); ++i) {
        if (g_calls[i].call == "rename") {
            firstRename = std::min(firstRename, i);
            lastRename = i;
        }
        if (g_calls[i].call == "replace" && g_calls[i].other == manifest)
            replace = std::min(replace, i);
    }
    ASSERT_LT(firstRename, g_calls.size()) << "no rename recorded";
    ASSERT_LT(replace, g_calls.size()) << "the local manifest was not replaced";
    ASSERT_LT(lastRename, replace);

    // 1. Every file the update wrote and then moved in: its file system flushed before any rename.
    bool movedWritten = false;
    for (size_t i = firstRename; i <= lastRename; ++i) {
        const Call& r = g_calls[i];
        if (r.call != "rename" || !(under(r.path, applyDir) || under(r.path, patchDir)))
            continue;
        movedWritten = true;
        bool flushed = false;
        for (size_t k = 0; k < firstRename; ++k)
            flushed = flushed || (g_calls[k].call == "syncfs" && (r.path == g_calls[k].path ||
                                                                 under(r.path, g_calls[k].path)));
        EXPECT_TRUE(flushed) << r.path << " was renamed before it was flushed";
    }
    EXPECT_TRUE(movedWritten);

    // 2. Each rename's journal line was on the disk before the rename.
    for (size_t i = firstRename; i <= lastRename; ++i) {
        const Call& r = g_calls[i];
        if (r.call != "rename")
            continue;
        std::string synced;
        for (size_t k = 0; k < i; ++k) {
            if (g_calls[k].call == "syncfile" && g_calls[k].path == journal)
                synced = g_calls[k].journal;
        }
        EXPECT_NE(std::string::npos, synced.find("from " + r.path + "\nto " + r.other + "\n"))
            << "the journal line of " << r.path << " -> " << r.other << " was not flushed before its rename";
    }

    // 3. Between the last rename and the manifest's: every folder the moves changed, and the parent
    // of every folder they made, flushed; one by one, or when there are many, with the whole file
    // system they lie on.
    std::set<std::string> flushedFolders;
    std::set<dev_t> flushedDevices;
    for (size_t k = lastRename + 1; k < replace; ++k) {
        if (g_calls[k].call == "syncdir")
            flushedFolders.insert(g_calls[k].path);
        if (g_calls[k].call == "syncfs")
            flushedDevices.insert(DeviceOf(g_calls[k].path));
    }
    std::set<std::string> changed;
    for (size_t i = firstRename; i <= lastRename; ++i) {
        if (g_calls[i].call == "rename") {
            changed.insert(Parent(g_calls[i].path));
            changed.insert(Parent(g_calls[i].other));
        }
    }
    for (const std::string& folder : g_calls[replace].folders) {
        if (!g_calls[firstRename].folders.count(folder))
            changed.insert(Parent(folder));
    }
    if (std::string(c.installed) == "1") {
        EXPECT_TRUE(changed.count(m_local + "/maps")) << "maps/deep was made by the moves";
    }
    const bool many = c.extraFolders > 0;
    EXPECT_EQ(many, !flushedDevices.empty()) << changed.size() << " changed folders";
    EXPECT_EQ(many, flushedFolders.empty()) << changed.size() << " changed folders";
    for (const std::string& folder : changed) {
        EXPECT_TRUE(flushedFolders.count(folder) || flushedDevices.count(DeviceOf(folder)))
            << folder << " was not flushed before the manifest";
    }
}

const OrderCase kOrderCases[] = {
    {"Update", "1", false, 0},
    {"UpdateWithRepair", "1", true, 0},
    {"RepairOnly", "2", true, 0},
    {"UpdateAllOver", "1", false, 20},
};

INSTANTIATE_TEST_SUITE_P(Director, DirectorFlushOrderCases, ::testing::ValuesIn(kOrderCases),
                         [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

struct FailCase {
    const char* name;
    const char* call;      // the call that fails with EIO
    bool afterRename;      // only once a rename was made
    int skip;              // calls of that kind let through first
    const char* message;   // the start of the error line that names it
    int extraFolders;      // more folders with a changed file each
};

void PrintTo(const FailCase& c, std::ostream* os)
{
    *os << c.name;
}

using DirectorFlushFailure = DirectorFlushCases<FailCase>;

TEST_P(DirectorFlushFailure, FailsTheMoveAndKeepsTheOldVersion)
{
    const FailCase& c = GetParam();
    Install(m_v1, "1");
    int seen = 0;
    bool failed = false;
    g_fail = [&](const Call& call) {
        if (failed || call.call != c.call || (c.afterRename && Count("rename") == 0) || seen++ < c.skip)
            return 0;
        failed = true;
        return EIO;
    };
    zarntest::RecordingCallbacks callbacks;
    int code = 0;
    EXPECT_FALSE(Update(callbacks, &code));
    EXPECT_TRUE(failed);
    EXPECT_EQ(109, code);
    std::vector<std::string> errors = callbacks.Errors();
    std::string all;
    for (const std::string& e : errors)
        all += e + "\n";
    EXPECT_NE(std::string::npos, all.find(c.message)) << all;
    EXPECT_NE(std::string::npos, all.find(strerror(EIO))) << all;
    EXPECT_NE(std::string::npos, all.find("Couldn't move files.")) << all;

    EXPECT_TRUE(zarntest::GameFiles(m_local) == m_v1);
    EXPECT_EQ("1", LocalVersion());
    EXPECT_FALSE(zarntest::Exists(m_local + "/manifest.txt.journal"));
}

const FailCase kFailCases[] = {
    {"NewFiles", "syncfs", false, 0, "Unable to flush the files in", 0},
    {"JournalLine", "syncfile", false, 1, "Unable to write the move journal: ", 0},
    {"Folders", "syncdir", true, 0, "Unable to flush folder", 0},
    {"FoldersAllOver", "syncfs", true, 0, "Unable to flush folder", 20},
};

INSTANTIATE_TEST_SUITE_P(Director, DirectorFlushFailure, ::testing::ValuesIn(kFailCases),
                         [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

} // namespace
