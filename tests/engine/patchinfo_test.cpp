// Patch-information files: the round trip from two trees through the producing side to an applied
// tree, the text form, the manifests, skip and cancel, combining, and refusal of bad input.
#include "bundle.h"
#include "manifest.h"
#include "patchinfo.h"
#include "produce/patchinfo_build.h"
#include "support/patchfixture.h"
#include "support/tempdir.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using HLX::PatchInfo;
using HLX::PatchInstruction;
namespace fs = std::filesystem;

// Every file below root, by '/' relative path, with its bytes.
std::map<std::string, std::string> Tree(const std::string& root)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = zarntest::ReadFile(e.path().string());
    }
    return files;
}

void MakeTree(const std::string& root, const std::map<std::string, std::string>& files)
{
    zarntest::MakeDirs(root);
    for (const auto& [name, bytes] : files) {
        fs::path p = fs::path(root) / name;
        zarntest::MakeDirs(p.parent_path().string());
        zarntest::WriteFile(p.string(), bytes);
    }
}

class RecordingPatchCallback : public HLX::PatchProgressCallback {
public:
    void SetTotalBytes(uint64_t total) override { totals.push_back(total); }
    void BeginFile(const char* name, uint64_t bytesBefore, bool* skip) override
    {
        begun.push_back({name, bytesBefore});
        if (skipName == name)
            *skip = true;
    }
    void FileProgress(uint64_t, uint64_t, bool* cancel) override
    {
        if (cancelAfter && ++progressCalls >= cancelAfter)
            *cancel = true;
    }
    void Error(const char* text) override { errors.push_back(text); }
    void Log(const char* text) override { logs.push_back(text); }

    std::vector<uint64_t> totals;
    std::vector<std::pair<std::string, uint64_t>> begun;
    std::vector<std::string> errors, logs;
    std::string skipName;
    size_t cancelAfter = 0;
    size_t progressCalls = 0;
};

class PatchRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string big = zarntest::Noise(3 * 1024 * 1024, 1);
        std::string bigChanged = big.substr(0, 1500000) + zarntest::Noise(40000, 2) + big.substr(1520000);
        v1 = {
            {"unchanged.txt", "the same in both versions\n"},
            {"deleted.bin", zarntest::Noise(5000, 3)},
            {"empty.dat", ""},
            {"data/big.pak", big},
            {"data/maps/small.map", "map version one"},
            {"data/maps/emptied.map", "this file becomes empty"},
        };
        v2 = {
            {"unchanged.txt", "the same in both versions\n"},
            {"added.bin", zarntest::Noise(7000, 4)},
            {"empty.dat", ""},
            {"data/big.pak", bigChanged},
            {"data/maps/small.map", "map version two, a little longer"},
            {"data/maps/emptied.map", ""},
            {"data/new/deep/file.txt", "in a folder that v1 lacks"},
            {"data/new/empty-added", ""},
        };
        MakeTree(dir / "v1", v1);
        MakeTree(dir / "v2", v2);
    }

    zarntest::BuiltPatch Build(const std::string& from, const std::string& to, const std::string& out)
    {
        zarntest::PatchFixtureOptions options;
        options.oldDir = dir / from;
        options.newDir = dir / to;
        options.outDir = dir / out;
        options.fromVersion = from;
        options.toVersion = to;
        zarntest::BuiltPatch built;
        EXPECT_TRUE(zarntest::BuildPatch(options, &built));
        return built;
    }

    bool LoadBundle(const zarntest::BuiltPatch& built, HLX::Bundle* bundle)
    {
        bundle->SetBundleDirectory(fs::path(built.patchFile).parent_path().c_str());
        for (const std::string& part : built.partNames) {
            if (!bundle->LoadPart(part.c_str()))
                return false;
        }
        return true;
    }

    zarntest::TempDir dir;
    std::map<std::string, std::string> v1, v2;
};

TEST_F(PatchRoundTrip, AppliedBundleRebuildsTheNewTreeByteForByte)
{
    zarntest::BuiltPatch built = Build("v1", "v2", "patch");
    ASSERT_EQ(1u, built.partNames.size());

    PatchInfo patch;
    ASSERT_TRUE(patch.Read(built.patchFile.c_str()));
    EXPECT_STREQ("v1", patch.GetFromVersion());
    EXPECT_STREQ("v2", patch.GetToVersion());
    const PatchInstruction* big = patch.FindInstruction("data\\big.pak");
    ASSERT_NE(nullptr, big);
    HLX::DeltaStats stats = big->m_delta.GetStats();
    EXPECT_GT(stats.copyBytes, 2u * 1024 * 1024) << "the large file is patched with copies";
    EXPECT_GE(stats.addBytes, 40000u);
    EXPECT_LT(stats.addBytes, 200000u);
    ASSERT_NE(nullptr, patch.FindInstruction("deleted.bin"));
    EXPECT_EQ(PatchInstruction::DELETE, patch.FindInstruction("deleted.bin")->m_type);
    EXPECT_EQ(PatchInstruction::ADD, patch.FindInstruction("data\\new\\deep\\file.txt")->m_type);

    HLX::Bundle bundle;
    ASSERT_TRUE(LoadBundle(built, &bundle));
    RecordingPatchCallback callback;
    ASSERT_TRUE(patch.ApplyFromBundle((dir / "v1").c_str(), &bundle, (dir / "apply").c_str(), &callback));
    EXPECT_EQ(v2, Tree(dir / "apply"));
    EXPECT_TRUE(callback.errors.empty());
    ASSERT_EQ(1u, callback.totals.size());
    EXPECT_EQ(patch.GetTotalNewBytes(), callback.totals[0]);

    // Each file starts after the new sizes of all before it; deleted files count 0.
    uint64_t before = 0;
    ASSERT_EQ(patch.GetInstructions().size(), callback.begun.size());
    size_t n = 0;
    for (const PatchInstruction& i : patch.GetInstructions()) {
        EXPECT_EQ(before, callback.begun[n].second) << i.m_name.c_str();
        if (i.m_type != PatchInstruction::DELETE)
            before += (uint64_t)i.m_newSize;
        n++;
    }

    // The new files themselves serve as added data too.
    ASSERT_TRUE(patch.ApplyFromDirectory((dir / "v1").c_str(), (dir / "v2").c_str(), (dir / "apply2").c_str(), nullptr));
    EXPECT_EQ(v2, Tree(dir / "apply2"));
}

TEST_F(PatchRoundTrip, ManifestsOfTheSides)
{
    zarntest::BuiltPatch built = Build("v1", "v2", "patch");
    PatchInfo patch;
    ASSERT_TRUE(patch.Read(built.patchFile.c_str()));

    HLX::Manifest oldFiles, newFiles, unchanged, oldTree, newTree;
    patch.GetOldFilesManifest(oldFiles);
    patch.GetNewFilesManifest(newFiles);
    patch.GetUnchangedFilesManifest(unchanged);
    ASSERT_TRUE(oldTree.LoadFromFile(built.oldManifestFile.c_str()));
    ASSERT_TRUE(newTree.LoadFromFile(built.newManifestFile.c_str()));
    EXPECT_STREQ("v1", oldFiles.GetVersion());
    EXPECT_STREQ("v2", newFiles.GetVersion());
    EXPECT_TRUE(oldFiles == oldTree);
    EXPECT_TRUE(newFiles == newTree);
    EXPECT_EQ(2u, unchanged.GetEntryCount());
    EXPECT_NE(nullptr, unchanged.FindEntry("unchanged.txt"));
    EXPECT_NE(nullptr, unchanged.FindEntry("empty.dat"));
    EXPECT_EQ(newTree.TotalSize(), patch.GetTotalNewBytes());
    EXPECT_EQ(oldTree.TotalSize(), patch.GetTotalOldBytes());

    // Unchanged files need no patching: taking them out leaves the rest.
    patch.RemoveFiles(unchanged);
    EXPECT_EQ(nullptr, patch.FindInstruction("unchanged.txt"));
    EXPECT_NE(nullptr, patch.FindInstruction("data\\big.pak"));
    EXPECT_EQ(v1.size() + v2.size() - 5 - 2, patch.GetInstructions().size());
    PatchInfo copy(patch);
    EXPECT_EQ(nullptr, copy.FindInstruction("empty.dat"));
    EXPECT_NE(nullptr, copy.FindInstruction("added.bin"));
}

TEST_F(PatchRoundTrip, CombinedPatchesGoFromTheFirstVersionToTheLast)
{
    std::map<std::string, std::string> v3 = v2;
    v3["data/big.pak"].replace(100000, 5000, zarntest::Noise(5000, 9)); // modified twice
    v3.erase("added.bin");                                      // added, then deleted
    v3.erase("data/maps/small.map");                           // modified, then deleted
    v3["deleted.bin"] = "back again";                           // deleted, then added
    v3["late.txt"] = "only in the last version";
    MakeTree(dir / "v3", v3);

    PatchInfo first, second, combined;
    ASSERT_TRUE(first.Read(Build("v1", "v2", "p12").patchFile.c_str()));
    ASSERT_TRUE(second.Read(Build("v2", "v3", "p23").patchFile.c_str()));
    ASSERT_TRUE(combined.Combine(first, second));
    EXPECT_STREQ("v1", combined.GetFromVersion());
    EXPECT_STREQ("v3", combined.GetToVersion());
    EXPECT_EQ(nullptr, combined.FindInstruction("added.bin"));
    const PatchInstruction* back = combined.FindInstruction("deleted.bin");
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(PatchInstruction::MODIFY, back->m_type);
    EXPECT_EQ(5000, back->m_oldSize) << "the old side is the file the first version holds";

    HLX::Manifest oldFiles, v1Tree;
    combined.GetOldFilesManifest(oldFiles);
    v1Tree.SetRootDir((dir / "v1").c_str());
    ASSERT_TRUE(v1Tree.Build("", false, nullptr));
    EXPECT_TRUE(v1Tree.Contains(oldFiles, false));

    ASSERT_TRUE(combined.ApplyFromDirectory((dir / "v1").c_str(), (dir / "v3").c_str(), (dir / "apply").c_str(), nullptr));
    EXPECT_EQ(v3, Tree(dir / "apply"));

    // A file that only the second patch knows must be added there.
    PatchInfo odd;
    PatchInstruction modify;
    modify.m_type = PatchInstruction::MODIFY;
    modify.m_name = "stray";
    ASSERT_TRUE(odd.AppendInstruction(modify));
    PatchInfo broken;
    EXPECT_FALSE(broken.Combine(first, odd));
}

TEST_F(PatchRoundTrip, SkipAndCancelStopTheApply)
{
    zarntest::BuiltPatch built = Build("v1", "v2", "patch");
    PatchInfo patch;
    ASSERT_TRUE(patch.Read(built.patchFile.c_str()));

    RecordingPatchCallback skipper;
    skipper.skipName = "data\\big.pak";
    EXPECT_FALSE(patch.ApplyFromDirectory((dir / "v1").c_str(), (dir / "v2").c_str(), (dir / "a1").c_str(), &skipper));
    std::vector<std::string> expected = {"\tSkipping 'data\\big.pak'", "\tApplying data\\big.pak failed!"};
    EXPECT_EQ(expected, skipper.errors);
    EXPECT_EQ("data\\big.pak", skipper.begun.back().first) << "nothing after the skipped file";

    RecordingPatchCallback canceller;
    canceller.cancelAfter = 1;
    EXPECT_FALSE(patch.ApplyFromDirectory((dir / "v1").c_str(), (dir / "v2").c_str(), (dir / "a2").c_str(), &canceller));
    ASSERT_EQ(1u, canceller.errors.size());
    EXPECT_NE(std::string::npos, canceller.errors[0].find("cancelled by user!")) << canceller.errors[0];
}

TEST(PatchText, EveryFieldSurvivesWritingAndReading)
{
    zarntest::TempDir dir;
    PatchInfo patch;
    patch.SetVersions("1.0.7", "1.1.0");
    const char* names[] = {"new\\file", "gone", "sub\\changed", "strange"};
    int32_t types[] = {PatchInstruction::ADD, PatchInstruction::DELETE, PatchInstruction::MODIFY,
                       PatchInstruction::UNRECOGNISED};
    for (int k = 0; k < 4; k++) {
        PatchInstruction i;
        i.m_type = types[k];
        i.m_name = names[k];
        i.m_oldSize = 1000 * k;
        i.m_newSize = 5000000000ll + k;
        for (int b = 0; b < 20; b++) {
            i.m_oldDigest[b] = (unsigned char)(b * 13 + k);
            i.m_newDigest[b] = (unsigned char)(255 - b - k);
        }
        if (types[k] == PatchInstruction::ADD || types[k] == PatchInstruction::MODIFY) {
            i.m_delta.Append(HLX::DeltaInstruction(HLX::DeltaInstruction::COPY, 0, 17, 99));
            i.m_delta.Append(HLX::DeltaInstruction(HLX::DeltaInstruction::ADD, 17, 4999999983ll + k));
        }
        ASSERT_TRUE(patch.AppendInstruction(i));
    }
    std::string path = dir / "x.patch";
    ASSERT_TRUE(HLX::WritePatchInfo(patch, path.c_str()));
    std::string text = zarntest::ReadFile(path);
    EXPECT_EQ(0u, text.find("patch 1.0.7 1.1.0\na:new\\file:0:"));
    EXPECT_NE(std::string::npos, text.find("\n?:strange:3000:"));

    PatchInfo back;
    ASSERT_TRUE(back.Read(path.c_str()));
    EXPECT_STREQ("1.0.7", back.GetFromVersion());
    EXPECT_STREQ("1.1.0", back.GetToVersion());
    ASSERT_EQ(4u, back.GetInstructions().size());
    auto a = patch.GetInstructions().begin();
    for (const PatchInstruction& b : back.GetInstructions()) {
        EXPECT_EQ(a->m_type, b.m_type);
        EXPECT_STREQ(a->m_name.c_str(), b.m_name.c_str());
        EXPECT_EQ(a->m_oldSize, b.m_oldSize);
        EXPECT_EQ(a->m_newSize, b.m_newSize);
        EXPECT_EQ(0, memcmp(a->m_oldDigest, b.m_oldDigest, 20));
        EXPECT_EQ(0, memcmp(a->m_newDigest, b.m_newDigest, 20));
        EXPECT_TRUE(a->m_delta == b.m_delta) << b.m_name.c_str();
        ++a;
    }
}

TEST(PatchText, HeaderAloneIsAnEmptyPatch)
{
    zarntest::TempDir dir;
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"header alone", "patch 1 2\n", true},
        {"header without line break", "patch 1 2", true},
        {"empty file", "", false},
        {"two words", "patch 1\n", false},
        {"over-long header", "patch 1 " + std::string(2000, '2') + "\n", false},
    };
    for (const Case& c : cases) {
        zarntest::WriteFile(dir / "p.patch", c.text);
        PatchInfo patch;
        EXPECT_EQ(c.ok, patch.Read((dir / "p.patch").c_str())) << c.what;
        EXPECT_TRUE(patch.GetInstructions().empty()) << c.what;
    }
    PatchInfo patch;
    EXPECT_FALSE(patch.Read((dir / "absent.patch").c_str()));
}

TEST(PatchApply, DeleteOnlyPatchWritesNothing)
{
    zarntest::TempDir dir;
    zarntest::WriteFile(dir / "p.patch", "patch 1 2\nd:a:3:" + std::string(40, '0') + ":0:" + std::string(40, '0') +
                                             "\nd:b\\c:4:" + std::string(40, '0') + ":0:" + std::string(40, '0') + "\n");
    PatchInfo patch;
    ASSERT_TRUE(patch.Read((dir / "p.patch").c_str()));
    ASSERT_TRUE(patch.ApplyFromDirectory((dir / "old").c_str(), (dir / "patch").c_str(), (dir / "new").c_str(), nullptr));
    EXPECT_TRUE(Tree(dir / "new").empty());
}

// Bad input gives a clear failure and writes nothing outside the apply folder.
TEST(PatchApply, BadInputFailsAndStaysInsideTheApplyFolder)
{
    const std::string zero(40, '0');
    auto line = [&](const std::string& kind, const std::string& name, int newSize) {
        return kind + ":" + name + ":0:" + zero + ":" + std::to_string(newSize) + ":" + zero + "\n";
    };
    // A well-formed part holding "file" bytes 0-9 ("0123456789").
    std::string part;
    auto u64 = [&](uint64_t v) {
        for (int i = 0; i < 8; i++)
            part.push_back((char)(v >> (8 * i)));
    };
    u64(1);
    for (int i = 0; i < 4; i++)
        part.push_back((char)("\x04\0\0\0"[i]));
    part += "file";
    u64(0);
    u64(10);
    u64(0);
    u64(0x7FFFFFFF);
    const std::string goodPart = part + "0123456789";
    std::string hugeName = goodPart;
    hugeName[8] = '\xF0';
    hugeName[11] = '\x7F';

    enum Stage { kRead, kLoad, kApply };
    struct Case {
        const char* what;
        std::string patch;
        std::string part;
        Stage fails;
    } cases[] = {
        {"truncated part", "patch 1 2\n" + line("a", "file", 10) + "a0,10\nf\n", goodPart.substr(0, 30), kLoad},
        {"missing end marker", "patch 1 2\n" + line("a", "file", 10) + "a0,10\nf\n", goodPart.substr(0, 8 + 4 + 4 + 24),
         kLoad},
        {"zero-byte part", "patch 1 2\n" + line("a", "file", 10) + "a0,10\nf\n", "", kLoad},
        {"huge name length", "patch 1 2\n" + line("a", "file", 10) + "a0,10\nf\n", hugeName, kLoad},
        {"parent folder name", "patch 1 2\n" + line("a", "..\\x", 10) + "a0,10\nf\n", goodPart, kRead},
        {"absolute name", "patch 1 2\n" + line("a", "/tmp/x", 10) + "a0,10\nf\n", goodPart, kRead},
        {"drive letter name", "patch 1 2\n" + line("a", "C:\\x", 10) + "a0,10\nf\n", goodPart, kRead},
        {"empty component", "patch 1 2\n" + line("a", "sub\\\\file", 10) + "a0,10\nf\n", goodPart, kRead},
        {"dot component", "patch 1 2\n" + line("m", "sub\\.\\file", 10) + "a0,10\nf\n", goodPart, kRead},
        {"name twice", "patch 1 2\n" + line("a", "file", 10) + "a0,10\nf\n" + line("a", "file", 10) + "a0,10\nf\n",
         goodPart, kRead},
        {"negative size", "patch 1 2\n" + line("a", "file", -10) + "a0,10\nf\n", goodPart, kRead},
        {"too few fields", "patch 1 2\na:file:0:" + zero + "\n", goodPart, kRead},
        {"unknown kind", "patch 1 2\n" + line("x", "file", 10), goodPart, kApply},
        {"instructions leave a gap", "patch 1 2\n" + line("a", "file", 10) + "a0,4\na5,5\nf\n", goodPart, kApply},
        {"instructions fall short", "patch 1 2\n" + line("a", "file", 10) + "a0,4\nf\n", goodPart, kApply},
        {"instructions overrun", "patch 1 2\n" + line("a", "file", 10) + "a0,12\nf\n", goodPart, kApply},
        {"added data not in the bundle", "patch 1 2\n" + line("a", "other", 10) + "a0,10\nf\n", goodPart, kApply},
        {"copy without an old file", "patch 1 2\n" + line("m", "file", 10) + "c0,10,0\nf\n", goodPart, kApply},
    };

    for (const Case& c : cases) {
        zarntest::TempDir dir;
        zarntest::MakeDirs(dir / "old");
        zarntest::MakeDirs(dir / "dl");
        zarntest::WriteFile(dir / "dl/update.patch", c.patch);
        zarntest::WriteFile(dir / "dl/b.0", c.part);
        std::map<std::string, std::string> before = Tree(dir.path());

        PatchInfo patch;
        bool read = patch.Read((dir / "dl/update.patch").c_str());
        EXPECT_EQ(c.fails != kRead, read) << c.what;
        if (!read) {
            EXPECT_TRUE(patch.GetInstructions().empty()) << c.what;
            continue;
        }
        HLX::Bundle bundle;
        bundle.SetBundleDirectory((dir / "dl").c_str());
        bool loaded = bundle.LoadPart("b.0");
        EXPECT_EQ(c.fails != kLoad, loaded) << c.what;

        RecordingPatchCallback callback;
        std::string apply = dir / "apply";
        EXPECT_FALSE(patch.ApplyFromBundle((dir / "old").c_str(), &bundle, apply.c_str(), &callback)) << c.what;
        ASSERT_FALSE(callback.errors.empty()) << c.what;
        EXPECT_NE(std::string::npos, callback.errors.back().find("failed!")) << c.what;

        std::map<std::string, std::string> after = Tree(dir.path());
        for (auto it = after.begin(); it != after.end();) {
            if (it->first.rfind("apply/", 0) == 0)
                it = after.erase(it);
            else
                ++it;
        }
        EXPECT_EQ(before, after) << c.what;
        EXPECT_FALSE(fs::exists(apply + "/file") && c.fails != kLoad) << c.what;
    }
}

TEST(PatchApply, FileWhereAFolderMustGoFails)
{
    zarntest::TempDir dir;
    zarntest::MakeDirs(dir / "new");
    zarntest::WriteFile(dir / "new/sub", "a file, not a folder");
    zarntest::MakeDirs(dir / "src/sub");
    zarntest::WriteFile(dir / "src/sub/x", "abc");
    zarntest::WriteFile(dir / "p.patch", "patch 1 2\na:sub\\x:0:" + std::string(40, '0') + ":3:" + std::string(40, '0') +
                                             "\na0,3\nf\n");
    PatchInfo patch;
    ASSERT_TRUE(patch.Read((dir / "p.patch").c_str()));
    RecordingPatchCallback callback;
    EXPECT_FALSE(patch.ApplyFromDirectory((dir / "old").c_str(), (dir / "src").c_str(), (dir / "new").c_str(), &callback));
    std::vector<std::string> expected = {"\tApplying sub\\x failed!"};
    EXPECT_EQ(expected, callback.errors);
}

// A link planted in the apply folder, where a rebuilt file or one of its folders goes, pointing at a
// victim outside: the file fails and the victim stays as it was.
TEST(PatchApply, LinksPlantedInTheApplyFolderAreNeverWrittenThrough)
{
    const struct Case {
        const char* plant;   // below the apply folder
        const char* target;  // below the victims' folder
    } cases[] = {{"sub/x", "file"}, {"sub", ""}, {"sub/deeper", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plant);
        zarntest::TempDir dir;
        MakeTree(dir / "victims", {{"file", "victim"}});
        MakeTree(dir / "src", {{"sub/x", "abc"}, {"sub/deeper/x", "abc"}});
        zarntest::MakeDirs(fs::path(dir / "new/" + c.plant).parent_path().string());
        ASSERT_EQ(0, symlink((dir / "victims/" + c.target).c_str(), (dir / "new/" + c.plant).c_str()));
        const std::string zero(40, '0');
        const std::string name = std::string(c.plant) == "sub/deeper" ? "sub\\deeper\\x" : "sub\\x";
        zarntest::WriteFile(dir / "p.patch", "patch 1 2\na:" + name + ":0:" + zero + ":3:" + zero + "\na0,3\nf\n");
        PatchInfo patch;
        ASSERT_TRUE(patch.Read((dir / "p.patch").c_str()));
        RecordingPatchCallback callback;
        EXPECT_FALSE(
            patch.ApplyFromDirectory((dir / "old").c_str(), (dir / "src").c_str(), (dir / "new").c_str(), &callback));
        EXPECT_EQ(std::vector<std::string>{"\tApplying " + name + " failed!"}, callback.errors);
        EXPECT_EQ(Tree(dir / "victims"), (std::map<std::string, std::string>{{"file", "victim"}}));
    }
}

TEST(PatchApply, TheApplyFolderItselfInALinksPlaceIsRefused)
{
    zarntest::TempDir dir;
    MakeTree(dir / "victims", {{"file", "victim"}});
    MakeTree(dir / "src", {{"file", "abc"}});
    ASSERT_EQ(0, symlink((dir / "victims").c_str(), (dir / "new").c_str()));
    const std::string zero(40, '0');
    zarntest::WriteFile(dir / "p.patch", "patch 1 2\na:file:0:" + zero + ":3:" + zero + "\na0,3\nf\n");
    PatchInfo patch;
    ASSERT_TRUE(patch.Read((dir / "p.patch").c_str()));
    RecordingPatchCallback callback;
    EXPECT_FALSE(patch.ApplyFromDirectory((dir / "old").c_str(), (dir / "src").c_str(), (dir / "new").c_str(), &callback));
    EXPECT_EQ(Tree(dir / "victims"), (std::map<std::string, std::string>{{"file", "victim"}}));
}

TEST(PatchBuild, SizeThatDiffersFromTheManifestFailsTheBuild)
{
    zarntest::TempDir dir;
    zarntest::MakeDirs(dir / "old");
    zarntest::MakeDirs(dir / "new");
    zarntest::WriteFile(dir / "old/f", "old contents");
    zarntest::WriteFile(dir / "new/f", "new contents!");
    zarntest::WriteFile(dir / "new/g", "added");
    HLX::Manifest oldManifest, newManifest;
    oldManifest.SetRootDir((dir / "old").c_str());
    newManifest.SetRootDir((dir / "new").c_str());
    ASSERT_TRUE(oldManifest.Build("", false, nullptr));
    ASSERT_TRUE(newManifest.Build("", false, nullptr));

    PatchInfo good;
    ASSERT_TRUE(good.CreateFromManifests((dir / "old").c_str(), oldManifest, (dir / "new").c_str(), newManifest));

    newManifest.GetOrAddEntry("f").m_size = 99;
    PatchInfo wrongSize;
    EXPECT_FALSE(wrongSize.CreateFromManifests((dir / "old").c_str(), oldManifest, (dir / "new").c_str(), newManifest));
    // The delta is still made.
    EXPECT_FALSE(wrongSize.FindInstruction("f")->m_delta.IsEmpty());

    newManifest.GetOrAddEntry("missing");
    PatchInfo missing;
    EXPECT_FALSE(missing.CreateFromManifests((dir / "old").c_str(), oldManifest, (dir / "new").c_str(), newManifest));
}

} // namespace

// A line the reader would refuse is never written: the file would not read back. A write that
// fails leaves no file behind that could pass for a whole patch.
TEST(PatchText, LineLongerThanTheReaderTakesFailsTheWrite)
{
    zarntest::TempDir dir;
    // "d:<name>:0:<40>:0:<40>" is 88 characters around the name; the reader takes 1023.
    struct Case {
        const char* what;
        size_t nameLength;
        size_t versionLength;
        bool written;
    } cases[] = {
        {"longest line that fits", 1023 - 88, 1, true},
        {"one character more", 1024 - 88, 1, false},
        {"longest header that fits", 1, 1023 - 8, true},
        {"header one character longer", 1, 1024 - 8, false},
    };
    for (const Case& c : cases) {
        PatchInfo patch;
        std::string version(c.versionLength, '7');
        patch.SetVersions("1", version.c_str());
        PatchInstruction i;
        i.m_type = PatchInstruction::DELETE;
        std::string name(c.nameLength, 'n');
        i.m_name = name.c_str();
        ASSERT_TRUE(patch.AppendInstruction(i));
        std::string path = dir / "long.patch";
        EXPECT_EQ(c.written, HLX::WritePatchInfo(patch, path.c_str())) << c.what;
        PatchInfo back;
        EXPECT_EQ(c.written, back.Read(path.c_str())) << c.what;
        if (c.written) {
            EXPECT_STREQ(version.c_str(), back.GetToVersion()) << c.what;
            ASSERT_NE(nullptr, back.FindInstruction(name.c_str())) << c.what;
        }
    }
}
