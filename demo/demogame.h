#pragma once
// The demo game: three versions of a few dozen files, one of them a few MiB, so an update from the
// oldest version has something to download and rebuild.
#include <string>
#include <vector>

#include "support/testdata.h"

namespace zarndemo {

struct DemoVersion {
    std::string name;
    zarntest::Tree files; // relative name ('/' path) -> contents
};

// Oldest first.
std::vector<DemoVersion> DemoVersions();

// The big file of every version.
extern const char kWorldFile[];

} // namespace zarndemo
