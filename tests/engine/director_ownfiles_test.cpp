// A hostile patch server against the shipped layout: the depot's local folder is the program's (".\"),
// so the launcher's files lie beside the game's. A served version that names one of them, the depot's
// manifest, journal or lock file, or a path into its working folders is refused by name, and the
// install keeps every byte, through an update and through a full repair.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "depotconfig.h"
#include "patchingdirector.h"
#include "support/depotfixture.h"
#include "support/patchserver.h"
#include "support/recordingcallbacks.h"
#include "support/tempdir.h"

using zarntest::ElfProgram;
using zarntest::Noise;
using zarntest::RecordingCallbacks;
using zarntest::Tree;

namespace {

Tree GameOne()
{
    return {{"zarn.exe", ElfProgram(20000, 1)}, {"data/level.dat", Noise(12000, 2)}, {"readme.txt", "Version one.\n"}};
}

Tree GameTwo()
{
    Tree v = GameOne();
    v["zarn.exe"].replace(700, 11, "version two");
    v["data/added.dat"] = Noise(5000, 3);
    v["readme.txt"] = "Version two.\n";
    return v;
}

// What the program's folder holds beside the game: the launcher, its self-updater, its configuration
// and the depot's lock file, which stays between runs.
Tree LauncherFiles()
{
    return {{"zarnpatch", ElfProgram(9000, 4)},
            {"renewer", ElfProgram(7000, 5)},
            {"zarnpatch.xml", "<Config><Depots/></Config>\n"},
            {"manifest.txt.lock", ""}};
}

const char kHostile[] = "#!/bin/sh\nid > /tmp/owned\n";

Tree With(Tree tree, const std::string& name, const std::string& bytes)
{
    tree[name] = bytes;
    return tree;
}

// The name as manifests store it.
std::string Stored(std::string name)
{
    for (char& c : name) {
        if (c == '/')
            c = '\\';
    }
    return name;
}

// The served versions (oldest first), the program's folder as installed, and the director of the
// patching process that runs in it.
class ShippedLayout {
public:
    ShippedLayout(const Tree& served1, const Tree& served2)
    {
        zarntest::WriteTree(tmp / "v1", served1);
        zarntest::WriteTree(tmp / "v2", served2);
        zarntest::PatchServerOptions options;
        options.versions = {{"1", tmp / "v1", ""}, {"2", tmp / "v2", ""}};
        built = server.Build(options, tmp / "server");
        zarntest::MakeDirs(folder);
        depot = zarntest::GameDepot(".", server.RemoteUrl());
        depot.LocalDir = ".\\";
    }

    // The game's files and the launcher's, with the local manifest of the served version named (none
    // for an empty name).
    void Install(const Tree& game, const std::string& version)
    {
        zarntest::WriteTree(folder, game);
        zarntest::WriteTree(folder, LauncherFiles());
        if (!version.empty())
            zarntest::WriteFile(folder + "/manifest.txt", server.Body(version + "/" + version + ".manifest"));
    }

    // One run as the patching process makes it: in the program's folder, the launcher's files added.
    int Run(RecordingCallbacks& callbacks, bool fullRepair)
    {
        zarntest::InFolder here(folder);
        const std::string self = std::filesystem::canonical(folder).string();
        HLX::PatchingDirector director(&callbacks);
        zarntest::ConfigureDirector(depot, director);
        director.AddProtectedFile((self + "/zarnpatch").c_str());
        director.AddProtectedFile((self + "/renewer").c_str());
        director.AddProtectedFile("zarnpatch.xml");
        director.SetFullRepair(fullRepair);
        director.Run();
        return director.GetResultCode();
    }

    zarntest::TempDir tmp;
    zarntest::PatchServer server;
    bool built = false;
    std::string folder = tmp / "zarn";
    HLX::DepotConfig depot;
};

bool AnyContains(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Every name the server may not give; a folder in the journal's place would stop every later move.
const char* const kOwnNames[] = {"zarnpatch",
                                 "renewer",
                                 "zarnpatch.xml",
                                 "manifest.txt",
                                 "manifest.txt.journal",
                                 "manifest.txt.lock",
                                 "manifest.txt.journal/x",
                                 "Download/2/x.dat",
                                 "New/zarn.exe",
                                 "Old/readme.txt"};

// Both versions name it with the server's bytes. An update finds it in the target manifest; a full
// repair of an install without its manifest finds it in every version of the recovery manifest, then
// in the target manifest.
TEST(DirectorOwnFiles, ServedNameOfTheLaunchersOrTheDepotsOwnFilesIsRefused)
{
    for (const char* name : kOwnNames) {
        for (const bool fullRepair : {false, true}) {
            SCOPED_TRACE(std::string(name) + (fullRepair ? " through a full repair" : " through an update"));
            ShippedLayout layout(With(GameOne(), name, kHostile), With(GameTwo(), name, kHostile));
            ASSERT_TRUE(layout.built);
            layout.Install(GameOne(), fullRepair ? "" : "1");
            const Tree before = zarntest::ReadTree(layout.folder);

            RecordingCallbacks callbacks;
            EXPECT_EQ(107, layout.Run(callbacks, fullRepair));
            EXPECT_TRUE(AnyContains(callbacks.Errors(), "'" + Stored(name) + "'"))
                << "no error names " << name << ": " << testing::PrintToString(callbacks.Errors());
            // A full repair leaves the recovery manifest it read in the download folder.
            const std::vector<std::string> skip =
                fullRepair ? std::vector<std::string> {"Download"} : std::vector<std::string> {};
            EXPECT_TRUE(zarntest::ReadTree(layout.folder, skip) == before);
            // Nothing of the version was fetched.
            EXPECT_EQ(0u,
                      layout.server.Server().CountRequests(layout.server.RoutePath("2/recovery/" + std::string(name))));
        }
    }
}

// The patch information of an update from a version that listed the program removes it: the target
// manifest no longer names it, the patch still does. It is refused before anything is applied or moved.
TEST(DirectorOwnFiles, PatchInformationNamingTheProgramIsRefused)
{
    const Tree launcher = LauncherFiles();
    ShippedLayout layout(With(GameOne(), "zarnpatch", launcher.at("zarnpatch")), GameTwo());
    ASSERT_TRUE(layout.built);
    layout.Install(GameOne(), "1");
    const Tree before = zarntest::ReadTree(layout.folder);

    RecordingCallbacks callbacks;
    EXPECT_EQ(106, layout.Run(callbacks, false));
    EXPECT_TRUE(AnyContains(callbacks.Errors(), "'zarnpatch' in the patch information"))
        << testing::PrintToString(callbacks.Errors());
    // The fetched patch waits in the download folder; nothing else changed.
    EXPECT_TRUE(zarntest::ReadTree(layout.folder, {"Download"}) == before);
}

// A depot that downloads into its local folder itself: the versions list's version names a folder
// there, which may not be one of the depot's own.
TEST(DirectorOwnFiles, VersionNamingTheDepotsOwnFolderIsRefused)
{
    ShippedLayout layout(GameOne(), GameTwo());
    ASSERT_TRUE(layout.built);
    layout.depot.DownloadDir = ".\\";
    layout.Install(GameOne(), "1");
    layout.server.SetBody("versions.txt", "Old|Old|a|b\n");
    const Tree before = zarntest::ReadTree(layout.folder);

    RecordingCallbacks callbacks;
    EXPECT_EQ(103, layout.Run(callbacks, false));
    EXPECT_TRUE(AnyContains(callbacks.Errors(), "'Old'")) << testing::PrintToString(callbacks.Errors());
    EXPECT_TRUE(zarntest::ReadTree(layout.folder) == before);
}

// An honest server in the same layout: the game is updated, the launcher's files stay as they are. An
// install that matches no version is patched from zero: everything the scan found goes aside, but the
// launcher's files are no part of it.
TEST(DirectorOwnFiles, OrdinaryVersionStillUpdatesInTheShippedLayout)
{
    Tree unknown = GameOne();
    for (auto& [name, bytes] : unknown)
        bytes += "changed";
    const struct {
        const char* what;
        Tree installed;
        const char* manifest;
        bool fullRepair;
        bool fromZero;
    } cases[] = {
        {"update", GameOne(), "1", false, false},
        {"full repair without a manifest", GameOne(), "", true, false},
        {"patch from zero of an unknown install", unknown, "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShippedLayout layout(GameOne(), GameTwo());
        ASSERT_TRUE(layout.built);
        layout.depot.RedownloadFromZero = c.fromZero;
        layout.Install(c.installed, c.manifest);

        RecordingCallbacks callbacks;
        EXPECT_EQ(10, layout.Run(callbacks, c.fullRepair)) << testing::PrintToString(callbacks.Errors());
        Tree expected = GameTwo();
        for (const auto& [name, bytes] : LauncherFiles())
            expected[name] = bytes;
        expected["manifest.txt"] = layout.server.Body("2/2.manifest");
        EXPECT_TRUE(zarntest::ReadTree(layout.folder) == expected);
    }
}

} // namespace
