#include "quickmendui/patching/patchtrust.h"

#include <string.h>
#include <unistd.h>

#include <vector>

#include "depotconfig.h"
#include "platform/rootowned.h"
#include "quickmendui/config/config.h"

namespace HLX {

namespace {

void Refuse(const RootOwnedFinding& finding, std::string* reason)
{
    if (reason)
        *reason = "Refusing to patch as root: " + DescribeRootOwnedFinding(finding);
}

std::string FolderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string JoinParts(const std::vector<std::string>& parts)
{
    std::string path;
    for (const std::string& part : parts)
        path += "/" + part;
    return path.empty() ? "/" : path;
}

// The configured folder as the process reaches it from programFolder: '\' taken as '/', a relative
// folder below programFolder, "." dropped. A ".." steps up only from a folder found root's alone,
// which is then no link, so the folder above it in the text is the one above it on the disk.
bool ResolveDepotFolder(const std::string& folder, const std::string& programFolder, std::string* out,
                        RootOwnedFinding* finding)
{
    std::string text = folder;
    for (char& c : text) {
        if (c == '\\')
            c = '/';
    }
    if (text[0] != '/')
        text = programFolder + "/" + text;
    std::vector<std::string> parts;
    for (std::string::size_type at = 0; at < text.size();) {
        std::string::size_type end = text.find('/', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (CheckRootOwned(JoinParts(parts), finding) != ROOT_OWNED)
                return false;
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    *out = JoinParts(parts);
    return true;
}

// The folder, or the nearest one above it that exists, and every folder above that.
bool FolderIsRootsAlone(const std::string& folder, RootOwnedFinding* finding)
{
    std::string at = folder;
    for (;;) {
        const RootOwnedResult result = CheckRootOwned(at, finding);
        if (result == ROOT_OWNED)
            return true;
        if (result != ROOT_OWNED_MISSING || finding->path == "/")
            return false;
        at = FolderOf(finding->path);
    }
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
    if (CheckRootOwned(config, &finding) == ROOT_OWNED)
        return PATCH_TRUSTED;
    // None there is fine only where no one else could put one (a sticky folder lets others add).
    if (finding.result == ROOT_OWNED_MISSING && finding.path == config &&
        CheckRootOwned(FolderOf(config), &finding) == ROOT_OWNED)
        return PATCH_TRUSTED;
    Refuse(finding, reason);
    return PATCH_TRUST_REFUSED;
}

PatchTrust CheckDepotFoldersTrust(const DepotConfig& depot, const std::string& programFolder, std::string* reason)
{
    const hlx::string* folders[] = {&depot.LocalDir, &depot.ApplyDir, &depot.DownloadDir, &depot.OldDir};
    for (const hlx::string* folder : folders) {
        const char* text = folder->c_str();
        if (!text || !*text)
            continue; // the director refuses to work without it
        std::string path;
        RootOwnedFinding finding;
        if (!ResolveDepotFolder(text, programFolder, &path, &finding) || !FolderIsRootsAlone(path, &finding)) {
            Refuse(finding, reason);
            return PATCH_TRUST_REFUSED;
        }
    }
    return PATCH_TRUSTED;
}

PatchTrust CheckPatchDepotTrust(const std::string& program, const std::string& depotName, bool builtInConfig,
                                std::string* reason)
{
    const std::string folder = FolderOf(program);
    const hlx::string text =
        builtInConfig ? LoadConfigResource() : LoadFileText((folder + "/" + CONFIG_FILE_NAME).c_str());
    DepotList depots;
    if (text.empty() || !depots.LoadString(text.c_str()))
        return PATCH_TRUSTED;
    // The first depot of the name, as the patching process picks it.
    for (const DepotConfig& depot : depots) {
        if (depot.Name.c_str() && strcmp(depot.Name.c_str(), depotName.c_str()) == 0)
            return CheckDepotFoldersTrust(depot, folder, reason);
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
