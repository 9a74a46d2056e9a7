#include "support/patchfixture.h"

#include <gtest/gtest.h>

#include "bundle.h"
#include "manifest.h"
#include "patchinfo.h"
#include "produce/patchinfo_build.h"
#include "support/tempdir.h"

namespace zarntest {

static bool BuildManifest(const std::string& root, const std::string& version, HLX::Manifest* manifest)
{
    manifest->SetRootDir(root.c_str());
    manifest->SetVersion(version.c_str());
    if (!manifest->Build("", false, nullptr)) {
        ADD_FAILURE() << "cannot hash the tree " << root;
        return false;
    }
    return true;
}

bool BuildPatch(const PatchFixtureOptions& options, BuiltPatch* out)
{
    MakeDirs(options.outDir);
    HLX::Manifest oldManifest, newManifest;
    if (!BuildManifest(options.oldDir, options.fromVersion, &oldManifest) ||
        !BuildManifest(options.newDir, options.toVersion, &newManifest))
        return false;

    out->oldManifestFile = options.outDir + "/" + options.fromVersion + ".manifest";
    out->newManifestFile = options.outDir + "/" + options.toVersion + ".manifest";
    if (!oldManifest.SaveToFile(out->oldManifestFile.c_str()) || !newManifest.SaveToFile(out->newManifestFile.c_str())) {
        ADD_FAILURE() << "cannot write the manifests into " << options.outDir;
        return false;
    }

    HLX::PatchInfo patch;
    if (!patch.CreateFromManifests(options.oldDir.c_str(), oldManifest, options.newDir.c_str(), newManifest)) {
        ADD_FAILURE() << "cannot build the deltas from " << options.oldDir << " to " << options.newDir;
        return false;
    }
    out->patchFile = options.outDir + "/" + options.patchName;
    if (!HLX::WritePatchInfo(patch, out->patchFile.c_str())) {
        ADD_FAILURE() << "cannot write " << out->patchFile;
        return false;
    }

    HLX::Bundle bundle;
    bundle.SetName(options.bundleName.c_str());
    bundle.SetBundleDirectory(options.outDir.c_str());
    bundle.SetSourceDirectory(options.newDir.c_str());
    if (!bundle.AddPatchInfo(patch) || !bundle.SaveNewParts()) {
        ADD_FAILURE() << "cannot write the bundle parts into " << options.outDir;
        return false;
    }
    out->partNames.clear();
    for (const HLX::BundlePart& part : bundle.GetParts())
        out->partNames.push_back(part.m_name.c_str());
    return true;
}

HLX::DeltaInstructionList MakeList(const std::vector<HLX::DeltaInstruction>& instructions)
{
    HLX::DeltaInstructionList list;
    for (const HLX::DeltaInstruction& i : instructions)
        list.Append(i);
    return list;
}

} // namespace zarntest
