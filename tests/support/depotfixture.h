#pragma once
// What the director's end-to-end tests, the window's whole runs and the demo share: file contents that
// do not compress, a depot whose working folders sit inside its game folder (as the built-in depot has
// them), the director set up as the patching process sets it up, and the game's files without the
// working folders.
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>

#include <iterator>
#include <map>
#include <string>

#include "depotconfig.h"
#include "patchingdirector.h"
#include "support/patchserver.h"
#include "support/testdata.h"

namespace zarntest {

// A program as the system loads it: an ELF header, then bytes.
inline std::string ElfProgram(size_t size, uint32_t seed)
{
    return "\x7f" "ELF" + Noise(size, seed);
}

// The bits a file created now with the permissions given receives.
inline unsigned NewFileBits(unsigned permissions)
{
    mode_t mask = umask(022);
    umask(mask);
    return permissions & ~unsigned(mask);
}

// A depot of the game folder local, patched from remoteUrl; New, Download and Old lie inside local.
// Its executable is "zarn.exe", named as configured, with the separator of the stored form.
inline HLX::DepotConfig GameDepot(const std::string& local, const std::string& remoteUrl)
{
    HLX::DepotConfig depot;
    depot.Name = "test";
    depot.Executable = (local + "\\zarn.exe").c_str();
    depot.LocalDir = local.c_str();
    depot.ApplyDir = (local + "\\New").c_str();
    depot.DownloadDir = (local + "\\Download").c_str();
    depot.OldDir = (local + "\\Old").c_str();
    depot.RemoteUrl = remoteUrl.c_str();
    depot.ManifestName = "manifest.txt";
    return depot;
}

// The depot applied to director with the settings the patching process adds before a run.
inline void ConfigureDirector(const HLX::DepotConfig& depot, HLX::PatchingDirector& director)
{
    depot.ApplyTo(director);
    director.SetRecoveryMode(depot.RedownloadFromZero ? HLX::PatchingDirector::RECOVERY_FROM_ZERO
                                                      : HLX::PatchingDirector::RECOVERY_FULL);
    director.SetAllowManifestRecovery(true);
    director.SetReuseApplyDir(true);
}

// Drops the local manifest, the depot's lock file and the working folders from a table of the game
// folder's files.
template <class Table>
Table WithoutWorkingFiles(Table files)
{
    for (auto it = files.begin(); it != files.end();) {
        const std::string& name = it->first;
        bool working = name == "manifest.txt" || name == "manifest.txt.lock" || name.rfind("New/", 0) == 0 ||
                       name.rfind("Download/", 0) == 0 || name.rfind("Old/", 0) == 0;
        it = working ? files.erase(it) : std::next(it);
    }
    return files;
}

// The files below local without the local manifest, the lock file and the working folders.
inline std::map<std::string, std::string> GameFiles(const std::string& local)
{
    return WithoutWorkingFiles(ReadTree(local));
}

// Their permission bits.
inline Modes GameModes(const std::string& local)
{
    return WithoutWorkingFiles(ReadModes(local));
}

} // namespace zarntest
