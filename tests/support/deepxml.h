#pragma once
// XML texts that open far more elements than a reader allows, each behind markup that a scan which
// ends it elsewhere than the parser does would take to run on past them.
#include <string>
#include <vector>

namespace zarntest {

struct DeepXml {
    const char* what;
    std::string text;
};

// Each case's markup followed by opens times "<a>".
std::vector<DeepXml> DeepXmlTexts(int opens = 500000);

} // namespace zarntest
