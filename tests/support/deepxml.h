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

// depth elements "<a>", each inside the one before, all closed: a well-formed text that deep.
std::string NestedElements(int depth);

// Each case's markup followed by opens times "<a>".
std::vector<DeepXml> DeepXmlTexts(int opens = 500000);

} // namespace zarntest
