// The launcher's configuration XML: depots, settings and regions.
#include <string>

#include "quickmendui/config/config.h"
#include "depotconfig.h"
#include "fuzzsupport.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // The same text once more, with more bytes after its terminator: they must never be read.
    std::string trailed = std::string(text.c_str()) + '\0' + kTrailer;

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
