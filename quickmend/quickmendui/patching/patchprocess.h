#pragma once
// Entry of the patching process ("zarnpatch -patch ..."): no window, no application object.

namespace HLX {

// Exit code 0 once the director has run (its result travels over the pipe), 1 when "-pipe" or
// "-depot" is missing, the configuration cannot be read, the depot is not found or the pipe
// cannot be opened. Also 1, with the reason on standard error and sent to the launcher as a failed
// start, when the program's folder cannot be made the current one, or when it runs as root and a
// user could change its program, a folder above it or its configuration file.
// Elevated (IsElevatedRun) it first clears the caller's environment, and an argument it does not know
// ends it with 1 and the reason on standard error.
int PatchProcessMain(int argc, char** argv);

} // namespace HLX
