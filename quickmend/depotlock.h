#pragma once
// The depot's lock file: one patching run per depot at a time. It lies beside the local manifest,
// named as the move journal is, and stays between runs.

namespace HLX {

// The lock file that belongs to a local manifest path: "<path>.lock". False when it does not fit out.
bool GetDepotLockPath(const char* localManifestPath, char* out, unsigned size);

} // namespace HLX
