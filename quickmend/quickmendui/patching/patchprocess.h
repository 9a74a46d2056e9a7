#pragma once
// Entry of the patching process ("zarnpatch -patch ..."): no window, no application object.

namespace HLX {

// Exit code 0 once the director has run (its result travels over the pipe), 1 when "-pipe" or
// "-depot" is missing, the configuration cannot be read, the depot is not found or the pipe
// cannot be opened.
int PatchProcessMain(int argc, char** argv);

} // namespace HLX
