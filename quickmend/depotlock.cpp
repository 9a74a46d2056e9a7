#include "depotlock.h"

#include "core/pathjoin.h"

namespace HLX {

bool GetDepotLockPath(const char* localManifestPath, char* out, unsigned size)
{
    return localManifestPath && *localManifestPath && JoinPath(out, size, localManifestPath, "", ".lock");
}

} // namespace HLX
