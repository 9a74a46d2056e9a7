// Bundle part files: the binary header and the range reads over the part's data. A part that
// loads holds only safe names and ranges inside the file; a range read that succeeds delivers
// exactly the bytes asked for, and the bytes of a lone slice are the part's own.
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "bundle.h"
#include "fuzzsupport.h"
#include "safename.h"

namespace {

const char kPartName[] = "update.bundle.0";

// Reads [offset, offset + length) of name; the bytes, or false.
bool ReadRange(HLX::Bundle& bundle, const char* name, uint64_t offset, uint64_t length, std::string* bytes)
{
    FILE* out = tmpfile();
    FUZZ_CHECK(out != nullptr);
    bool ok = bundle.ReadRange(name, offset, length, out, nullptr);
    fflush(out);
    *bytes = zarnfuzz::ReadAll(out);
    fclose(out);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string dir;
    if (dir.empty()) {
        dir = zarnfuzz::ScratchDir() + "/parts";
        mkdir(dir.c_str(), 0700);
    }
    FUZZ_CHECK(!zarnfuzz::WriteScratchFile(std::string("parts/") + kPartName, data, size).empty());

    HLX::Bundle bundle;
    bundle.SetBundleDirectory(dir.c_str());
    if (!bundle.LoadPart(kPartName)) {
        FUZZ_CHECK(bundle.GetPartCount() == 0);
        return 0;
    }
    FUZZ_CHECK(bundle.GetPartCount() == 1);
    const HLX::BundlePart& part = bundle.GetParts().front();
    FUZZ_CHECK(part.GetHeaderSize() <= size);

    std::map<std::string, int> slicesOf;
    for (const HLX::BundleFileEntry& e : part.m_entries) {
        FUZZ_CHECK(HLX::IsSafeRelativeName(e.m_name.c_str()));
        slicesOf[e.m_name.c_str()] += int(e.m_slices.size());
    }
    for (const HLX::BundleFileEntry& e : part.m_entries) {
        uint64_t low = ~0ull, high = 0;
        for (const HLX::BundleSlice& s : e.m_slices) {
            FUZZ_CHECK(s.m_length > 0);
            FUZZ_CHECK(s.bundleData.offset + s.m_length <= size - part.GetHeaderSize());
            std::string bytes;
            if (ReadRange(bundle, e.m_name.c_str(), s.m_fileOffset, s.m_length, &bytes)) {
                FUZZ_CHECK(bytes.size() == s.m_length);
                if (slicesOf[e.m_name.c_str()] == 1)
                    FUZZ_CHECK(memcmp(bytes.data(), data + part.GetHeaderSize() + s.bundleData.offset, bytes.size()) == 0);
            }
            low = s.m_fileOffset < low ? s.m_fileOffset : low;
            high = s.m_fileOffset + s.m_length > high ? s.m_fileOffset + s.m_length : high;
        }
        // One read across all of the file's slices: whole, or not at all.
        if (low < high) {
            std::string bytes;
            if (ReadRange(bundle, e.m_name.c_str(), low, high - low, &bytes))
                FUZZ_CHECK(bytes.size() == high - low);
        }
    }
    bundle.CloseAll();
    return 0;
}
