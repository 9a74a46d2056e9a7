#pragma once
// The user's folders as the desktop names them: the home folder, the XDG base folders from the
// environment and the user folders (desktop, documents, ...) from user-dirs.dirs.
#include <string>

namespace HLX {

// $HOME when it is absolute, else "".
std::string HomeFolder();

// The home folder of the account in the user database, whatever $HOME says; "" when it has none.
std::string AccountHomeFolder();

// The absolute value of variable ("XDG_CONFIG_HOME"), else belowHome (".config") below the home
// folder; "" without a home folder.
std::string XdgBaseFolder(const char* variable, const char* belowHome);
// As XdgBaseFolder, but without a home folder in $HOME below the account's home in the user database.
std::string XdgBaseFolderOfAccount(const char* variable, const char* belowHome);

// A user folder from $XDG_CONFIG_HOME/user-dirs.dirs (XDG_DESKTOP_DIR="$HOME/Desktop"), else
// fallback ("Desktop") below the home folder; "" without a home folder.
std::string XdgUserFolder(const char* name, const char* fallback);

} // namespace HLX
