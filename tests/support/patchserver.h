#pragma once
// A whole patch server for one depot, built at test time from several version trees and served by
// the loopback server:
//
//   <versions name>                              "name|folder|name|notes", newest version first
//   <folder>/<name>.manifest                     each version's manifest
//   <folder>/download.<from>-<name>.txt          the patch files from every earlier version, and
//   <folder>/<from>-<name>.patch, .bundle.<n>    from zero ("0"), as a manifest of flat names
//   <folder>/recovery/recovery.manifest          the manifests of every version up to this one
//   <folder>/recovery/<file>                     whole copies of the version's files
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/loopbackserver.h"
#include "support/testdata.h"

namespace zarntest {

struct ServedVersion {
    std::string name;   // version name
    std::string tree;   // folder holding the version's files ('/' paths)
    std::string folder; // remote folder on the server; empty: the version name
};

struct PatchServerOptions {
    std::vector<ServedVersion> versions; // oldest first
    std::string depotPath = "/depot";    // URL path of the depot
    std::string versionsName = "versions.txt";
};

class PatchServer {
public:
    PatchServer();
    ~PatchServer();
    PatchServer(const PatchServer&) = delete;
    PatchServer& operator=(const PatchServer&) = delete;

    // Builds the server tree below workDir and starts serving it. False (with a test failure
    // added) when anything fails.
    bool Build(const PatchServerOptions& options, const std::string& workDir);
    // Serves the tree an earlier Build with the same options left below workDir, without building
    // it again. False, with no failure added, when that tree is not all there.
    bool Load(const PatchServerOptions& options, const std::string& workDir);

    // The depot's remote URL: http://127.0.0.1:<port><depotPath>.
    std::string RemoteUrl() const;
    LoopbackServer& Server() { return *m_server; }

    // Names below are relative to the depot ("2/download.1-2.txt").
    std::string RoutePath(const std::string& relative) const;
    // The bytes served for a file as built; empty when there is none.
    std::string Body(const std::string& relative) const;
    bool Has(const std::string& relative) const { return m_files.count(relative) != 0; }
    // Changes what one name answers (a missing file, a truncated part, a slow transfer).
    void SetRoute(const std::string& relative, const Route& route);
    void SetBody(const std::string& relative, const std::string& body);
    void SetNotFound(const std::string& relative);
    // Every served name, in order.
    std::vector<std::string> Names() const;
    // Names of the patch files (patch information and bundle parts) of one update.
    std::vector<std::string> PatchFiles(const std::string& from, const std::string& to) const;
    // The folder of a version on the server.
    std::string FolderOf(const std::string& version) const;
    // The served tree on disk.
    const std::string& RootDir() const { return m_rootDir; }

private:
    bool AddFile(const std::string& relative, const std::string& bytes);
    bool Serve();
    bool BuildUpdate(const ServedVersion& from, const ServedVersion& to, const std::string& scratch);

    PatchServerOptions m_options;
    std::unique_ptr<LoopbackServer> m_server;
    std::string m_rootDir;
    std::map<std::string, std::string> m_files;
    std::map<std::string, std::vector<std::string>> m_patchFiles; // "from-to" -> names
};

} // namespace zarntest
