// The registry store's hive file. A damaged file is refused as a whole (HLX::ERROR_BADDB) and never
// half read; a hive that reads can be changed, and what is written then reads back.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fuzzsupport.h"
#include "platform/hresult.h"
#include "platform/registrystore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string root;
    if (root.empty()) {
        root = zarnfuzz::ScratchDir() + "/registry";
        mkdir(root.c_str(), 0700);
        HLX::RegStoreSetRoot(root);
    }
    FUZZ_CHECK(!zarnfuzz::WriteScratchFile("registry/HKEY_CURRENT_USER.reg", data, size).empty());
    const HLX::RegHive hive = HLX::RegHiveCurrentUser;

    long opened = HLX::RegStoreOpenKey(hive, L"Software");
    std::vector<std::wstring> names;
    long listed = HLX::RegStoreEnumSubKeys(hive, L"Software", &names);
    FUZZ_CHECK((opened == HLX::ERROR_BADDB) == (listed == HLX::ERROR_BADDB));
    for (const std::wstring& name : names)
        FUZZ_CHECK(!name.empty() && name.find(L'\\') == std::wstring::npos);
    wchar_t value[64];
    HLX::RegStoreGetString(hive, L"Software\\Zarn", L"InstallPath", value, 64);
    if (opened == HLX::ERROR_BADDB)
        return 0;

    // The hive reads: a change must work, and what it wrote must read back.
    FUZZ_CHECK(HLX::RegStoreCreateKey(hive, L"Software\\Fuzz\\Key") == HLX::ERROR_SUCCESS);
    const wchar_t kData[] = L"C:\\Games\\Zarn =%41%\n\x00e9\x4e2d";
    FUZZ_CHECK(HLX::RegStoreSetString(hive, L"Software\\Fuzz\\Key", L"Path=%", kData) == HLX::ERROR_SUCCESS);
    wchar_t back[64];
    FUZZ_CHECK(HLX::RegStoreGetString(hive, L"software\\fuzz\\KEY", L"path=%", back, 64) == HLX::ERROR_SUCCESS);
    FUZZ_CHECK(std::wstring(back) == kData);
    FUZZ_CHECK(HLX::RegStoreOpenKey(hive, L"Software") == HLX::ERROR_SUCCESS);
    FUZZ_CHECK(HLX::RegStoreDeleteTree(hive, L"Software\\Fuzz") == HLX::ERROR_SUCCESS);
    FUZZ_CHECK(HLX::RegStoreOpenKey(hive, L"Software\\Fuzz\\Key") == HLX::ERROR_FILE_NOT_FOUND);
    return 0;
}
