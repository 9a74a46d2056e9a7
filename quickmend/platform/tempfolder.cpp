#include "platform/tempfolder.h"

#include <stdlib.h>

namespace HLX::fs {

const char* TempFolder()
{
    const char* dir = getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

} // namespace HLX::fs
