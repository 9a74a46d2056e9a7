#pragma once
// What the patching process relies on when it runs as root: its program file, every folder above it
// and the configuration file beside it. Any of them that a user could change would let that user
// steer a process of root's, so the process refuses to start and the launcher asks for no elevation.
#include <string>

namespace HLX {

enum PatchTrust {
    PATCH_TRUSTED = 0,
    PATCH_TRUST_NO_PROGRAM, // the program file is not there (its start fails on its own)
    PATCH_TRUST_REFUSED     // *reason says which file a user could change
};

// program: the absolute path of the program file. builtInConfig: the configuration is compiled into
// the program, so no file beside it is read. A configuration file that does not exist is fine: only
// root could make one in a folder that is root's alone.
PatchTrust CheckPatchProgramTrust(const std::string& program, bool builtInConfig, std::string* reason);

// True when a configuration is compiled into this program.
bool HasBuiltInConfig();

// True when the patching process started now would run as root: this process is root, or the start
// is elevated.
bool PatchProcessRunsAsRoot(bool elevated);

} // namespace HLX
