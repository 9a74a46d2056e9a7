#pragma once
// The patching process's command line: what the launcher passes and how the child reads it.
// The arguments travel as a vector, so every value arrives whole (quotes, "%1", blanks included).
// The account name, the login token and the patch cookie never do: any local user can read a command
// line, so the launcher writes them to the child's standard input and says so with
// PATCH_CREDENTIALS_OPTION. "-username", "-password" and "-cookie" still work for a caller that
// passes them; a value the standard input brings replaces the command line's.
#include <stddef.h>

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
    bool credentialsFromInput = false; // PATCH_CREDENTIALS_OPTION was given
};

// Tells the patching process to read the account name, the token and the cookie from its standard input.
extern const char PATCH_CREDENTIALS_OPTION[];
// The most a credentials block may hold.
constexpr size_t PATCH_CREDENTIALS_MAX_BYTES = 64 * 1024;
// How long the patching process waits for the block to end.
constexpr int PATCH_CREDENTIALS_TIMEOUT_MS = 30000;

// Reads the options from argv[1] on ("-patch" itself matches nothing). An option without a value
// after it is ignored; a later occurrence replaces an earlier one; unknown arguments are skipped.
// strict (the process runs elevated): argv[1] must be "-patch", and an unknown argument or an option
// without its value is refused instead: false, with *refused (when given) saying which.
bool ParsePatchCommandLine(int argc, const char* const* argv, PatchOptions& options, bool strict = false,
                           std::string* refused = nullptr);

// True when both "-pipe" and "-depot" have a non-empty value.
bool HasRequiredPatchOptions(const PatchOptions& options);

// program, "-patch", then each option and its value except the account name, the token and the
// cookie, PATCH_CREDENTIALS_OPTION, and "-fullrepair" when asked for.
std::vector<std::string> BuildPatchArguments(const std::string& program, const PatchOptions& options);

// The account name, the token and the cookie as the standard-input block, in that order: for each,
// "<field> <length>\n<bytes>\n" with the fields "username", "password" and "cookie". Empty when
// together they are larger than the block may be.
std::string BuildPatchCredentials(const PatchOptions& options);
// Reads a block built by BuildPatchCredentials into options, all of it or nothing: false when it is
// malformed. The "username" field may be missing (a caller that passes "-username" on the command
// line); the others must be there. Each field the block holds replaces the command line's value.
bool ParsePatchCredentials(const std::string& block, PatchOptions& options);

// The command line (strict and refused as for ParsePatchCommandLine), then (when it asks for it) the
// credentials from standard input, which must arrive whole and in time. False when they do not or the
// command line is refused: the process must not run then.
bool ReadPatchOptions(int argc, const char* const* argv, PatchOptions& options, bool strict = false,
                      std::string* refused = nullptr);

} // namespace HLX
