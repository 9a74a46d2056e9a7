#include "support/patchserver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "manifest.h"
#include "support/patchfixture.h"
#include "support/tempdir.h"

namespace fsys = std::filesystem;

namespace zarntest {

// The manifest of a tree in its text form.
static bool ManifestText(const std::string& tree, const std::string& version, const std::string& scratch,
                         std::string* text)
{
    HLX::Manifest manifest;
    manifest.SetRootDir(tree.c_str());
    manifest.SetVersion(version.c_str());
    if (!manifest.Build("", false, nullptr)) {
        ADD_FAILURE() << "cannot hash " << tree;
        return false;
    }
    std::string path = scratch + "/manifest-" + version + ".txt";
    if (!manifest.SaveToFile(path.c_str())) {
        ADD_FAILURE() << "cannot write " << path;
        return false;
    }
    *text = ReadFile(path);
    return true;
}

PatchServer::PatchServer() {}

PatchServer::~PatchServer() {}

std::string PatchServer::FolderOf(const std::string& version) const
{
    for (const ServedVersion& v : m_options.versions) {
        if (v.name == version)
            return v.folder.empty() ? v.name : v.folder;
    }
    return version;
}

bool PatchServer::AddFile(const std::string& relative, const std::string& bytes)
{
    std::string path = m_rootDir + "/" + relative;
    MakeDirs(fsys::path(path).parent_path().string());
    WriteFile(path, bytes);
    m_files[relative] = bytes;
    return !::testing::Test::HasFatalFailure();
}

// The patch from one version to another (from.tree empty: from nothing), and its download list.
bool PatchServer::BuildUpdate(const ServedVersion& from, const ServedVersion& to, const std::string& scratch)
{
    std::string pair = from.name + "-" + to.name;
    std::string folder = FolderOf(to.name);
    PatchFixtureOptions options;
    options.oldDir = from.tree;
    options.newDir = to.tree;
    options.outDir = scratch + "/patch-" + pair;
    options.fromVersion = from.name;
    options.toVersion = to.name;
    options.patchName = pair + ".patch";
    options.bundleName = pair + ".bundle";
    BuiltPatch built;
    if (!BuildPatch(options, &built))
        return false;

    std::vector<std::string> names = {options.patchName};
    names.insert(names.end(), built.partNames.begin(), built.partNames.end());
    HLX::Manifest list;
    list.SetRootDir(options.outDir.c_str());
    list.SetVersion(to.name.c_str());
    for (const std::string& name : names) {
        if (!list.AddAndHash(name.c_str(), false, nullptr)) {
            ADD_FAILURE() << "cannot hash " << options.outDir << "/" << name;
            return false;
        }
        if (!AddFile(folder + "/" + name, ReadFile(options.outDir + "/" + name)))
            return false;
    }
    std::string listPath = scratch + "/download." + pair + ".txt";
    if (!list.SaveToFile(listPath.c_str())) {
        ADD_FAILURE() << "cannot write " << listPath;
        return false;
    }
    m_patchFiles[pair] = names;
    return AddFile(folder + "/download." + pair + ".txt", ReadFile(listPath));
}

bool PatchServer::Build(const PatchServerOptions& options, const std::string& workDir)
{
    m_options = options;
    m_rootDir = workDir + "/server";
    std::string scratch = workDir + "/server-scratch";
    MakeDirs(m_rootDir);
    MakeDirs(scratch);
    ServedVersion zero;
    zero.name = "0";
    zero.tree = scratch + "/empty";
    MakeDirs(zero.tree);

    std::string versionsList;
    std::string recovery;
    for (size_t i = 0; i < options.versions.size(); ++i) {
        const ServedVersion& v = options.versions[i];
        std::string folder = FolderOf(v.name);
        std::string text;
        if (!ManifestText(v.tree, v.name, scratch, &text) || !AddFile(folder + "/" + v.name + ".manifest", text))
            return false;

        if (!BuildUpdate(zero, v, scratch))
            return false;
        for (size_t j = 0; j < i; ++j) {
            if (!BuildUpdate(options.versions[j], v, scratch))
                return false;
        }

        recovery += text;
        if (!AddFile(folder + "/recovery/recovery.manifest", recovery))
            return false;
        for (const auto& [name, bytes] : ReadTree(v.tree)) {
            if (!AddFile(folder + "/recovery/" + name, bytes))
                return false;
        }
        versionsList = v.name + "|" + folder + "|" + v.name + "|notes of " + v.name + "\n" + versionsList;
    }
    if (!AddFile(options.versionsName, versionsList))
        return false;
    return Serve();
}

bool PatchServer::Load(const PatchServerOptions& options, const std::string& workDir)
{
    m_options = options;
    m_rootDir = workDir + "/server";
    m_files.clear();
    m_patchFiles.clear();
    if (!fsys::is_directory(m_rootDir))
        return false;
    m_files = ReadTree(m_rootDir);
    if (m_files.count(options.versionsName) == 0)
        return false;
    // Every update Build makes: from nothing and from each earlier version.
    std::vector<std::string> from = {"0"};
    for (const ServedVersion& v : options.versions) {
        const std::string folder = FolderOf(v.name) + "/";
        if (m_files.count(folder + v.name + ".manifest") == 0 || m_files.count(folder + "recovery/recovery.manifest") == 0)
            return false;
        for (const std::string& f : from) {
            const std::string pair = f + "-" + v.name;
            if (m_files.count(folder + "download." + pair + ".txt") == 0 || m_files.count(folder + pair + ".patch") == 0)
                return false;
            std::vector<std::string> names = {pair + ".patch"};
            const std::string parts = folder + pair + ".bundle.";
            for (auto it = m_files.lower_bound(parts); it != m_files.end() && it->first.rfind(parts, 0) == 0; ++it)
                names.push_back(it->first.substr(folder.size()));
            m_patchFiles[pair] = names;
        }
        from.push_back(v.name);
    }
    return Serve();
}

bool PatchServer::Serve()
{
    m_server = std::make_unique<LoopbackServer>();
    if (!m_server->ok()) {
        ADD_FAILURE() << "the loopback server did not start";
        return false;
    }
    for (const auto& [name, bytes] : m_files)
        m_server->SetBody(RoutePath(name), bytes);
    return true;
}

std::string PatchServer::RemoteUrl() const
{
    return m_server ? m_server->Url(m_options.depotPath) : std::string();
}

std::string PatchServer::RoutePath(const std::string& relative) const
{
    return m_options.depotPath + "/" + relative;
}

std::string PatchServer::Body(const std::string& relative) const
{
    auto it = m_files.find(relative);
    return it == m_files.end() ? std::string() : it->second;
}

void PatchServer::SetRoute(const std::string& relative, const Route& route)
{
    m_server->SetRoute(RoutePath(relative), route);
}

void PatchServer::SetBody(const std::string& relative, const std::string& body)
{
    m_server->SetBody(RoutePath(relative), body);
}

void PatchServer::SetNotFound(const std::string& relative)
{
    Route route;
    route.status = 404;
    route.body = "not found";
    m_server->SetRoute(RoutePath(relative), route);
}

std::vector<std::string> PatchServer::Names() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_files)
        names.push_back(entry.first);
    return names;
}

std::vector<std::string> PatchServer::PatchFiles(const std::string& from, const std::string& to) const
{
    auto it = m_patchFiles.find(from + "-" + to);
    return it == m_patchFiles.end() ? std::vector<std::string>() : it->second;
}

} // namespace zarntest
