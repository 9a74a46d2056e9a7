#include "quickmendui/patching/patchtrust.h"

#include <unistd.h>

#include "platform/rootowned.h"
#include "quickmendui/config/config.h"

namespace HLX {

namespace {

void Refuse(const RootOwnedFinding& finding, std::string* reason)
{
    if (reason)
        *reason = "Refusing to patch as root: " + DescribeRootOwnedFinding(finding);
}

} // namespace

PatchTrust CheckPatchProgramTrust(const std::string& program, bool builtInConfig, std::string* reason)
{
    RootOwnedFinding finding;
    const RootOwnedResult result = CheckRootOwned(program, &finding);
    if (result == ROOT_OWNED_MISSING && finding.path == program)
        return PATCH_TRUST_NO_PROGRAM;
    if (result != ROOT_OWNED) {
        Refuse(finding, reason);
        return PATCH_TRUST_REFUSED;
    }
    if (builtInConfig)
        return PATCH_TRUSTED;
    const std::string::size_type slash = program.rfind('/');
    const std::string config = program.substr(0, slash + 1) + CONFIG_FILE_NAME;
    // Its folders were checked with the program.
    if (CheckRootOwned(config, &finding) != ROOT_OWNED &&
        !(finding.result == ROOT_OWNED_MISSING && finding.path == config)) {
        Refuse(finding, reason);
        return PATCH_TRUST_REFUSED;
    }
    return PATCH_TRUSTED;
}

bool HasBuiltInConfig()
{
    return !LoadConfigResource().empty();
}

bool PatchProcessRunsAsRoot(bool elevated)
{
    return elevated || geteuid() == 0;
}

} // namespace HLX
