// The launcher's configuration XML: depots, settings and regions.
#include <string>

#include <tinyxml.h>

#include "quickmendui/config/config.h"
#include "depotconfig.h"
#include "fuzzsupport.h"
#include "xml/xmltext.h"

namespace {

// Bytes that would change the outcome if the parser read on past the end of the text.
const char kTrailer[] = "\"'>]]>--></AdUrl></Settings><Settings><AdUrl>past the end</AdUrl></Settings></Config>";

bool SameConfig(const HLX::LauncherConfig& a, const HLX::LauncherConfig& b)
{
    if (a.depots.size() != b.depots.size())
        return false;
    for (size_t i = 0; i < a.depots.size(); i++) {
        if (!(a.depots[i].Name == b.depots[i].Name) || !(a.depots[i].LocalDir == b.depots[i].LocalDir))
            return false;
    }
    return a.defaultDepot == b.defaultDepot && a.simpleInterface == b.simpleInterface &&
           a.patcherVersionUrl == b.patcherVersionUrl && a.adUrl == b.adUrl && a.regions == b.regions;
}

// How deep the parser's tree goes: it links every element it began, also when it stops at an
// error, so this is as deep as it recursed.
int TreeDepth(const TiXmlNode* node)
{
    int deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        int depth = TreeDepth(child) + (child->ToElement() ? 1 : 0);
        if (depth > deepest)
            deepest = depth;
    }
    return deepest;
}

// The nesting pre-scan finds exactly the depth the parser reaches, in every encoding it starts with.
// Checked on texts short enough for the parser's recursion whatever the scan says (the target's
// -max_len).
const size_t kMaxScanChecked = 8192;

void CheckNestingScan(const std::string& text)
{
    std::string padded = text + std::string(HLX::kXmlTerminators, '\0');
    for (TiXmlEncoding encoding : {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8, TIXML_ENCODING_LEGACY}) {
        TiXmlDocument document;
        document.Parse(padded.c_str(), nullptr, encoding);
        FUZZ_CHECK(HLX::ScanXmlNesting(padded.c_str(), encoding, 1 << 20) == TreeDepth(&document));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // The same text once more, with more bytes after its terminator: they must never be read.
    std::string trailed = std::string(text.c_str()) + '\0' + kTrailer;
    if (size <= kMaxScanChecked)
        CheckNestingScan(text.c_str());

    HLX::LauncherConfig config, other;
    bool loaded = HLX::LoadConfigString(text.c_str(), config);
    FUZZ_CHECK(HLX::LoadConfigString(trailed.c_str(), other) == loaded);
    FUZZ_CHECK(SameConfig(config, other));
    for (const HLX::DepotConfig& depot : config.depots)
        FUZZ_CHECK(depot.Name.c_str() != nullptr);
    for (auto it = config.regions.begin(); it != config.regions.end(); ++it)
        FUZZ_CHECK(!it.key().isEmpty() && !it.value().isEmpty());

    HLX::DepotList depots, otherDepots;
    FUZZ_CHECK(depots.LoadString(text.c_str()) == otherDepots.LoadString(trailed.c_str()));
    FUZZ_CHECK(depots.size() == otherDepots.size());
    return 0;
}
