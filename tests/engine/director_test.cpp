// A depot patched end to end over a loopback patch server: each scenario ends with its result
// code and a known local tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <functional>
#include <map>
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

namespace fsys = std::filesystem;
using zarntest::ElfProgram;
using zarntest::Modes;
using zarntest::NewFileBits;
using zarntest::Noise;
using zarntest::ReadFile;
using zarntest::RecordingCallbacks;
using Tree = std::map<std::string, std::string>;

namespace {

std::string Edited(std::string bytes, size_t at, const std::string& text)
{
    bytes.replace(at, text.size(), text);
    return bytes;
}

// zarn.exe is the depot's executable; its bytes alone do not mark it as a program.
Tree VersionOne()
{
    return {{"zarn.exe", Noise(40000, 1)},
            {"bin/helper.sh", "#!/bin/sh\necho one\n"},
            {"data/common.dat", Noise(20000, 2)},
            {"data/level1.dat", Noise(30000, 3)},
            {"data/removed.dat", Noise(9000, 4)},
            {"readme.txt", "Version one.\n"}};
}

Tree VersionTwo()
{
    Tree v1 = VersionOne();
    return {{"zarn.exe", Edited(v1["zarn.exe"], 1000, "version two code")},
            {"bin/helper.sh", "#!/bin/sh\necho two, with more words\n"},
            {"bin/tool", ElfProgram(6000, 6)},
            {"bin/launch.sh", "#!/bin/sh\nexec ./zarn.exe \"$@\"\n"},
            {"data/common.dat", v1["data/common.dat"]},
            {"data/level1.dat", Edited(v1["data/level1.dat"], 20000, "new level layout") + "appended tail"},
            {"data/new/added.dat", Noise(12000, 5)},
            {"readme.txt", "Version two, with more words.\n"}};
}

// The modes an installation gives the files it holds; the rest keep the umask's 0644.
const Modes kInstalledModes = {{"zarn.exe", 0755}, {"bin/helper.sh", 0755}, {"data/level1.dat", 0640}};

// The files that must be executable whenever they arrive new.
bool IsProgram(const std::string& name)
{
    return name == "zarn.exe" || name.rfind("bin/", 0) == 0;
}

// Statvfs stand-in that reports 4 KiB free.
int TinyDisk(const char*, struct statvfs* out)
{
    *out = {};
    out->f_bsize = 4096;
    out->f_frsize = 4096;
    out->f_bavail = 1;
    out->f_bfree = 1;
    out->f_blocks = 100;
    return 0;
}

// Cancels every progress sample once the phase given has begun.
class CancellingCallbacks : public RecordingCallbacks {
public:
    void SetPhase(int32_t phase) override
    {
        RecordingCallbacks::SetPhase(phase);
        m_phase = phase;
    }
    void SetProgress(HLX::ProgressInfo& info) override
    {
        RecordingCallbacks::SetProgress(info);
        if (m_cancelPhase && m_phase == m_cancelPhase)
            info.cancel = 1;
    }
    int m_phase = 0;
    int m_cancelPhase = 0;
};

class DirectorFixture {
public:
    DirectorFixture()
    {
        v1 = VersionOne();
        v2 = VersionTwo();
        zarntest::WriteTree(tmp / "v1", v1);
        zarntest::WriteTree(tmp / "v2", v2);
        zarntest::PatchServerOptions options;
        options.versions = {{"1", tmp / "v1", ""}, {"2", tmp / "v2", ""}};
        built = server.Build(options, tmp.path());
        local = tmp / "game";
        zarntest::MakeDirs(local);
        depot = zarntest::GameDepot(local, server.RemoteUrl());
    }

    void Configure(HLX::PatchingDirector& director) { zarntest::ConfigureDirector(depot, director); }

    void Install(const Tree& files, const std::string& version)
    {
        zarntest::WriteTree(local, files);
        Modes modes;
        for (const auto& [name, mode] : kInstalledModes) {
            if (files.count(name))
                modes[name] = mode;
        }
        zarntest::SetModes(local, modes);
        if (!version.empty())
            zarntest::WriteFile(local + "/manifest.txt", server.Body(version + "/" + version + ".manifest"));
    }

    // The game's files, without the working folders and the local manifest.
    Tree GameFiles() const { return zarntest::GameFiles(local); }
    Modes GameModes() const { return zarntest::GameModes(local); }

    // The files version 2 adds or changes: what the apply folder holds once an update is applied.
    std::vector<std::string> PatchedNames() const
    {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : v2) {
            auto old = v1.find(name);
            if (old == v1.end() || old->second != bytes)
                names.push_back(name);
        }
        return names;
    }

    std::string LocalVersion() const
    {
        HLX::Manifest manifest;
        if (!manifest.LoadFromFile((local + "/manifest.txt").c_str()))
            return "(none)";
        return manifest.GetVersion();
    }

    zarntest::TempDir tmp;
    Tree v1, v2;
    zarntest::PatchServer server;
    bool built = false;
    std::string local;
    HLX::DepotConfig depot;
};

struct Scenario {
    const char* name;
    std::function<void(DirectorFixture&, HLX::PatchingDirector&, CancellingCallbacks&)> prepare;
    int code;
    bool runResult;
    const char* finalTree; // "1", "2", or null when the scenario checks for itself
    std::function<void(DirectorFixture&, CancellingCallbacks&)> check;
};

void PrintTo(const Scenario& s, std::ostream* os)
{
    *os << s.name;
}

class DirectorScenario : public ::testing::TestWithParam<Scenario> {
protected:
    void TearDown() override { HLX::fs::SetStatvfsFunction(nullptr); }
};

TEST_P(DirectorScenario, EndsWithItsCodeAndTree)
{
    const Scenario& s = GetParam();
    DirectorFixture f;
    ASSERT_TRUE(f.built);
    CancellingCallbacks callbacks;
    HLX::PatchingDirector director(&callbacks);
    f.Configure(director);
    s.prepare(f, director, callbacks);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const Modes before = f.GameModes();

    bool ran = director.Run();

    std::string errors;
    for (const std::string& e : callbacks.Errors())
        errors += e + "\n";
    EXPECT_EQ(s.code, director.GetResultCode()) << errors;
    EXPECT_EQ(s.runResult, ran) << errors;
    ASSERT_EQ(1u, callbacks.Results().size());
    EXPECT_EQ(s.code, callbacks.Results()[0]);
    if (s.finalTree) {
        const Tree& expected = std::string(s.finalTree) == "1" ? f.v1 : f.v2;
        EXPECT_TRUE(f.GameFiles() == expected) << "the game folder is not version " << s.finalTree;
        EXPECT_EQ(s.finalTree, f.LocalVersion());
        // A file that replaced one keeps its bits; a new one is a program or data.
        const Modes after = f.GameModes();
        for (const auto& [name, bytes] : expected) {
            auto old = before.find(name);
            unsigned want = old != before.end() ? old->second : NewFileBits(IsProgram(name) ? 0755 : 0644);
            EXPECT_EQ(want, after.count(name) ? after.at(name) : 0u) << std::oct << name;
        }
    }
    if (s.check)
        s.check(f, callbacks);

    // Phases only ever rise within one run.
    std::vector<int32_t> phases = callbacks.Phases();
    for (size_t i = 1; i < phases.size(); ++i)
        EXPECT_LT(phases[i - 1], phases[i]);
}

void InstallV1(DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&)
{
    f.Install(f.v1, "1");
}

// Nothing outside the depot's folders: the test folder holds only what the fixture made.
void NothingEscaped(DirectorFixture& f, CancellingCallbacks&)
{
    std::vector<std::string> names;
    for (const auto& entry : fsys::directory_iterator(f.tmp.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"game", "server", "server-scratch", "v1", "v2"}), names);
    EXPECT_FALSE(fsys::exists(f.local + "/Download/../escape"));
    EXPECT_FALSE(fsys::exists(f.local + "/escape"));
}

// A link planted in the depot's working folders (at relative, below the game folder) pointing at
// target below a victims' folder outside the depot.
void PlantLink(DirectorFixture& f, const std::string& relative, const std::string& target)
{
    zarntest::WriteTree(f.tmp / "victims", {{"file", "victim"}});
    const std::string at = f.local + "/" + relative;
    zarntest::MakeDirs(fsys::path(at).parent_path().string());
    fsys::create_symlink(f.tmp / ("victims/" + target), at);
}

void VictimsUntouched(DirectorFixture& f, CancellingCallbacks&)
{
    EXPECT_EQ(zarntest::ReadTree(f.tmp / "victims"), (Tree{{"file", "victim"}}));
    EXPECT_EQ(zarntest::FilesUnder(f.tmp / "victims"), std::set<std::string>{"file"});
}

// A move journal as an interrupted move leaves it beside the local manifest: begun against the
// manifest in place, listing the moves given (from, to).
std::string PlantJournal(const std::string& manifest, const std::vector<std::pair<std::string, std::string>>& moves)
{
    struct stat info;
    if (stat(manifest.c_str(), &info) != 0)
        return {};
    std::string journal = "zarnpatch move journal\nmanifest " + std::to_string((unsigned long long)info.st_dev) + " " +
                          std::to_string((unsigned long long)info.st_ino) + "\n";
    for (const auto& [from, to] : moves)
        journal += "from " + from + "\nto " + to + "\n";
    zarntest::WriteFile(manifest + ".journal", journal);
    return journal;
}

// The names in the game folder that hold ".rejected-", sorted.
std::vector<std::string> SetAsideNames(const std::string& local)
{
    std::vector<std::string> names;
    for (const auto& entry : fsys::directory_iterator(local)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".rejected-") != std::string::npos)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

const Scenario kScenarios[] = {
    {"UpdateFromVersionOne", InstallV1, 10, true, "2",
     [](DirectorFixture& f, CancellingCallbacks& c) {
         const Modes modes = f.GameModes();
         EXPECT_EQ(0755u, modes.at("zarn.exe"));
         EXPECT_EQ(0755u, modes.at("bin/helper.sh"));
         EXPECT_EQ(0640u, modes.at("data/level1.dat"));
         EXPECT_EQ(NewFileBits(0755), modes.at("bin/tool"));
         EXPECT_EQ(NewFileBits(0755), modes.at("bin/launch.sh"));
         EXPECT_EQ(NewFileBits(0644), modes.at("data/new/added.dat"));
         // The working folders are gone after success, and the phases ran in order.
         EXPECT_FALSE(fsys::exists(f.local + "/New"));
         EXPECT_FALSE(fsys::exists(f.local + "/Download"));
         EXPECT_FALSE(fsys::exists(f.local + "/Old"));
         EXPECT_EQ((std::vector<int32_t>{2, 3, 4, 5}), c.Phases());
         EXPECT_TRUE(c.LowDiskSpaceCalls().empty());
     }},
    {"AlreadyCurrent",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) { f.Install(f.v2, "2"); }, 11, true, "2",
     [](DirectorFixture& f, CancellingCallbacks& c) {
         EXPECT_EQ(0u, f.server.Server().CountRequests(f.server.RoutePath("2/download.1-2.txt")));
         EXPECT_EQ(0u, f.server.Server().CountRequests(f.server.RoutePath("2/2.manifest")));
         EXPECT_TRUE(c.Phases().empty());
     }},
    {"MissingLocalFileIsRepaired",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         fsys::remove(f.local + "/data/level1.dat");
     },
     10, true, "2",
     [](DirectorFixture& f, CancellingCallbacks&) {
         EXPECT_EQ(1u, f.server.Server().CountRequests(f.server.RoutePath("2/recovery/data/level1.dat")));
     }},
    {"UnchangedFileMissingIsRepaired",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         fsys::remove(f.local + "/data/common.dat");
     },
     10, true, "2", nullptr},
    {"VersionRecoveredWithoutManifest",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) { f.Install(f.v1, ""); }, 10, true, "2",
     [](DirectorFixture&, CancellingCallbacks& c) {
         EXPECT_TRUE(c.LogContains("Found closest version '1'"));
         EXPECT_EQ(1, c.Phases().at(0));
     }},
    {"EmptyFolderFullyRecovered", [](DirectorFixture&, HLX::PatchingDirector&, CancellingCallbacks&) {}, 10, true,
     "2",
     [](DirectorFixture&, CancellingCallbacks& c) { EXPECT_TRUE(c.LogContains("Full recovery needed")); }},
    {"NoPatchPathPatchesFromZero",
     [](DirectorFixture& f, HLX::PatchingDirector& d, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         f.server.SetNotFound("2/download.1-2.txt");
         d.SetFullRepair(true);
         d.SetRecoveryMode(HLX::PatchingDirector::RECOVERY_FROM_ZERO);
     },
     10, true, "2",
     [](DirectorFixture& f, CancellingCallbacks&) {
         EXPECT_EQ(1u, f.server.Server().CountRequests(f.server.RoutePath("2/download.0-2.txt")));
     }},
    {"NoPatchPathWithoutFullRepair",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         f.server.SetNotFound("2/download.1-2.txt");
     },
     102, true, "1", nullptr},
    {"SaveCutShortBeforeItsRenameLeavesNothing",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         zarntest::WriteFile(f.local + "/manifest.txt.tmp4242.3", f.server.Body("2/2.manifest"));
         zarntest::WriteFile(f.local + "/manifest.txt.tmp.mine", "the user's");
     },
     10, true, nullptr,
     [](DirectorFixture& f, CancellingCallbacks&) {
         Tree expected = f.v2;
         expected["manifest.txt.tmp.mine"] = "the user's";
         EXPECT_TRUE(f.GameFiles() == expected);
         EXPECT_EQ("2", f.LocalVersion());
     }},
    {"RemoteManifestNotFound",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         f.server.SetNotFound("2/2.manifest");
     },
     113, false, "1", nullptr},
    {"DownloadListForbidden",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         f.server.SetRoute("2/download.1-2.txt", zarntest::Route{403, {}, "forbidden"});
     },
     // Refused is not missing: no "no patch path" (102), no "not found" (113).
     100, false, "1",
     [](DirectorFixture& f, CancellingCallbacks&) {
         EXPECT_EQ(0u, f.server.Server().CountRequests(f.server.RoutePath("2/1-2.bundle.0")));
     }},
    {"PatchFileForbidden",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         f.server.SetRoute("2/1-2.bundle.0", zarntest::Route{403, {}, "forbidden"});
     },
     104, false, "1", nullptr},
    {"ConnectionRefused",
     [](DirectorFixture& f, HLX::PatchingDirector& d, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         d.SetRemoteUrl("http://127.0.0.1:1/depot");
     },
     112, false, "1", nullptr},
    {"NotEnoughDiskSpace",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         fsys::remove(f.local + "/data/common.dat"); // a repair as well as a patch
         HLX::fs::SetStatvfsFunction(TinyDisk);
     },
     101, false, nullptr,
     [](DirectorFixture& f, CancellingCallbacks& c) {
         // The installed version, the patch files twice (fetched, then applied beside the game) and
         // the repaired file, with a tenth more.
         uint64_t needed = 0;
         for (const auto& file : f.v1)
             needed += file.second.size();
         for (const std::string& name : f.server.PatchFiles("1", "2"))
             needed += 2 * f.server.Body("2/" + name).size();
         needed += f.v2["data/common.dat"].size();
         ASSERT_EQ(1u, c.LowDiskSpaceCalls().size());
         EXPECT_EQ(needed * 11 / 10, c.LowDiskSpaceCalls()[0].first);
         EXPECT_EQ(4096u, c.LowDiskSpaceCalls()[0].second);
         // Refused before anything was fetched.
         EXPECT_TRUE(c.Phases().empty());
         for (const std::string& name : f.server.PatchFiles("1", "2"))
             EXPECT_EQ(0u, f.server.Server().CountRequests(f.server.RoutePath("2/" + name))) << name;
         EXPECT_EQ(0u, f.server.Server().CountRequests(f.server.RoutePath("2/recovery/data/common.dat")));
         Tree expected = f.v1;
         expected.erase("data/common.dat");
         EXPECT_TRUE(f.GameFiles() == expected);
         EXPECT_EQ("1", f.LocalVersion());
         // The figures are a log line, not an error line the result box could quote.
         EXPECT_FALSE(c.ErrorContains("bytes needed"));
         EXPECT_TRUE(c.LogContains("bytes needed"));
     }},
    {"TruncatedBundlePart",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         std::string part = f.server.Body("2/1-2.bundle.0");
         ASSERT_GT(part.size(), 16u);
         f.server.SetBody("2/1-2.bundle.0", part.substr(0, part.size() / 2));
     },
     105, false, "1", nullptr},
    {"BundlePartWithWrongBytesOfTheRightSize",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         std::string part = f.server.Body("2/1-2.bundle.0");
         ASSERT_GT(part.size(), 16u);
         for (size_t i = part.size() - 8; i < part.size(); ++i)
             part[i] = char(~part[i]); // the added bytes at the end, not the header
         f.server.SetBody("2/1-2.bundle.0", part);
     },
     108, false, "1",
     [](DirectorFixture& f, CancellingCallbacks& c) {
         EXPECT_TRUE(c.ErrorContains("don't match the target manifest"));
         // Once the server is mended, the next run finds the old version and updates it.
         f.server.SetBody("2/1-2.bundle.0", f.server.Body("2/1-2.bundle.0"));
         RecordingCallbacks again;
         HLX::PatchingDirector director(&again);
         f.Configure(director);
         EXPECT_TRUE(director.Run());
         EXPECT_EQ(10, director.GetResultCode());
         EXPECT_TRUE(f.GameFiles() == f.v2);
         EXPECT_EQ("2", f.LocalVersion());
     }},
    {"StalePartOfTheRightSizeIsFetchedAgain",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         std::string part = f.server.Body("2/1-2.bundle.0");
         zarntest::MakeDirs(f.local + "/Download/2");
         zarntest::WriteFile(f.local + "/Download/2/1-2.bundle.0", std::string(part.size(), 'x'));
     },
     10, true, "2",
     [](DirectorFixture& f, CancellingCallbacks& c) {
         EXPECT_TRUE(c.LogContains("Fetching '1-2.bundle.0' again"));
         EXPECT_EQ(1u, f.server.Server().CountRequests(f.server.RoutePath("2/1-2.bundle.0")));
         // A mismatch mended by fetching again is no error of the run.
         EXPECT_TRUE(c.Errors().empty()) << c.Errors().at(0);
     }},
    {"StaleApplyResultIsNotReused",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         // Files of the right sizes but not the right bytes, as another version's apply leaves them.
         for (const std::string& name : f.PatchedNames()) {
             zarntest::MakeDirs(fsys::path(f.local + "/New/" + name).parent_path().string());
             zarntest::WriteFile(f.local + "/New/" + name, std::string(f.v2[name].size(), 'z'));
         }
     },
     10, true, "2",
     [](DirectorFixture&, CancellingCallbacks& c) { EXPECT_FALSE(c.LogContains("re-using")); }},
    {"FinishedApplyResultIsReused",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         for (const std::string& name : f.PatchedNames()) {
             zarntest::MakeDirs(fsys::path(f.local + "/New/" + name).parent_path().string());
             zarntest::WriteFile(f.local + "/New/" + name, f.v2[name]);
         }
     },
     10, true, "2",
     [](DirectorFixture&, CancellingCallbacks& c) {
         EXPECT_TRUE(c.LogContains("\tApply directory already has patched result. re-using."));
     }},
    {"MoveThatCannotCompleteRollsBack",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         // A file where the new version needs a folder.
         zarntest::WriteFile(f.local + "/data/new", "blocker");
     },
     109, false, nullptr,
     [](DirectorFixture& f, CancellingCallbacks&) {
         Tree expected = f.v1;
         expected["data/new"] = "blocker";
         EXPECT_TRUE(f.GameFiles() == expected) << "the rollback did not restore version 1";
         EXPECT_EQ("1", f.LocalVersion());
         const Modes modes = f.GameModes();
         EXPECT_EQ(0755u, modes.at("zarn.exe"));
         EXPECT_EQ(0755u, modes.at("bin/helper.sh"));
         EXPECT_EQ(0640u, modes.at("data/level1.dat"));
     }},
    {"UserFoldersWhereGameFilesGoSurvive",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         // Where the new version adds a file, and where a changed file was.
         zarntest::MakeDirs(f.local + "/data/new/added.dat");
         zarntest::WriteFile(f.local + "/data/new/added.dat/mine.txt", "my notes");
         fsys::remove(f.local + "/readme.txt");
         zarntest::MakeDirs(f.local + "/readme.txt/saves");
         zarntest::WriteFile(f.local + "/readme.txt/saves/slot1", "my save");
     },
     109, false, nullptr,
     [](DirectorFixture& f, CancellingCallbacks& c) {
         Tree expected = f.v1;
         expected.erase("readme.txt");
         expected["data/new/added.dat/mine.txt"] = "my notes";
         expected["readme.txt/saves/slot1"] = "my save";
         EXPECT_TRUE(f.GameFiles() == expected) << "the user's files or version 1 were not kept";
         EXPECT_EQ("1", f.LocalVersion());
         EXPECT_TRUE(c.ErrorContains("is a folder"));
     }},
    {"RenewerDepotKeepsItsOldFolder",
     [](DirectorFixture& f, HLX::PatchingDirector& d, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         f.depot.Renewer = true;
         f.depot.ApplyTo(d);
     },
     10, true, "2",
     [](DirectorFixture& f, CancellingCallbacks&) {
         EXPECT_EQ(f.v1["data/level1.dat"], ReadFile(f.local + "/Old/data/level1.dat"));
         EXPECT_EQ(f.v1["data/removed.dat"], ReadFile(f.local + "/Old/data/removed.dat"));
     }},
    {"CancelDuringDownload",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks& c) {
         f.Install(f.v1, "1");
         zarntest::Route slow;
         slow.body = f.server.Body("2/1-2.bundle.0");
         slow.chunkSize = 512;
         slow.chunkDelayMs = 20;
         f.server.SetRoute("2/1-2.bundle.0", slow);
         c.m_cancelPhase = 2;
     },
     104, false, "1", nullptr},
    {"CancelWhileCheckingKeptDownloads",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks& c) {
         f.Install(f.v1, "1");
         fsys::remove(f.local + "/data/level1.dat"); // fetched whole as well
         // Copies of the right sizes left by an earlier run: kept, then checked byte for byte.
         zarntest::MakeDirs(f.local + "/Download/2/data");
         zarntest::WriteFile(f.local + "/Download/2/1-2.bundle.0",
                             std::string(f.server.Body("2/1-2.bundle.0").size(), 'x'));
         zarntest::WriteFile(f.local + "/Download/2/data/level1.dat", std::string(f.v2["data/level1.dat"].size(), 'y'));
         c.m_cancelPhase = 3;
     },
     104, false, nullptr,
     [](DirectorFixture& f, CancellingCallbacks& c) {
         // Stopped where it stood: nothing deleted, nothing fetched again, the game untouched.
         Tree expected = f.v1;
         expected.erase("data/level1.dat");
         EXPECT_TRUE(f.GameFiles() == expected);
         EXPECT_EQ("1", f.LocalVersion());
         EXPECT_TRUE(std::string(f.server.Body("2/1-2.bundle.0").size(), 'x') ==
                     ReadFile(f.local + "/Download/2/1-2.bundle.0"));
         EXPECT_TRUE(std::string(f.v2["data/level1.dat"].size(), 'y') ==
                     ReadFile(f.local + "/Download/2/data/level1.dat"));
         EXPECT_FALSE(c.LogContains("' again"));
         EXPECT_FALSE(c.ErrorContains("don't match"));
         EXPECT_EQ(0u, f.server.Server().CountRequests(f.server.RoutePath("2/1-2.bundle.0")));
         EXPECT_EQ(0u, f.server.Server().CountRequests(f.server.RoutePath("2/recovery/data/level1.dat")));
     }},
    {"CancelWhileScanningLocalFiles",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks& c) {
         f.Install(f.v1, "");
         c.m_cancelPhase = 1;
     },
     104, false, nullptr,
     [](DirectorFixture& f, CancellingCallbacks& c) {
         EXPECT_TRUE(f.GameFiles() == f.v1);
         EXPECT_EQ("(none)", f.LocalVersion());
         EXPECT_TRUE(c.ErrorContains("cancelled by user"));
         EXPECT_FALSE(c.ErrorContains("Failed to generate manifest"));
         EXPECT_EQ(0u, f.server.Server().CountRequests(f.server.RoutePath("2/recovery/recovery.manifest")));
     }},
    {"CancelWhileCheckingTheApplyFolder",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks& c) {
         f.Install(f.v1, "1");
         for (const std::string& name : f.PatchedNames()) {
             zarntest::MakeDirs(fsys::path(f.local + "/New/" + name).parent_path().string());
             zarntest::WriteFile(f.local + "/New/" + name, f.v2[name]);
         }
         c.m_cancelPhase = 4;
     },
     104, false, "1",
     [](DirectorFixture& f, CancellingCallbacks& c) {
         // The finished result is neither reused nor rebuilt over.
         EXPECT_FALSE(c.LogContains("re-using"));
         EXPECT_FALSE(c.LogContains("Applying patch info"));
         EXPECT_EQ(f.v2["zarn.exe"], ReadFile(f.local + "/New/zarn.exe"));
     }},
    {"DownloadListSizesBeyondAnyDisk",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         fsys::remove(f.local + "/data/common.dat"); // a repair as well as a patch
         f.server.SetBody("2/download.1-2.txt",
                          "version 2\n1-2.patch:0000000000000000000000000000000000000000:9223372036854775807\nf\n");
     },
     102, true, nullptr,
     [](DirectorFixture& f, CancellingCallbacks&) {
         // Such a patch is larger than the version it leads to: nothing is fetched or touched.
         EXPECT_EQ(0u, f.server.Server().CountRequests(f.server.RoutePath("2/1-2.patch")));
         EXPECT_EQ("1", f.LocalVersion());
     }},
    {"DownloadListSizesThatWouldWrap",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         // Two sizes whose 64-bit sum wraps to 0: the list must not pass for an empty one.
         f.server.SetBody("2/download.1-2.txt", "version 2\n"
                                                "1-2.bundle.0:0000000000000000000000000000000000000000:9223372036854775808\n"
                                                "1-2.patch:0000000000000000000000000000000000000000:9223372036854775808\n"
                                                "f\n");
     },
     102, true, "1",
     [](DirectorFixture& f, CancellingCallbacks&) {
         EXPECT_EQ(0u, f.server.Server().CountRequests(f.server.RoutePath("2/1-2.patch")));
     }},
    {"UnsafeVersionName",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         f.server.SetBody("versions.txt", "..\\escape|..\\escape|x|y\n");
     },
     103, false, "1", NothingEscaped},
    {"UnsafeVersionGivenByTheLauncher",
     [](DirectorFixture& f, HLX::PatchingDirector& d, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         d.SetVersion("..\\escape");
     },
     100, false, "1",
     [](DirectorFixture& f, CancellingCallbacks& c) {
         // The error line the result box quotes is the step's own.
         ASSERT_FALSE(c.Errors().empty());
         EXPECT_EQ("Failed to create folders", c.Errors()[0]);
         NothingEscaped(f, c);
     }},
    {"UnsafeNewestVersionName",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         f.server.SetBody("versions.txt", "..\\escape|..\\escape|x|y\n2|2|a|b\n");
     },
     103, false, "1", NothingEscaped},
    {"UnsafeNameInTargetManifest",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         f.server.SetBody("2/2.manifest",
                          "version 2\n..\\escape:0000000000000000000000000000000000000000:5\nf\n");
     },
     107, false, "1", NothingEscaped},
    {"UnsafeNameInDownloadList",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         f.server.SetBody("2/download.1-2.txt",
                          "version 2\n..\\escape:0000000000000000000000000000000000000000:5\nf\n");
     },
     100, false, "1", NothingEscaped},
    {"UnsafeVersionInRecoveryManifest",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "");
         std::string recovery = f.server.Body("2/recovery/recovery.manifest");
         size_t at = recovery.find("version 1\n");
         ASSERT_NE(std::string::npos, at);
         f.server.SetBody("2/recovery/recovery.manifest",
                          recovery.replace(at, 10, "version ../../../tmp/x\n"));
     },
     114, false, nullptr,
     [](DirectorFixture& f, CancellingCallbacks&) {
         EXPECT_TRUE(f.GameFiles() == f.v1);
         EXPECT_FALSE(fsys::exists(f.local + "/manifest.txt")) << "the version was written";
     }},
    {"UnsafeLocalVersionIsRecovered",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         std::string manifest = ReadFile(f.local + "/manifest.txt");
         zarntest::WriteFile(f.local + "/manifest.txt", manifest.replace(0, 10, "version ../../../tmp/x\n"));
     },
     10, true, "2",
     [](DirectorFixture&, CancellingCallbacks& c) { EXPECT_TRUE(c.LogContains("Found closest version '1'")); }},
    {"JournalNamingPathsOutsideTheDepotIsSetAsideAndTheFilesRecovered",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         zarntest::WriteFile(f.tmp / "outside.txt", "outside");
         // An honest move that was made, then one that would take a game file out of the depot and
         // one that would bring a file from outside into it.
         zarntest::MakeDirs(f.local + "/Old/data");
         fsys::rename(f.local + "/data/removed.dat", f.local + "/Old/data/removed.dat");
         const std::string journal =
             PlantJournal(f.local + "/manifest.txt", {{f.local + "/data/removed.dat", f.local + "/Old/data/removed.dat"},
                                                      {f.local + "/../stolen.txt", f.local + "/readme.txt"},
                                                      {f.local + "/zarn.exe", f.local + "/Old/../../outside.txt"}});
         ASSERT_FALSE(journal.empty());
         zarntest::WriteFile(f.tmp / "journal.txt", journal);
     },
     10, true, nullptr,
     [](DirectorFixture& f, CancellingCallbacks& c) {
         // The local files decided the version, and the update went on from it.
         EXPECT_TRUE(c.LogContains("Found closest version '1'"));
         EXPECT_EQ(1, c.Phases().at(0));
         EXPECT_TRUE(c.LogContains("was not replayed"));
         Tree game = f.GameFiles();
         const std::vector<std::string> kept = SetAsideNames(f.local);
         ASSERT_EQ(2u, kept.size());
         EXPECT_EQ(ReadFile(f.tmp / "journal.txt"), game[kept[0]]) << kept[0];
         EXPECT_EQ(f.server.Body("1/1.manifest"), game[kept[1]]) << kept[1];
         EXPECT_EQ(0u, kept[0].rfind("manifest.txt.journal.rejected-", 0));
         EXPECT_FALSE(fsys::exists(f.local + "/manifest.txt.journal"));
         for (const std::string& name : kept)
             game.erase(name);
         EXPECT_TRUE(game == f.v2) << "the game folder is not version 2";
         EXPECT_EQ("2", f.LocalVersion());
         // Nothing outside the depot was touched.
         EXPECT_EQ("outside", ReadFile(f.tmp / "outside.txt"));
         EXPECT_FALSE(fsys::exists(f.tmp / "stolen.txt"));

         // The next run is a normal one: no recovery, nothing to do.
         RecordingCallbacks again;
         HLX::PatchingDirector director(&again);
         f.Configure(director);
         EXPECT_TRUE(director.Run());
         EXPECT_EQ(11, director.GetResultCode());
         EXPECT_TRUE(again.Phases().empty());
         EXPECT_EQ(kept, SetAsideNames(f.local));
     }},
    {"UnsafeNameInRecoveryManifest",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "");
         zarntest::WriteFile(f.tmp / "escape", "outside");
         f.server.SetBody("2/recovery/recovery.manifest",
                          "version 1\n..\\escape:0000000000000000000000000000000000000000:7\nf\n");
     },
     10, true, nullptr,
     [](DirectorFixture& f, CancellingCallbacks&) {
         // The list does not load, so the game is recovered whole; a file that the new version
         // lacks stays, and the file outside the game folder survives.
         Tree expected = f.v2;
         expected["data/removed.dat"] = f.v1["data/removed.dat"];
         EXPECT_TRUE(f.GameFiles() == expected);
         EXPECT_EQ("2", f.LocalVersion());
         EXPECT_EQ("outside", ReadFile(f.tmp / "escape"));
     }},
    {"LinkPlantedAtADownloadTarget",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         PlantLink(f, "Download/2/1-2.bundle.0", "file");
     },
     104, false, "1", VictimsUntouched},
    {"LinkPlantedAtAFolderOfTheDownloadTree",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         fsys::remove(f.local + "/data/level1.dat");
         PlantLink(f, "Download/2/data", "");
     },
     104, false, nullptr, VictimsUntouched},
    {"LinkPlantedAtARebuiltFile",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         PlantLink(f, "New/zarn.exe", "file");
     },
     106, false, "1", VictimsUntouched},
    {"LinkPlantedAtAFolderOfTheApplyTree",
     [](DirectorFixture& f, HLX::PatchingDirector&, CancellingCallbacks&) {
         f.Install(f.v1, "1");
         PlantLink(f, "New/data", "");
     },
     106, false, "1", VictimsUntouched},
};

INSTANTIATE_TEST_SUITE_P(Director, DirectorScenario, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

// The launcher's silent pre-check: versions list, local manifest, verification and decision only,
// without callbacks and without recovery.
int PreCheck(HLX::PatchingDirector& director)
{
    unsigned steps = director.GetEnabledSteps();
    HLX::PatchingDirectorCallbacks* callbacks = director.GetCallbacks();
    bool recovery = director.GetAllowManifestRecovery();
    director.SetEnabledSteps(HLX::PatchingDirector::PRECHECK_STEPS);
    director.SetCallbacks(nullptr);
    director.SetAllowManifestRecovery(false);
    director.Run();
    director.SetAllowManifestRecovery(recovery);
    director.SetCallbacks(callbacks);
    director.SetEnabledSteps(steps);
    return director.GetResultCode();
}

struct PreCheckCase {
    const char* what;
    const char* installed; // version installed, "" for files without a manifest, null for nothing
    int code;
    const char* localName = nullptr; // the installed manifest renamed to this version
    const char* versions = nullptr;  // the versions list served instead of the built one
};

TEST(DirectorPreCheck, ChangesNothingAndSaysWhetherAnUpdateIsNeeded)
{
    const PreCheckCase cases[] = {
        {"current", "2", 11},
        {"old", "1", 0},
        {"no manifest", "", 102},
        {"empty", nullptr, 102},
        // Names that are prefixes of each other are different versions.
        {"installed a prefix of the newest", "1", 0, "1.1", "1.10|1|a|b\n"},
        {"newest a prefix of the installed", "1", 0, "1.10", "1.1|1|a|b\n"},
    };
    for (const PreCheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        DirectorFixture f;
        ASSERT_TRUE(f.built);
        if (c.installed)
            f.Install(std::string(c.installed) == "2" ? f.v2 : f.v1, c.installed);
        if (c.localName) {
            HLX::Manifest manifest;
            ASSERT_TRUE(manifest.LoadFromFile((f.local + "/manifest.txt").c_str()));
            manifest.SetVersion(c.localName);
            ASSERT_TRUE(manifest.SaveToFile((f.local + "/manifest.txt").c_str()));
        }
        if (c.versions)
            f.server.SetBody("versions.txt", c.versions);
        Tree before = zarntest::ReadTree(f.local);
        RecordingCallbacks callbacks;
        HLX::PatchingDirector director(&callbacks);
        f.Configure(director);
        int code = PreCheck(director);
        EXPECT_EQ(c.code, code);
        EXPECT_EQ(c.code == 11, code == 11); // anything but 11 means an update is needed
        EXPECT_TRUE(zarntest::ReadTree(f.local) == before);
        std::vector<std::string> left;
        for (const auto& entry : fsys::directory_iterator(f.local))
            left.push_back(entry.path().filename().string());
        for (const std::string& name : left)
            EXPECT_TRUE(name != "New" && name != "Download" && name != "Old") << name << " was created";
        EXPECT_TRUE(callbacks.Calls().empty()) << "the pre-check reported";
        EXPECT_EQ(HLX::PatchingDirector::ALL_STEPS, director.GetEnabledSteps());
        EXPECT_TRUE(director.GetAllowManifestRecovery());
        EXPECT_EQ(&callbacks, director.GetCallbacks());
    }
}

TEST(Director, EmptyStepMaskRunsNothingAndSucceeds)
{
    RecordingCallbacks callbacks;
    HLX::PatchingDirector director(&callbacks);
    director.SetEnabledSteps(0);
    EXPECT_TRUE(director.Run());
    EXPECT_EQ(0, director.GetResultCode());
    EXPECT_EQ(0u, director.GetAttemptedSteps());
    EXPECT_EQ(std::vector<int32_t>{0}, callbacks.Results());
}

TEST(Director, FailureWithoutCallbacksKeepsTheStepsCode)
{
    DirectorFixture f;
    ASSERT_TRUE(f.built);
    f.Install(f.v1, "1");
    f.server.SetRoute("2/download.1-2.txt", zarntest::Route{500, {}, "broken"});
    HLX::PatchingDirector director(nullptr);
    f.Configure(director);
    EXPECT_FALSE(director.Run());
    EXPECT_EQ(0, director.GetResultCode()); // with callbacks this would read 100
}

TEST(Director, KnownVersionDownloadsNoVersionsList)
{
    DirectorFixture f;
    ASSERT_TRUE(f.built);
    f.Install(f.v1, "1");
    RecordingCallbacks callbacks;
    HLX::PatchingDirector director(&callbacks);
    f.Configure(director);
    director.SetVersion("2");
    EXPECT_TRUE(director.Run());
    EXPECT_EQ(10, director.GetResultCode());
    EXPECT_EQ(0u, f.server.Server().CountRequests(f.server.RoutePath("versions.txt")));
}

TEST(Director, VersionsListWithoutListenerReachesTheCallbacks)
{
    DirectorFixture f;
    ASSERT_TRUE(f.built);
    RecordingCallbacks callbacks;
    HLX::PatchingDirector director(&callbacks);
    f.Configure(director);
    EXPECT_TRUE(director.DownloadVersions(nullptr));
    EXPECT_EQ(1, callbacks.ClearVersionsCalls());
    ASSERT_EQ(2u, callbacks.Versions().size());
    EXPECT_EQ("2", callbacks.Versions()[0][0]);
    EXPECT_EQ(std::vector<int32_t>{10}, callbacks.NewVersionsCodes());

    // A list that cannot be fetched sends only its code.
    RecordingCallbacks failed;
    director.SetCallbacks(&failed);
    director.SetRemoteUrl("http://127.0.0.1:1/depot");
    EXPECT_FALSE(director.DownloadVersions(nullptr));
    EXPECT_EQ(0, failed.ClearVersionsCalls());
    EXPECT_EQ(std::vector<int32_t>{112}, failed.NewVersionsCodes());
}

TEST(Director, ResetKeepsPathsAndDropsRunState)
{
    HLX::PatchingDirector director(nullptr);
    director.SetLocalDir("/games/zarn");
    director.SetDownloadDir("/games/zarn/Download");
    director.SetVersion("7");
    director.SetRemoteVersionFolder("seven");
    director.SetFullRepair(true);
    director.SetRecoveryMode(HLX::PatchingDirector::RECOVERY_FROM_ZERO);
    director.SetEnabledSteps(HLX::PatchingDirector::STEP_LOCAL_VERSION);
    director.SetAllowManifestRecovery(false);
    director.Reset();
    EXPECT_STREQ("/games/zarn/manifest.txt", director.GetLocalManifestPath());
    EXPECT_STREQ("/games/zarn/Download/7", director.GetPatchDir());
    EXPECT_STREQ("seven", director.GetRemoteVersionFolder());
    EXPECT_FALSE(director.IsFullRepair());
    EXPECT_EQ(HLX::PatchingDirector::RECOVERY_FULL, director.GetRecoveryMode());
    EXPECT_EQ(HLX::PatchingDirector::ALL_STEPS, director.GetEnabledSteps());
    // The run's state is that of a new director.
    HLX::PatchingDirector fresh(nullptr);
    EXPECT_EQ(fresh.GetAllowManifestRecovery(), director.GetAllowManifestRecovery());
    EXPECT_EQ(fresh.GetAttemptedSteps(), director.GetAttemptedSteps());
    EXPECT_EQ(fresh.GetResultCode(), director.GetResultCode());
    EXPECT_EQ(fresh.IsUpToDate(), director.IsUpToDate());
    EXPECT_EQ(fresh.IsUpdateNeeded(), director.IsUpdateNeeded());
    EXPECT_EQ(fresh.IsRepairNeeded(), director.IsRepairNeeded());
    EXPECT_EQ(fresh.WereFilesMoved(), director.WereFilesMoved());

    // An unsafe version never names a folder; a value too long for a path is refused whole.
    director.SetVersion("..\\..\\etc");
    EXPECT_STREQ("", director.GetPatchDir());
    director.SetLocalDir(std::string(2000, 'a').c_str());
    EXPECT_STREQ("", director.GetLocalDir());
    const unsigned kBitOfNoStep = 0x200; // between STEP_DOWNLOAD and STEP_APPLY, no step of its own
    EXPECT_FALSE(director.RunStep(kBitOfNoStep));
}

} // namespace
