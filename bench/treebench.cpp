// Tree-level engine work: a manifest with digests of a whole tree, building a patch between two
// trees with the engine's producing side (laid out as a patch server serves it), and rebuilding
// the new tree from the old one, the patch information and its bundle.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "benchutil.h"
#include "bundle.h"
#include "manifest.h"
#include "patchinfo.h"
#include "produce/patchinfo_build.h"

namespace zarnbench {

// manifest DIR [THREADS]: THREADS 0 (the default) hashes on every usable core.
int RunManifest(int argc, char** argv)
{
    if (argc < 1) {
        fprintf(stderr, "usage: manifest DIR [THREADS]\n");
        return 2;
    }
    unsigned threads = argc >= 2 ? unsigned(atoi(argv[1])) : 0;
    HLX::Manifest manifest;
    manifest.SetRootDir(argv[0]);
    manifest.SetVersion("1");
    double start = Now();
    bool ok = manifest.ScanDirectory("") && manifest.ComputeDigests(nullptr, threads);
    double seconds = Now() - start;
    if (!ok) {
        fprintf(stderr, "cannot hash the tree %s\n", argv[0]);
        return 1;
    }
    Report("files", uint64_t(manifest.GetEntryCount()));
    Report("bytes", manifest.TotalSize());
    Report("seconds", seconds);
    return 0;
}

static bool BuildManifest(const char* root, const char* version, HLX::Manifest* manifest)
{
    manifest->SetRootDir(root);
    manifest->SetVersion(version);
    if (!manifest->Build("", false, nullptr)) {
        fprintf(stderr, "cannot hash the tree %s\n", root);
        return false;
    }
    return true;
}

// makepatch V1 V2 OUT FROM TO: the depot as served below OUT (versions list, the new version's
// manifest, download list, patch information and bundle parts), and OUT/local.manifest, the
// manifest an installed old version keeps.
int RunMakePatch(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: makepatch V1 V2 OUT FROM TO\n");
        return 2;
    }
    const char *oldDir = argv[0], *newDir = argv[1], *from = argv[3], *to = argv[4];
    std::string out = argv[2];
    std::string folder = out + "/" + to;
    std::string pair = std::string(from) + "-" + to;
    if (!MakeDirs(folder))
        return 1;

    double start = Now();
    HLX::Manifest oldManifest, newManifest;
    if (!BuildManifest(oldDir, from, &oldManifest) || !BuildManifest(newDir, to, &newManifest))
        return 1;
    if (!oldManifest.SaveToFile((out + "/local.manifest").c_str()) ||
        !newManifest.SaveToFile((folder + "/" + to + ".manifest").c_str())) {
        fprintf(stderr, "cannot write the manifests into %s\n", out.c_str());
        return 1;
    }
    double hashed = Now();

    HLX::PatchInfo patch;
    if (!patch.CreateFromManifests(oldDir, oldManifest, newDir, newManifest)) {
        fprintf(stderr, "cannot build the deltas from %s to %s\n", oldDir, newDir);
        return 1;
    }
    std::string patchName = pair + ".patch";
    if (!HLX::WritePatchInfo(patch, (folder + "/" + patchName).c_str())) {
        fprintf(stderr, "cannot write the patch information\n");
        return 1;
    }
    double diffed = Now();

    HLX::Bundle bundle;
    bundle.SetName((pair + ".bundle").c_str());
    bundle.SetBundleDirectory(folder.c_str());
    bundle.SetSourceDirectory(newDir);
    if (!bundle.AddPatchInfo(patch) || !bundle.SaveNewParts()) {
        fprintf(stderr, "cannot write the bundle parts into %s\n", folder.c_str());
        return 1;
    }

    HLX::Manifest list;
    list.SetRootDir(folder.c_str());
    list.SetVersion(to);
    bool ok = list.AddAndHash(patchName.c_str(), false, nullptr);
    for (const HLX::BundlePart& part : bundle.GetParts())
        ok = ok && list.AddAndHash(part.m_name.c_str(), false, nullptr);
    ok = ok && list.SaveToFile((folder + "/download." + pair + ".txt").c_str());
    std::string versions = std::string(to) + "|" + to + "|" + to + "|benchmark\n";
    ok = ok && WriteWholeFile(out + "/versions.txt", versions.data(), versions.size());
    if (!ok) {
        fprintf(stderr, "cannot write the download list or versions list\n");
        return 1;
    }
    Report("hash_seconds", hashed - start);
    Report("delta_seconds", diffed - hashed);
    Report("bundle_seconds", Now() - diffed);
    Report("patch_bytes", list.TotalSize());
    Report("tree_bytes", newManifest.TotalSize());
    return 0;
}

// apply OLD PATCHDIR NEW: rebuilds NEW from OLD with the patch information and bundle parts
// found in PATCHDIR, as an update applies them.
int RunApply(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: apply OLD PATCHDIR NEW\n");
        return 2;
    }
    const char *oldDir = argv[0], *patchDir = argv[1], *newDir = argv[2];
    std::vector<std::string> names;
    if (!ListFiles(patchDir, &names))
        return 1;
    std::string patchFile;
    std::vector<std::string> parts;
    for (const std::string& name : names) {
        if (name.find(".patch") != std::string::npos)
            patchFile = std::string(patchDir) + "/" + name;
        else if (name.find(".bundle.") != std::string::npos)
            parts.push_back(name);
    }
    if (patchFile.empty()) {
        fprintf(stderr, "no patch information in %s\n", patchDir);
        return 1;
    }

    double start = Now();
    HLX::PatchInfo patch;
    if (!patch.Read(patchFile.c_str())) {
        fprintf(stderr, "cannot read %s\n", patchFile.c_str());
        return 1;
    }
    HLX::Bundle bundle;
    bundle.SetBundleDirectory(patchDir);
    for (const std::string& part : parts) {
        if (!bundle.LoadPart(part.c_str())) {
            fprintf(stderr, "cannot load the bundle part %s\n", part.c_str());
            return 1;
        }
    }
    bool ok = patch.ApplyFromBundle(oldDir, &bundle, newDir, nullptr);
    bundle.CloseAll();
    double seconds = Now() - start;
    if (!ok) {
        fprintf(stderr, "applying the patch failed\n");
        return 1;
    }
    Report("bytes", patch.GetTotalNewBytes());
    Report("seconds", seconds);
    Report("peak_rss", PeakResidentBytes());
    return 0;
}

} // namespace zarnbench
