#pragma once
// The patching process's command line: what the launcher passes and how the child reads it.
// The arguments travel as a vector, so every value arrives whole (quotes, "%1", blanks included).
#include <string>
#include <vector>

namespace HLX {

struct PatchOptions {
    std::string pipe;
    std::string depot;
    std::string username;
    std::string password;   // the login token, not the account password
    std::string cookie;
    std::string version;
    std::string remoteVersionFolder;
    bool fullRepair = false;
};

// Reads the options from argv[1] on ("-patch" itself matches nothing). An option without a value
// after it is ignored; a later occurrence replaces an earlier one; unknown arguments are skipped.
void ParsePatchCommandLine(int argc, const char* const* argv, PatchOptions& options);

// True when both "-pipe" and "-depot" have a non-empty value.
bool HasRequiredPatchOptions(const PatchOptions& options);

// program, "-patch", then each option and its value, and "-fullrepair" when asked for.
std::vector<std::string> BuildPatchArguments(const std::string& program, const PatchOptions& options);

} // namespace HLX
