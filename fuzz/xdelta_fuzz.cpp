// xdelta3's instruction listing. Whatever the parser takes from it survives the delta text form
// (written and read back equal), and tidying a list that covers a file keeps it covering that file.
#include <string.h>

#include "deltainstruction.h"
#include "fuzzsupport.h"
#include "produce/patchinfo_build.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* in = zarnfuzz::OpenBytes(data, size);
    HLX::DeltaInstructionList list;
    list.ParseXdeltaOutput(in);
    fclose(in);

    FILE* text = tmpfile();
    FUZZ_CHECK(text != nullptr);
    FUZZ_CHECK(HLX::WriteDeltaInstructions(list, text));
    rewind(text);
    HLX::DeltaInstructionList again;
    FUZZ_CHECK(again.Read(text));
    fclose(text);
    FUZZ_CHECK(again == list);

    uint64_t total = 0;
    bool overflow = false;
    for (const HLX::DeltaInstruction& i : list) {
        overflow = overflow || i.m_length > ~0ull - total;
        total += i.m_length;
    }
    if (!overflow && list.CoversFile(total)) {
        HLX::DeltaInstructionList tidy(list);
        tidy.Optimize();
        FUZZ_CHECK(tidy.CoversFile(total));
        HLX::DeltaInstructionList composed;
        composed.Compose(list, list);
    }
    return 0;
}
