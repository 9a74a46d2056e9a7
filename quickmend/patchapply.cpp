// Preparing and applying the patches of an update.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "bundle.h"
#include "core/fileutil.h"
#include "patchinfo.h"
#include "patchlibrary.h"
#include "patchlibrarystate.h"
#include "pathjoin.h"

namespace HLX {

namespace {

void Say(PatchProgressCallback* callback, bool error, const char* format, ...) __attribute__((format(printf, 3, 4)));

void Say(PatchProgressCallback* callback, bool error, const char* format, ...)
{
    if (!callback)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (error)
        callback->Error(text);
    else
        callback->Log(text);
}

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
        Say(callback, true, "\tNo patch information in the download list\n");
        return false;
    }

    char path[kMaxPathLength];
    PatchInfo* loaded = new PatchInfo;
    if (!patchDir || !StoredPath(patchDir, patchName, path, sizeof path) || !loaded->Read(path)) {
        Say(callback, true, "\tUnable to load patch '%s'\n", patchName);
        delete loaded;
        return false;
    }
    delete m_state->patchInfo;
    m_state->patchInfo = loaded;

    m_state->unchangedList = Manifest();
    PatchInfo* working = new PatchInfo(*loaded);
    // Repaired files are fetched whole.
    working->RemoveFiles(m_state->repairList);
    if (m_state->skipUnchangedFiles) {
        working->GetUnchangedFilesManifest(m_state->unchangedList);
        working->RemoveFiles(m_state->unchangedList);
    }
    delete m_state->workingPatchInfo;
    m_state->workingPatchInfo = working;

    m_state->patchedList = Manifest();
    working->GetNewFilesManifest(m_state->patchedList);
    return true;
}

bool PatchLibrary::ApplyPatches(const char* patchDir, const char* localDir, const char* applyDir,
                                PatchProgressCallback* callback)
{
    if (!m_state->workingPatchInfo) {
        Say(callback, true, "\tNo patch information prepared\n");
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
            Say(callback, true, "Failed to load bundle '%s'", name);
            return false;
        }
    }

    if (callback) {
        callback->Log("Applying patch info");
        for (const auto& node : m_state->unchangedList.GetEntries())
            Say(callback, false, "\t'%s' does not need patching", node.value.m_name.c_str());
        for (const auto& node : m_state->repairList.GetEntries())
            Say(callback, false, "\t'%s' will be repaired", node.value.m_name.c_str());
        for (const auto& node : m_state->patchedList.GetEntries())
            Say(callback, false, "\t'%s' will be patched", node.value.m_name.c_str());
    }
    bool ok = m_state->workingPatchInfo->ApplyFromBundle(localDir, &bundle, applyDir, callback);
    bundle.CloseAll();
    return ok;
}

} // namespace HLX
