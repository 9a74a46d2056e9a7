// Patch-information files with their delta instruction lines. A file that reads is written back
// and reads the same; its names are safe relative paths; and applying it never leaves a rebuilt
// file larger than the size the patch states for it.
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "fuzzsupport.h"
#include "patchinfo.h"
#include "produce/patchinfo_build.h"
#include "safename.h"

namespace {

std::string g_oldDir;
std::string g_newDir;

void WriteTree()
{
    const std::string& root = zarnfuzz::ScratchDir();
    g_oldDir = root + "/old";
    g_newDir = root + "/new";
    mkdir(g_oldDir.c_str(), 0700);
    mkdir((g_oldDir + "/b").c_str(), 0700);
    std::string bytes;
    for (int i = 0; i < 200; i++)
        bytes.push_back(char('A' + i % 26));
    FUZZ_CHECK(!zarnfuzz::WriteScratchFile("old/a", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).empty());
    FUZZ_CHECK(!zarnfuzz::WriteScratchFile("old/b/c", reinterpret_cast<const uint8_t*>(bytes.data()), 100).empty());
}

bool SameInstruction(const HLX::PatchInstruction& a, const HLX::PatchInstruction& b)
{
    return a.m_type == b.m_type && a.m_name == b.m_name && a.m_oldSize == b.m_oldSize && a.m_newSize == b.m_newSize &&
           memcmp(a.m_oldDigest, b.m_oldDigest, sizeof a.m_oldDigest) == 0 &&
           memcmp(a.m_newDigest, b.m_newDigest, sizeof a.m_newDigest) == 0 && a.m_delta == b.m_delta;
}

void CheckWrittenReadsBack(const HLX::PatchInfo& patch)
{
    std::string path = zarnfuzz::ScratchDir() + "/again.patch";
    if (!HLX::WritePatchInfo(patch, path.c_str()))
        return; // refused: nothing to read back
    HLX::PatchInfo again;
    FUZZ_CHECK(again.Read(path.c_str()));
    FUZZ_CHECK(strcmp(again.GetFromVersion(), patch.GetFromVersion()) == 0);
    FUZZ_CHECK(strcmp(again.GetToVersion(), patch.GetToVersion()) == 0);
    FUZZ_CHECK(again.GetInstructions().size() == patch.GetInstructions().size());
    auto b = again.GetInstructions().begin();
    for (const HLX::PatchInstruction& a : patch.GetInstructions()) {
        FUZZ_CHECK(SameInstruction(a, *b));
        ++b;
    }
}

std::string OnDisk(const char* name)
{
    std::string path(name);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

void CheckApply(HLX::PatchInfo& patch)
{
    zarnfuzz::EmptyDir(g_newDir);
    patch.ApplyFromDirectory(g_oldDir.c_str(), g_oldDir.c_str(), g_newDir.c_str(), nullptr);

    // Two names that meet on disk ("x\y" and "x/y") would leave one instruction's file under the
    // other's size: only names that stand alone are checked.
    std::map<std::string, int> uses;
    for (const HLX::PatchInstruction& i : patch.GetInstructions())
        uses[OnDisk(i.m_name.c_str())]++;
    for (const HLX::PatchInstruction& i : patch.GetInstructions()) {
        if (i.m_type != HLX::PatchInstruction::ADD && i.m_type != HLX::PatchInstruction::MODIFY)
            continue;
        std::string name = OnDisk(i.m_name.c_str());
        struct stat st;
        if (uses[name] != 1 || lstat((g_newDir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        FUZZ_CHECK(i.m_newSize >= 0 && (uint64_t)st.st_size <= (uint64_t)i.m_newSize);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_oldDir.empty())
        WriteTree();
    std::string path = zarnfuzz::WriteScratchFile("update.patch", data, size);
    FUZZ_CHECK(!path.empty());
    HLX::PatchInfo patch;
    if (!patch.Read(path.c_str())) {
        FUZZ_CHECK(patch.GetInstructions().empty());
        return 0;
    }
    for (const HLX::PatchInstruction& i : patch.GetInstructions()) {
        FUZZ_CHECK(HLX::IsSafeRelativeName(i.m_name.c_str()));
        FUZZ_CHECK(patch.FindInstruction(i.m_name.c_str()) == &i);
    }
    CheckWrittenReadsBack(patch);
    CheckApply(patch);
    return 0;
}
