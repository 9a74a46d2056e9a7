#pragma once
// Replacing a whole file so that it holds the old or the new content, never a part: the new
// content goes to a temporary file beside the target, is synced, renamed over the target, and the
// folder is synced so the rename itself lasts.
#include <stdio.h>

namespace HLX::fs {

// Writes the new content into file; false when it could not (errno tells why when set).
typedef bool (*FileWriter)(FILE* file, void* context);

// Replaces path (as the system takes it, '/' between folders) with what write produces. The
// temporary file is created with mode (less the umask). Returns 0, or the errno that stopped it;
// the target is then untouched and no temporary file is left.
int ReplaceFile(const char* path, unsigned mode, FileWriter write, void* context);

// True when name is a temporary file name that ReplaceFile uses for a target named base (both
// without folders): what a replace cut short by the end of its process leaves behind.
bool IsReplaceTempName(const char* name, const char* base);

} // namespace HLX::fs
