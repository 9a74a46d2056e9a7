// Patch information, producing side: comparing two manifests, building the deltas with xdelta3,
// and combining two patches into one.
#include <string.h>

#include <atomic>
#include <thread>

#include "core/cores.h"
#include "core/fileutil.h"
#include "core/pathjoin.h"
#include "core/vector.h"
#include "manifest.h"
#include "patchinfo.h"

namespace HLX {

bool PatchInfo::CreateFromManifests(const char* oldDir, const Manifest& oldManifest, const char* newDir,
                                    const Manifest& newManifest)
{
    m_fromVersion = oldManifest.GetVersion();
    m_toVersion = newManifest.GetVersion();
    DiffManifests(oldManifest, newManifest);
    return BuildDeltas(oldDir, newDir);
}

static PatchInstruction MakeInstruction(int32_t type, const hlx::name_ref& name)
{
    PatchInstruction i;
    i.m_type = type;
    i.m_name = name;
    return i;
}

bool PatchInfo::DiffManifests(const Manifest& oldManifest, const Manifest& newManifest)
{
    const Manifest::EntryMap& oldEntries = oldManifest.GetEntries();
    const Manifest::EntryMap& newEntries = newManifest.GetEntries();
    for (const auto& node : oldEntries) {
        if (newEntries.find(node.key) != newEntries.end())
            continue;
        PatchInstruction i = MakeInstruction(PatchInstruction::DELETE, node.key);
        i.m_oldSize = (int64_t)node.value.m_size;
        memcpy(i.m_oldDigest, node.value.m_digest, sizeof(i.m_oldDigest));
        AppendInstruction(i);
    }
    for (const auto& node : newEntries) {
        if (oldEntries.find(node.key) != oldEntries.end())
            continue;
        PatchInstruction i = MakeInstruction(PatchInstruction::ADD, node.key);
        i.m_newSize = (int64_t)node.value.m_size;
        memcpy(i.m_newDigest, node.value.m_digest, sizeof(i.m_newDigest));
        AppendInstruction(i);
    }
    for (const auto& node : oldEntries) {
        Manifest::EntryMap::const_iterator other = newEntries.find(node.key);
        if (other == newEntries.end())
            continue;
        PatchInstruction i = MakeInstruction(PatchInstruction::MODIFY, node.key);
        i.m_oldSize = (int64_t)node.value.m_size;
        memcpy(i.m_oldDigest, node.value.m_digest, sizeof(i.m_oldDigest));
        i.m_newSize = (int64_t)other->value.m_size;
        memcpy(i.m_newDigest, other->value.m_digest, sizeof(i.m_newDigest));
        AppendInstruction(i);
    }
    return true;
}

static void WithTrailingSeparator(hlx::string& out, const char* dir)
{
    out = dir;
    if (out.size() == 0 || (out[out.size() - 1] != '\\' && out[out.size() - 1] != '/'))
        out.push_back('\\');
}

// The file's size on disk must be the one its manifest gives.
static bool CheckSize(const char* path, int64_t expected)
{
    uint64_t actual = GetFileSize(path);
    if (actual == (uint64_t)expected)
        return true;
    fprintf(stderr, "\tFatal Error: File '%s' has size '%llu', which differs from the manifest size '%llu'\n", path,
            (unsigned long long)actual, (unsigned long long)expected);
    return false;
}

// The xdelta3 runs of the changed files, several at once: each spends most of its time in its
// own process. Every job fills a list of its own; the lists join their instructions afterwards,
// on this thread, in instruction order.
class DeltaJobs {
public:
    DeltaJobs() : m_jobs(hlx::allocator("heap")) {}

    bool AddJob(PatchInstruction* instruction, const char* oldPath, const char* newPath)
    {
        Job& job = m_jobs.emplace_back();
        job.instruction = instruction;
        job.ok = false;
        job.oldPath = oldPath;
        job.newPath = newPath;
        return true;
    }

    bool Run()
    {
        unsigned workers = UsableCores();
        if (workers > m_jobs.size())
            workers = unsigned(m_jobs.size());
        m_next = 0;
        std::thread* threads = workers > 1 ? new std::thread[workers - 1] : nullptr;
        for (unsigned w = 0; w + 1 < workers; ++w)
            threads[w] = std::thread([this] { Work(); });
        Work();
        for (unsigned w = 0; w + 1 < workers; ++w)
            threads[w].join();
        delete[] threads;

        bool ok = true;
        for (Job& job : m_jobs) {
            if (!job.ok)
                ok = false;
            job.instruction->m_delta = job.delta;
        }
        return ok;
    }

private:
    struct Job {
        PatchInstruction* instruction;
        hlx::string oldPath;
        hlx::string newPath;
        DeltaInstructionList delta; // a pool of its own: filled on a worker thread
        bool ok;
    };

    void Work()
    {
        for (;;) {
            size_t index = m_next.fetch_add(1);
            if (index >= m_jobs.size())
                return;
            Job& job = m_jobs[index];
            job.ok = job.delta.RunXdelta(job.oldPath.c_str(), job.newPath.c_str());
            job.delta.Optimize();
        }
    }

    hlx::vector<Job> m_jobs;
    std::atomic<size_t> m_next{0};
};

// Same size and digest before and after.
static bool IsUnchanged(const PatchInstruction& i)
{
    return i.m_oldSize == i.m_newSize && memcmp(i.m_oldDigest, i.m_newDigest, sizeof(i.m_oldDigest)) == 0;
}

bool PatchInfo::BuildDeltas(const char* oldDir, const char* newDir)
{
    hlx::string oldBase, newBase;
    WithTrailingSeparator(oldBase, oldDir);
    WithTrailingSeparator(newBase, newDir);
    DeltaJobs jobs;
    bool ok = true;
    for (PatchInstruction& i : m_instructions) {
        if (i.m_type != PatchInstruction::ADD && i.m_type != PatchInstruction::MODIFY)
            continue;
        char oldPath[kMaxPathLength], newPath[kMaxPathLength];
        if (!JoinPath(oldPath, sizeof(oldPath), oldBase.c_str(), "", i.m_name.c_str()) ||
            !JoinPath(newPath, sizeof(newPath), newBase.c_str(), "", i.m_name.c_str())) {
            fprintf(stderr, "\tPath too long for '%s'\n", i.m_name.c_str());
            ok = false;
            continue;
        }
        if (i.m_type == PatchInstruction::ADD) {
            // A new file that cannot be read would leave a patch that writes it empty.
            if (!i.m_delta.MakeWholeFileAdd(newPath)) {
                fprintf(stderr, "\tFatal Error: Couldn't read new file '%s'\n", newPath);
                ok = false;
            } else if (!CheckSize(newPath, i.m_newSize)) {
                ok = false;
            }
            continue;
        }
        if (!CheckSize(oldPath, i.m_oldSize))
            ok = false;
        if (!CheckSize(newPath, i.m_newSize))
            ok = false;
        if (IsUnchanged(i)) {
            // The new file is the old one: one copy of it all, without starting xdelta3 twice.
            i.m_delta.Clear();
            if (i.m_newSize > 0)
                i.m_delta.Append(DeltaInstruction(DeltaInstruction::COPY, 0, (uint64_t)i.m_newSize, 0));
            continue;
        }
        if (!jobs.AddJob(&i, oldPath, newPath))
            ok = false;
    }
    return jobs.Run() && ok;
}

void PatchInfo::OptimizeDeltas()
{
    for (PatchInstruction& i : m_instructions) {
        if (i.m_type == PatchInstruction::MODIFY)
            i.m_delta.Optimize();
    }
}

bool PatchInfo::Combine(const PatchInfo& first, const PatchInfo& second)
{
    m_index.clear();
    m_instructions.clear();
    m_fromVersion = first.m_fromVersion;
    m_toVersion = second.m_toVersion;
    bool ok = true;

    // Deleted by the first patch and not mentioned again.
    for (const auto& node : first.m_index) {
        if (second.m_index.find(node.key) != second.m_index.end())
            continue;
        const PatchInstruction& a = *node.value;
        if (a.m_type != PatchInstruction::DELETE) {
            // The second patch starts from a version that must hold this file: it cannot be skipped.
            fprintf(stderr, "Unhandled patch case: %d to %d for file '%s'\n", a.m_type, -1, a.m_name.c_str());
            ok = false;
            continue;
        }
        PatchInstruction i = MakeInstruction(PatchInstruction::DELETE, a.m_name);
        i.m_oldSize = a.m_oldSize;
        memcpy(i.m_oldDigest, a.m_oldDigest, sizeof(i.m_oldDigest));
        AppendInstruction(i);
    }
    // Only in the second patch: it must add the file.
    for (const auto& node : second.m_index) {
        if (first.m_index.find(node.key) != first.m_index.end())
            continue;
        const PatchInstruction& b = *node.value;
        if (b.m_type != PatchInstruction::ADD) {
            fprintf(stderr, "Unhandled patch case: %d to %d for file '%s'\n", -1, b.m_type, b.m_name.c_str());
            ok = false;
            continue;
        }
        PatchInstruction i = MakeInstruction(PatchInstruction::ADD, b.m_name);
        i.m_newSize = b.m_newSize;
        memcpy(i.m_newDigest, b.m_newDigest, sizeof(i.m_newDigest));
        i.m_delta = b.m_delta;
        AppendInstruction(i);
    }
    // In both.
    for (const auto& node : first.m_index) {
        NameIndex::const_iterator other = second.m_index.find(node.key);
        if (other == second.m_index.end())
            continue;
        const PatchInstruction& a = *node.value;
        const PatchInstruction& b = *other->value;
        int32_t ka = a.m_type, kb = b.m_type;
        if (ka == PatchInstruction::ADD && kb == PatchInstruction::DELETE)
            continue;
        if ((ka == PatchInstruction::ADD || ka == PatchInstruction::MODIFY) && kb == PatchInstruction::MODIFY) {
            PatchInstruction i = MakeInstruction(ka, a.m_name);
            i.m_oldSize = a.m_oldSize;
            memcpy(i.m_oldDigest, a.m_oldDigest, sizeof(i.m_oldDigest));
            i.m_newSize = b.m_newSize;
            memcpy(i.m_newDigest, b.m_newDigest, sizeof(i.m_newDigest));
            if (!i.m_delta.Compose(a.m_delta, b.m_delta)) {
                fprintf(stderr, "\tCouldn't combine the deltas of '%s'\n", a.m_name.c_str());
                ok = false;
                continue;
            }
            i.m_delta.Optimize();
            AppendInstruction(i);
        } else if (ka == PatchInstruction::DELETE && kb == PatchInstruction::ADD) {
            // Deleted, then added again: the old file is the first patch's, the data all added.
            PatchInstruction i = b;
            i.m_type = PatchInstruction::MODIFY;
            i.m_oldSize = a.m_oldSize;
            memcpy(i.m_oldDigest, a.m_oldDigest, sizeof(i.m_oldDigest));
            AppendInstruction(i);
        } else if (ka == PatchInstruction::MODIFY && kb == PatchInstruction::DELETE) {
            PatchInstruction i = MakeInstruction(PatchInstruction::DELETE, a.m_name);
            i.m_oldSize = a.m_oldSize;
            memcpy(i.m_oldDigest, a.m_oldDigest, sizeof(i.m_oldDigest));
            AppendInstruction(i);
        } else {
            fprintf(stderr, "Unhandled patch case: %d to %d for file '%s'\n", ka, kb, a.m_name.c_str());
            ok = false;
        }
    }
    return ok;
}

} // namespace HLX
