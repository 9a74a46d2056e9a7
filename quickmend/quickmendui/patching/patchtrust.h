#pragma once
// What the patching process relies on when it runs as root: its program file, every folder above it,
// the configuration file beside it and the depot's folders it patches. Any of them that a user could
// change would let that user steer a process of root's, so the process refuses to start and the
// launcher asks for no elevation.
#include <string>

namespace HLX {

struct DepotConfig;

enum PatchTrust {
    PATCH_TRUSTED = 0,
    PATCH_TRUST_NO_PROGRAM, // the program file is not there (its start fails on its own)
    PATCH_TRUST_REFUSED     // *reason says which file a user could change
};

// program: the absolute path of the program file. builtInConfig: the configuration is compiled into
// the program, so no file beside it is read. A configuration file that does not exist is fine: only
// root could make one in a folder that is root's alone (not a sticky one, which others may add to).
PatchTrust CheckPatchProgramTrust(const std::string& program, bool builtInConfig, std::string* reason);

// The depot's Local, Apply, Download and Old folders (for one not made yet, the nearest folder that
// would hold it) and every folder above them must be root's alone. Relative folders lie below
// programFolder, where the patching process works. An empty folder is not looked at.
PatchTrust CheckDepotFoldersTrust(const DepotConfig& depot, const std::string& programFolder, std::string* reason);

// CheckDepotFoldersTrust for the depot named depotName in the configuration that the patching process
// at program reads (built in, else the file beside it). A configuration or depot that is not there is
// not refused here: the process then ends without touching anything.
PatchTrust CheckPatchDepotTrust(const std::string& program, const std::string& depotName, bool builtInConfig,
                                std::string* reason);

// True when a configuration is compiled into this program.
bool HasBuiltInConfig();

// True when the patching process started now would run as root: this process is root, or the start
// is elevated.
bool PatchProcessRunsAsRoot(bool elevated);

} // namespace HLX
