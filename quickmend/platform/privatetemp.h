#pragma once
// Private places for short-lived files: a folder (mode 0700) for the work files of one operation,
// or one file (mode 0600) that outlives this process.

namespace HLX {

// Creates "<$TMPDIR or /tmp>/<prefix>XXXXXX" and writes its path into out (size bytes).
// False when the path does not fit or the folder cannot be made.
bool MakePrivateTempDir(const char* prefix, char* out, unsigned size);

// Removes the named files (plain names inside dir) and then dir itself.
// Symbolic links are removed, never followed. False when anything stays.
bool RemovePrivateTempDir(const char* dir, const char* const* names);

// Creates "<$TMPDIR or /tmp>/<prefix>XXXXXX" as a new empty file readable only by this user and
// writes its path into out (size bytes). Returns the open descriptor (close-on-exec), or -1 when
// the path does not fit or the file cannot be made (out is then empty).
int MakePrivateTempFile(const char* prefix, char* out, unsigned size);

} // namespace HLX
