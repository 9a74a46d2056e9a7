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

    char path[kMaxPathLength];
    PatchInfo* loaded = new PatchInfo;
    if (!patchDir || !StoredPath(patchDir, patchName, path, sizeof path) || !loaded->Read(path)) {
        SendLine(callback, &PatchProgressCallback::Error, "\tUnable to load patch '%s'\n", patchName);
        delete loaded;
        return false;
    }
    m_state->patchOldFiles.Reset();
    m_state->patchNewFiles.Reset();
    loaded->GetOldFilesManifest(m_state->patchOldFiles);
    loaded->GetNewFilesManifest(m_state->patchNewFiles);
    m_state->patchPrepared = true;

    m_state->unchangedList.Reset();
    // The loaded patch becomes the working one in place: a copy would hold every instruction twice.
    PatchInfo* working = loaded;
    // Repaired files are fetched whole.
    working->RemoveFiles(m_state->repairList);
    if (m_state->skipUnchangedFiles) {
        working->GetUnchangedFilesManifest(m_state->unchangedList);
        working->RemoveFiles(m_state->unchangedList);
    }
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
