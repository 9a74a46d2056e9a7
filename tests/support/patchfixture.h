#pragma once
// Builds a complete patch from two trees that a test made: the manifests of both versions, the
// patch-information file and the bundle parts, all with the engine's own producing side.
#include <string>
#include <vector>

#include "deltainstruction.h"

namespace zarntest {

struct PatchFixtureOptions {
    std::string oldDir;      // tree of the old version ('/' paths)
    std::string newDir;      // tree of the new version
    std::string outDir;      // where the patch files go (created when missing)
    std::string fromVersion = "1";
    std::string toVersion = "2";
    std::string patchName = "update.patch"; // the patch library finds it by ".patch"
    std::string bundleName = "update.bundle";
};

struct BuiltPatch {
    std::string patchFile;              // full path of the patch-information file
    std::vector<std::string> partNames; // bundle part file names inside outDir, in order
    std::string oldManifestFile;        // outDir/<fromVersion>.manifest
    std::string newManifestFile;        // outDir/<toVersion>.manifest
};

// False (with a test failure added) when any step fails.
bool BuildPatch(const PatchFixtureOptions& options, BuiltPatch* out);

// A delta instruction list holding instructions in order.
HLX::DeltaInstructionList MakeList(const std::vector<HLX::DeltaInstruction>& instructions);

} // namespace zarntest
