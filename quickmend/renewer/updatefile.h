#pragma once
// Where the update comes from and where it goes.
#include <string>

namespace HLX {

// The URL built into the program (its ".rsrc.103" section), byte for byte; empty when there is none.
std::string LoadUpdateUrl();

// The current folder; empty when it cannot be read.
std::string GetCurrentFolder();

// The name the downloaded file gets: the text after the last '/' or '\\' once one trailing separator is
// dropped; empty when there is no separator.
std::string FileNameFromUrl(const std::string& url);

// True when url can be fetched into a file of its own: an http or https URL with a host, or a file URL
// (scheme in any case), without spaces or control bytes, whose path (not its host) holds the name
// FileNameFromUrl gives, and that name is neither empty, "." nor "..".
bool IsUsableUpdateUrl(const std::string& url);

// The player's cache folder for the launcher: $XDG_CACHE_HOME/Corvath/Zarn (when XDG_CACHE_HOME is an
// absolute path), else ~/.cache/Corvath/Zarn; empty when there is no home folder.
std::string UserCacheFolder();

// Creates the folder and its missing parents, each new one readable by the player alone; true when it
// is a folder afterwards. For UserCacheFolder(), its own folders (Corvath, Zarn) are also set so when
// an earlier version made them open.
bool MakeFolders(const std::string& folder);

// Makes the folder of the running executable the current folder; false (folder unchanged) when the
// executable's path cannot be read.
bool ChangeToProgramFolder();

} // namespace HLX
