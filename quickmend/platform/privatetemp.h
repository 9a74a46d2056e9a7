#pragma once
// A private folder (mode 0700) for short-lived work files of one operation.

namespace HLX {

// Creates "<$TMPDIR or /tmp>/<prefix>XXXXXX" and writes its path into out (size bytes).
// False when the path does not fit or the folder cannot be made.
bool MakePrivateTempDir(const char* prefix, char* out, unsigned size);

// Removes the named files (plain names inside dir) and then dir itself.
// Symbolic links are removed, never followed. False when anything stays.
bool RemovePrivateTempDir(const char* dir, const char* const* names);

} // namespace HLX
