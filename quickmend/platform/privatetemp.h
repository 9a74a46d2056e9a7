#pragma once
// Private places for short-lived files: a folder (mode 0700) for the work files of one operation,
// or one file (mode 0600) that outlives this process, in a folder of this user's alone.
#include <sys/types.h>

namespace HLX {

// True when dir is an absolute path to a real folder (not a link) that belongs to owner and has
// mode 0700: nobody else may enter it or put anything there.
bool IsPrivateFolderOf(const char* dir, uid_t owner);

// Creates "<$TMPDIR or /tmp>/<prefix>XXXXXX" and writes its path into out (size bytes).
// False when the path does not fit or the folder cannot be made.
bool MakePrivateTempDir(const char* prefix, char* out, unsigned size);

// Removes the named files (plain names inside dir) and then dir itself.
// Symbolic links are removed, never followed. False when anything stays.
bool RemovePrivateTempDir(const char* dir, const char* const* names);

// Creates a new empty file "<prefix>XXXXXX", readable only by this user, in a folder nobody else may
// enter: $XDG_RUNTIME_DIR when it is an absolute path to a real folder (not a link) of this user
// with mode 0700, else a new folder "<$TMPDIR or /tmp>/<prefix>XXXXXX" made for it (mode 0700);
// never the shared temporary folder itself. Its path goes into out (size bytes) and the folder made
// for it into madeDir (dirSize bytes; empty when the runtime folder holds it). Returns the open
// descriptor (close-on-exec), or -1 when a path does not fit or nothing could be made (out and
// madeDir are then empty and nothing is left behind).
int MakePrivateTempFile(const char* prefix, char* out, unsigned size, char* madeDir, unsigned dirSize);

// Removes a file made by MakePrivateTempFile and then the folder made for it, if any.
// False when anything stays.
bool RemovePrivateTempFile(const char* path, const char* madeDir);

} // namespace HLX
