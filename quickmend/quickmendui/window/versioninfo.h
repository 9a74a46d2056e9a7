#pragma once
// One entry of the server's versions list as the window keeps it.
#include "core/hlxstring.h"

namespace HLX {

struct VersionInfo {
    hlx::string displayText;  // third field of the line: what the versions combo shows
    hlx::string versionName;  // first field
    hlx::string remoteFolder; // second field
    hlx::string notes;        // fourth field
};

} // namespace HLX
