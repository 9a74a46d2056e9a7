// A provider file's PE resource walk and the game-definition reader on top of it. The same bytes
// are also read as a definition text, so that the XML side is reached without a PE around it.
#include <string>
#include <vector>

#include <tinyxml.h>

#include "quickmendui/gameux/GDFParse.h"
#include "fuzzsupport.h"
#include "platform/peresource.h"
#include "platform/widepath.h"

namespace {

const size_t kMaxBytes = 1 << 16;

void WalkResources(const std::string& path, size_t size)
{
    static const wchar_t* const kLookups[][2] = {
        {L"DATA", L"__GDF_XML"}, {L"data", L"__gdf_thumbnail"}, {L"#10", L"#1"}, {L"#16", L"#1"}};
    for (const auto& lookup : kLookups) {
        std::vector<unsigned char> bytes;
        HLX::PeResourceResult result = HLX::PeReadResource(path.c_str(), lookup[0], lookup[1], kMaxBytes, &bytes);
        FUZZ_CHECK(HLX::PeResourceResultText(result) != nullptr);
        if (result == HLX::PERES_OK)
            FUZZ_CHECK(bytes.size() <= kMaxBytes && bytes.size() <= size);
    }
}

void ReadDefinition(const std::string& path)
{
    std::wstring widePath = HLX::Utf8ToWide(path);
    HLX::GDFParse gdf;
    if (gdf.LoadFromBinary(widePath.c_str()) == HLX::S_OK) {
        wchar_t text[256];
        gdf.GetName(text, 256);
        gdf.GetDescription(text, 256);
        gdf.GetReleaseDate(text, 256);
        gdf.GetGenre(text, 256);
        gdf.GetDeveloper(text, 256);
        gdf.GetPublisher(text, 256);
        gdf.GetGameID(text, 256);
        gdf.GetXPathAttribute(L"//GameDefinitionFile/GameDefinition/ExtendedProperties/GameTasks/Play/Primary/FileTask",
                              L"path", text, 256);
        int minimum = 0, recommended = 0;
        FUZZ_CHECK(gdf.GetPerformanceRating(&minimum, &recommended) == HLX::S_OK);
    }
    bool v2 = false;
    gdf.IsGdfVersion2(widePath.c_str(), &v2);
    std::wstring thumbnail = HLX::Utf8ToWide(zarnfuzz::ScratchDir() + "/thumbnail.png");
    gdf.ExtractThumbnail(widePath.c_str(), thumbnail.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = zarnfuzz::WriteScratchFile("provider.dll", data, size);
    FUZZ_CHECK(!path.empty());
    WalkResources(path, size);
    ReadDefinition(path);

    TiXmlDocument document;
    if (HLX::ParseGdfText(data, size, &document))
        FUZZ_CHECK(document.RootElement() != nullptr);
    return 0;
}
