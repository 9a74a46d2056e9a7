// Manifest text as the server sends it: one manifest, or several back to back (the recovery
// manifest). What is read and written back reads the same; whatever the library loads holds only
// names that stay inside the depot's folders.
#include <string.h>

#include "fuzzsupport.h"
#include "manifest.h"
#include "patchlibrary.h"
#include "safename.h"

namespace {

void CheckWrittenReadsBack(const HLX::Manifest& read)
{
    FILE* out = tmpfile();
    FUZZ_CHECK(out != nullptr);
    // The writer may refuse an entry it cannot carry; what it does write must read back whole.
    if (read.WriteTo(out)) {
        rewind(out);
        HLX::Manifest again;
        FUZZ_CHECK(again.ReadFrom(out));
        FUZZ_CHECK(strcmp(again.GetVersion(), read.GetVersion()) == 0);
        FUZZ_CHECK(again == read);
    }
    fclose(out);
}

void CheckSafeNames(const HLX::Manifest& manifest)
{
    for (const auto& node : manifest.GetEntries())
        FUZZ_CHECK(HLX::IsSafeRelativeName(node.value.m_name.c_str()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HLX::Manifest first;
    FILE* in = zarnfuzz::OpenBytes(data, size);
    for (int index = 0;; index++) {
        HLX::Manifest manifest;
        if (!manifest.ReadFrom(in))
            break;
        CheckWrittenReadsBack(manifest);
        if (index == 0)
            first = manifest;
    }
    fclose(in);

    std::string path = zarnfuzz::WriteScratchFile("list.manifest", data, size);
    FUZZ_CHECK(!path.empty());
    HLX::PatchLibrary library;
    if (library.LoadTargetManifest(path.c_str()))
        CheckSafeNames(library.GetTargetManifest());
    if (library.LoadDownloadList(path.c_str()))
        CheckSafeNames(library.GetDownloadList());

    // Recovery: the first version stands in for the scan, so that overlaps are found.
    library.GetLocalManifest() = first;
    HLX::Manifest closest;
    uint64_t overlap = 0;
    if (library.FindClosestVersion(path.c_str(), closest, &overlap)) {
        FUZZ_CHECK(overlap > 0);
        CheckSafeNames(closest);
    }
    library.HasLocalFilesInVersions(path.c_str());
    return 0;
}
