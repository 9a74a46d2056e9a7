// Preparing and applying the patches of an update.
#include <stdio.h>
#include <string.h>

#include "bundle.h"
#include "core/fileutil.h"
#include "core/pathjoin.h"
#include "core/sendline.h"
#include "patchinfo.h"
#include "patchlibrary.h"
#include "patchlibrarystate.h"

namespace HLX {

namespace {

bool IsPatchInformation(const char* name)
{
    return strstr(name, ".patch") != nullptr;
}

// Patch files are stored in the patch folder by their base names.
bool StoredPath(const char* patchDir, const char* name, char* out, unsigned size)
{
    hlx::string base = GetFileName(name);
    return JoinPath(out, size, patchDir, "/", base.empty() ? name : base.c_str());
}

// Gathers the patch's old and new files and its unchanged files while it is read, and keeps the
// instructions still to apply: not the repaired files (fetched whole), nor, when they are skipped,
// the unchanged ones.
class PrepareFilter : public PatchInstructionFilter {
public:
    PrepareFilter(const Manifest& repair, bool skipUnchanged) : m_repair(repair), m_skipUnchanged(skipUnchanged) {}

    Verdict Consider(const PatchInstruction& i) override
    {
        // Every instruction adds its name to one list or both: a name seen before is repeated.
        const char* name = i.m_name.c_str();
        if (oldFiles.FindEntry(name) || newFiles.FindEntry(name)) {
            fprintf(stderr, "\tFile '%s' appears twice in the patch\n", name);
            return REFUSE;
        }
        if (i.m_type != PatchInstruction::ADD)
            oldFiles.SetEntry(i.m_name, (uint64_t)i.m_oldSize, i.m_oldDigest);
        if (i.m_type != PatchInstruction::DELETE)
            newFiles.SetEntry(i.m_name, (uint64_t)i.m_newSize, i.m_newDigest);
        if (m_repair.FindEntry(name))
            return DROP;
        if (m_skipUnchanged && i.m_type == PatchInstruction::MODIFY && i.m_oldSize == i.m_newSize &&
            memcmp(i.m_oldDigest, i.m_newDigest, sizeof(i.m_oldDigest)) == 0) {
            unchanged.SetEntry(i.m_name, (uint64_t)i.m_newSize, i.m_newDigest);
            return DROP;
        }
        return KEEP;
    }

    Manifest oldFiles;
    Manifest newFiles;
    Manifest unchanged;

private:
    const Manifest& m_repair;
    bool m_skipUnchanged;
};

} // namespace

bool PatchLibrary::PreparePatches(const char* patchDir, PatchProgressCallback* callback)
{
    const char* patchName = nullptr;
    for (const auto& node : m_state->downloadList.GetEntries()) {
        if (IsPatchInformation(node.value.m_name.c_str())) {
            patchName = node.value.m_name.c_str();
            break;
        }
    }
    if (!patchName) {
        SendLine(callback, &PatchProgressCallback::Error, "\tNo patch information in the download list\n");
        return false;
    }

    // Only the instructions still to be applied are kept: the rest of the patch (most of it, in
    // an update that changes a few files of many) leaves just its entries in the file lists.
    char path[kMaxPathLength];
    PatchInfo* working = new PatchInfo;
    PrepareFilter filter(m_state->repairList, m_state->skipUnchangedFiles);
    if (!patchDir || !StoredPath(patchDir, patchName, path, sizeof path) || !working->Read(path, &filter)) {
        SendLine(callback, &PatchProgressCallback::Error, "\tUnable to load patch '%s'\n", patchName);
        delete working;
        return false;
    }
    filter.oldFiles.SetVersion(working->GetFromVersion());
    filter.newFiles.SetVersion(working->GetToVersion());
    filter.unchanged.SetVersion(working->GetToVersion());
    m_state->SetPatchLists(filter.oldFiles, filter.newFiles);
    m_state->unchangedList.Swap(filter.unchanged);
    m_state->patchPrepared = true;
    delete m_state->workingPatchInfo;
    m_state->workingPatchInfo = working;

    m_state->patchedList.Reset();
    working->GetNewFilesManifest(m_state->patchedList);
    return true;
}

bool PatchLibrary::ApplyPatches(const char* patchDir, const char* localDir, const char* applyDir,
                                PatchProgressCallback* callback)
{
    if (!m_state->workingPatchInfo) {
        SendLine(callback, &PatchProgressCallback::Error, "\tNo patch information prepared\n");
        return false;
    }
    if (!patchDir || !localDir || !applyDir)
        return false;

    Bundle bundle;
    bundle.SetBundleDirectory(patchDir);
    for (const auto& node : m_state->downloadList.GetEntries()) {
        const char* name = node.value.m_name.c_str();
        if (IsPatchInformation(name))
            continue;
        hlx::string base = GetFileName(name);
        if (!bundle.LoadPart(base.empty() ? name : base.c_str())) {
            SendLine(callback, &PatchProgressCallback::Error, "Failed to load bundle '%s'", name);
            return false;
        }
    }

    if (callback) {
        callback->Log("Applying patch info");
        for (const auto& node : m_state->unchangedList.GetEntries())
            SendLine(callback, &PatchProgressCallback::Log, "\t'%s' does not need patching", node.value.m_name.c_str());
        for (const auto& node : m_state->repairList.GetEntries())
            SendLine(callback, &PatchProgressCallback::Log, "\t'%s' will be repaired", node.value.m_name.c_str());
        for (const auto& node : m_state->patchedList.GetEntries())
            SendLine(callback, &PatchProgressCallback::Log, "\t'%s' will be patched", node.value.m_name.c_str());
    }
    bool ok = m_state->workingPatchInfo->ApplyFromBundle(localDir, &bundle, applyDir, callback);
    bundle.CloseAll();
    return ok;
}

} // namespace HLX
