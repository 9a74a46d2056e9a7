#include "quickmendui/patching/patchcommandline.h"

#include <string.h>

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

} // namespace

void ParsePatchCommandLine(int argc, const char* const* argv, PatchOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg)
            continue;
        if (strcmp(arg, "-fullrepair") == 0) {
            options.fullRepair = true;
            continue;
        }
        for (const ValueOption& option : kValueOptions) {
            if (strcmp(arg, option.name) != 0)
                continue;
            if (i + 1 < argc && argv[i + 1]) {
                options.*option.field = argv[i + 1];
                ++i;
            }
            break;
        }
    }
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
        args.push_back(option.name);
        args.push_back(options.*option.field);
    }
    if (options.fullRepair)
        args.push_back("-fullrepair");
    return args;
}

} // namespace HLX
