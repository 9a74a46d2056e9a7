#pragma once
// The one check for names that come from the patch server (manifests, download lists, patch
// information, bundles, recovery lists) before they are joined to a local folder.

namespace HLX {

// True when name is a relative path that stays inside the folder it is joined to: not empty,
// not absolute, no drive letter, and no empty, "." or ".." component. Both '\' (the stored
// separator) and '/' separate components, since either reaches the file system as '/'.
bool IsSafeRelativeName(const char* name);

} // namespace HLX
