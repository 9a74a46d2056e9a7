#pragma once
// Depot records of the configuration XML (Config/Depots) and their copy into a patching director.
#include "core/hlxstring.h"
#include "core/vector.h"

class TiXmlDocument;

namespace HLX {

class PatchingDirector;

// One depot: where it lives on disk, where its patches come from, how the game starts.
struct DepotConfig {
    DepotConfig();

    // Stores one child element's text under its key (exact, case-sensitive); a flag becomes
    // atoi(text) != 0. Unknown keys are ignored.
    void SetValue(const char* key, const char* text);
    // Copies the depot's folders, URL and names into the director. A depot holding the launcher
    // itself keeps its old folder (the removal step is switched off).
    void ApplyTo(PatchingDirector& director) const;

    hlx::string Name;
    hlx::string DisplayName;
    hlx::string LocalDir;
    hlx::string ApplyDir;
    hlx::string OldDir;
    hlx::string DownloadDir;
    hlx::string RemoteUrl;
    hlx::string Executable;
    hlx::string Arguments;
    hlx::string ManifestName;   // empty keeps the director's own
    hlx::string VersionsName;   // "versions.txt" unless set
    hlx::string AuthUrl;
    hlx::string AnnouncementUrl;
    bool PatchAuthentication;
    bool GameAuthentication;
    bool Renewer;
    bool Hidden;
    bool RedownloadFromZero;
};

// The depots of a configuration, in document order. Loading appends and never clears.
class DepotList : public hlx::vector<DepotConfig> {
public:
    // True when the text parses and holds Config/Depots.
    bool LoadString(const char* xml);
    // LoadString of the whole file; false when it cannot be read.
    bool LoadFile(const char* path);
    // The same for a document already parsed.
    bool LoadDocument(const TiXmlDocument& document);
};

} // namespace HLX
