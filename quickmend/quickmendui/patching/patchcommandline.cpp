#include "quickmendui/patching/patchcommandline.h"

#include <stdlib.h>
#include <string.h>

#include "base/decimal.h"
#include "platform/elevate.h"

namespace HLX {

namespace {

struct ValueOption {
    const char* name;
    std::string PatchOptions::*field;
};

const ValueOption kValueOptions[] = {
    {"-pipe", &PatchOptions::pipe},
    {"-depot", &PatchOptions::depot},
    {"-username", &PatchOptions::username},
    {"-password", &PatchOptions::password},
    {"-cookie", &PatchOptions::cookie},
    {"-version", &PatchOptions::version},
    {"-remoteversionfolder", &PatchOptions::remoteVersionFolder},
};

// The values that travel on standard input instead, in the block's order.
struct Credential {
    const char* name;
    std::string PatchOptions::*field;
    bool optional; // a block without it keeps the command line's value
};

const Credential kCredentials[] = {
    {"username", &PatchOptions::username, true},
    {"password", &PatchOptions::password, false},
    {"cookie", &PatchOptions::cookie, false},
};

bool IsCredential(const ValueOption& option)
{
    for (const Credential& credential : kCredentials) {
        if (option.field == credential.field)
            return true;
    }
    return false;
}

} // namespace

const char PATCH_CREDENTIALS_OPTION[] = "-credentialsfromstdin";

bool ParsePatchCommandLine(int argc, const char* const* argv, PatchOptions& options, bool strict, std::string* refused)
{
    // A process of root's takes nothing it does not know: its caller chose every argument.
    auto refuse = [refused](const std::string& why) {
        if (refused)
            *refused = why;
        return false;
    };
    int first = 1;
    if (strict) {
        if (argc < 2 || !argv[1] || strcmp(argv[1], "-patch") != 0)
            return refuse("\"-patch\" must come first");
        first = 2;
    }
    for (int i = first; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg)
            continue;
        if (strcmp(arg, "-fullrepair") == 0) {
            options.fullRepair = true;
            continue;
        }
        if (strcmp(arg, PATCH_CREDENTIALS_OPTION) == 0) {
            options.credentialsFromInput = true;
            continue;
        }
        const ValueOption* known = nullptr;
        for (const ValueOption& option : kValueOptions) {
            if (strcmp(arg, option.name) == 0) {
                known = &option;
                break;
            }
        }
        if (!known) {
            if (strict)
                return refuse(std::string("unknown option \"") + arg + "\"");
            continue;
        }
        if (i + 1 < argc && argv[i + 1]) {
            options.*known->field = argv[i + 1];
            ++i;
        } else if (strict) {
            return refuse(std::string("option \"") + arg + "\" needs a value");
        }
    }
    return true;
}

bool HasRequiredPatchOptions(const PatchOptions& options)
{
    return !options.pipe.empty() && !options.depot.empty();
}

std::vector<std::string> BuildPatchArguments(const std::string& program, const PatchOptions& options)
{
    std::vector<std::string> args;
    args.push_back(program);
    args.push_back("-patch");
    for (const ValueOption& option : kValueOptions) {
        if (IsCredential(option))
            continue;
        args.push_back(option.name);
        args.push_back(options.*option.field);
    }
    args.push_back(PATCH_CREDENTIALS_OPTION);
    if (options.fullRepair)
        args.push_back("-fullrepair");
    return args;
}

std::string BuildPatchCredentials(const PatchOptions& options)
{
    std::string block;
    for (const Credential& credential : kCredentials) {
        const std::string& value = options.*credential.field;
        block += std::string(credential.name) + " " + std::to_string(value.size()) + "\n" + value + "\n";
    }
    return block.size() <= PATCH_CREDENTIALS_MAX_BYTES ? block : std::string();
}

bool ParsePatchCredentials(const std::string& block, PatchOptions& options)
{
    PatchOptions read = options;
    size_t at = 0;
    for (const Credential& credential : kCredentials) {
        std::string head = std::string(credential.name) + " ";
        if (block.compare(at, head.size(), head) != 0) {
            if (credential.optional)
                continue;
            return false;
        }
        at += head.size();
        size_t end = block.find('\n', at);
        if (end == std::string::npos || end == at || end - at > 9)
            return false;
        // The digits fill the field up to its break; any other byte there, a NUL too, refuses the block.
        uint64_t digits = 0;
        const char* stop = nullptr;
        if (!ParseDecimal(block.c_str() + at, &digits, &stop) || stop != block.c_str() + end)
            return false;
        const size_t length = size_t(digits);
        at = end + 1;
        if (length > block.size() - at || block.size() - at - length < 1 || block[at + length] != '\n')
            return false;
        read.*credential.field = block.substr(at, length);
        at += length + 1;
    }
    if (at != block.size())
        return false;
    options = read;
    return true;
}

bool ReadPatchOptions(int argc, const char* const* argv, PatchOptions& options, bool strict, std::string* refused)
{
    if (!ParsePatchCommandLine(argc, argv, options, strict, refused))
        return false;
    if (!options.credentialsFromInput)
        return true;
    std::string block;
    return ReadStandardInput(PATCH_CREDENTIALS_MAX_BYTES, PATCH_CREDENTIALS_TIMEOUT_MS, &block) == ERROR_SUCCESS &&
           ParsePatchCredentials(block, options);
}

} // namespace HLX
