// Preparing and applying the patches of an update.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>

#include "bundle.h"
#include "core/fileutil.h"
#include "core/pathjoin.h"
#include "core/sendline.h"
#include "core/vector.h"
#include "patchinfo.h"
#include "patchlibrary.h"
#include "patchlibrary_state.h"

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

// The patch's old and new file lists, gathered while it is read. A patch names the installed
// version's files as its old files and the target's as its new ones: while every entry read
// matches its manifest, a list keeps no entry of its own (it is then that manifest, and a tree of
// many files is not held twice more). The first entry that departs writes the list out.
class PatchFileLists {
public:
    PatchFileLists(const Manifest& local, const Manifest& target) : m_local(local), m_target(target) {}

    void Add(const PatchInstruction& i)
    {
        Named named = {i.m_name.c_str(), 0};
        if (i.m_type != PatchInstruction::ADD) {
            AddTo(m_old, m_local, kOld, i.m_name, (uint64_t)i.m_oldSize, i.m_oldDigest);
            named.lists |= kOld;
        }
        if (i.m_type != PatchInstruction::DELETE) {
            AddTo(m_new, m_target, kNew, i.m_name, (uint64_t)i.m_newSize, i.m_newDigest);
            named.lists |= kNew;
        }
        m_named.push_back(named);
    }

    // After the whole patch. False, with the name, when the patch named a file twice.
    bool Finish(const char* fromVersion, const char* toVersion)
    {
        // Every name is one stored copy: equal names are equal pointers.
        hlx::vector<const char*> names;
        names.reserve(m_named.size());
        for (const Named& n : m_named)
            names.push_back(n.name);
        std::sort(names.begin(), names.end(), std::less<const char*>());
        const char* const* twice = std::adjacent_find(names.begin(), names.end());
        if (twice != names.end()) {
            fprintf(stderr, "\tFile '%s' appears twice in the patch\n", *twice);
            return false;
        }
        oldIsLocal = Settle(m_old, m_local, kOld, fromVersion);
        newIsTarget = Settle(m_new, m_target, kNew, toVersion);
        return true;
    }

    Manifest oldFiles;   // empty when oldIsLocal
    Manifest newFiles;   // empty when newIsTarget
    bool oldIsLocal = false;
    bool newIsTarget = false;

private:
    enum : unsigned char { kOld = 1, kNew = 2 };
    struct Named {
        const char* name; // kept alive by the list or the manifest it matched
        unsigned char lists;
    };
    struct Walk {
        bool walking = true;
        size_t matched = 0;
    };

    void AddTo(Walk& walk, const Manifest& reference, unsigned char list, const hlx::name_ref& name, uint64_t size,
               const unsigned char* digest)
    {
        Manifest& out = list == kOld ? oldFiles : newFiles;
        if (walk.walking) {
            const ManifestEntry* entry = reference.FindEntry(name.c_str());
            if (entry && entry->m_size == size && memcmp(entry->m_digest, digest, kDigestLength) == 0) {
                ++walk.matched;
                return;
            }
            WriteOut(walk, reference, list, out);
        }
        out.SetEntry(name, size, digest);
    }

    // The entries matched so far are the reference's own.
    void WriteOut(Walk& walk, const Manifest& reference, unsigned char list, Manifest& out)
    {
        for (const Named& n : m_named) {
            if (n.lists & list) {
                const ManifestEntry* entry = reference.FindEntry(n.name);
                out.SetEntry(entry->m_name, entry->m_size, entry->m_digest);
            }
        }
        walk.walking = false;
    }

    // With no name twice, matching every entry of the reference means being it.
    bool Settle(Walk& walk, const Manifest& reference, unsigned char list, const char* version)
    {
        Manifest& out = list == kOld ? oldFiles : newFiles;
        out.SetVersion(version);
        if (walk.walking && walk.matched == reference.GetEntryCount() && strcmp(version, reference.GetVersion()) == 0)
            return true;
        if (walk.walking)
            WriteOut(walk, reference, list, out);
        return false;
    }

    const Manifest& m_local;
    const Manifest& m_target;
    Walk m_old;
    Walk m_new;
    hlx::vector<Named> m_named;
};

// Gathers the patch's old and new files and its unchanged files while it is read, and keeps the
// instructions still to apply: not the repaired files (fetched whole), nor, when they are skipped,
// the unchanged ones.
class PrepareFilter : public PatchInstructionFilter {
public:
    explicit PrepareFilter(PatchLibraryState& state)
        : lists(state.localManifest, state.targetManifest), m_state(state), m_repair(state.repairList),
          m_skipUnchanged(state.skipUnchangedFiles)
    {
    }

    Verdict Consider(const PatchInstruction& i) override
    {
        // The patch reads, writes and moves its files below the local folder.
        if (!m_state.AcceptServedName(i.m_name.c_str(), m_state.localDir.c_str(), "the patch information"))
            return REFUSE;
        lists.Add(i);
        if (m_repair.FindEntry(i.m_name.c_str()))
            return DROP;
        if (m_skipUnchanged && i.m_type == PatchInstruction::MODIFY && i.m_oldSize == i.m_newSize &&
            memcmp(i.m_oldDigest, i.m_newDigest, sizeof(i.m_oldDigest)) == 0) {
            unchanged.SetEntry(i.m_name, (uint64_t)i.m_newSize, i.m_newDigest);
            return DROP;
        }
        return KEEP;
    }

    PatchFileLists lists;
    Manifest unchanged;

private:
    PatchLibraryState& m_state;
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
    PrepareFilter filter(*m_state);
    if (!patchDir || !StoredPath(patchDir, patchName, path, sizeof path) || !working->Read(path, &filter) ||
        !filter.lists.Finish(working->GetFromVersion(), working->GetToVersion())) {
        SendLine(callback, &PatchProgressCallback::Error, "\tUnable to load patch '%s'\n", patchName);
        delete working;
        return false;
    }
    filter.unchanged.SetVersion(working->GetToVersion());
    PatchFileLists& lists = filter.lists;
    m_state->SetPatchLists(lists.oldFiles, lists.oldIsLocal, lists.newFiles, lists.newIsTarget);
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
