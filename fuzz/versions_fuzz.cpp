// Lines of the versions list. Every delivered line has its version and folder as safe relative
// names, and no field holds a separator or a line break.
#include <string.h>

#include "fuzzsupport.h"
#include "safename.h"
#include "versionslist.h"

namespace {

class VersionCheck : public HLX::PatchVersionCallback {
public:
    void AddVersion(const char* field1, const char* field2, const char* field3, const char* field4) override
    {
        FUZZ_CHECK(HLX::IsSafeRelativeName(field1));
        FUZZ_CHECK(HLX::IsSafeRelativeName(field2));
        for (const char* field : {field1, field2, field3, field4}) {
            FUZZ_CHECK(field != nullptr && *field != '\0');
            FUZZ_CHECK(strpbrk(field, "|\r\n") == nullptr);
        }
        delivered++;
    }
    int delivered = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = zarnfuzz::WriteScratchFile("versions.txt", data, size);
    FUZZ_CHECK(!path.empty());
    VersionCheck check;
    bool any = HLX::ReadVersionsFile(path.c_str(), check);
    FUZZ_CHECK(any == (check.delivered > 0));
    return 0;
}
