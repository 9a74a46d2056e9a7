#pragma once
// The program's own folders under the user's XDG homes (settings, web data, state, cache, registry
// store, the shared folder of its processes): made so that nobody else may enter them, and set so
// when an earlier version made them with looser modes.
#include <string>

namespace HLX {

// Makes the folder home/below. home is absolute: its missing folders are made 0700, as the desktop
// makes an XDG home, and an existing one is left as it is (it is the user's, not ours). Each folder
// of below ('/'-separated, relative: the folders we name) is made 0700, or set to 0700 when it is
// already a real folder of this user's; a link there (the user's own arrangement) is followed and
// what it leads to left as it is. ERROR_SUCCESS when home/below is a folder afterwards, else the
// Win32 meaning of the failure (ERROR_PATH_NOT_FOUND when a file stands on the way, ERROR_BAD_PATHNAME
// for a relative home or a "." or ".." in below).
long MakeOwnFolders(const std::string& home, const std::string& below);

} // namespace HLX
