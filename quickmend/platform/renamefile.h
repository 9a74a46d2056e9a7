#pragma once
// Renaming a file or folder the way the engine's moves expect: an existing destination is never
// replaced (the move fails with EEXIST instead), so no file can be lost by a move onto it.
// Paths may use '\' between folders.

namespace HLX::fs {

// 0 on success, else the errno that stopped it (EEXIST when the destination exists).
int RenameNoReplace(const char* from, const char* to);

} // namespace HLX::fs
