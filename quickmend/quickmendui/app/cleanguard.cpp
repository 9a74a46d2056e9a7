#include "quickmendui/app/cleanguard.h"

#include <limits.h>
#include <string.h>

#include <tinyxml.h>

#include "depotconfig.h"
#include "platform/fs.h"
#include "platform/selfexe.h"
#include "platform/xdgfolders.h"
#include "quickmendui/config/config.h"
#include "xml/xmltext.h"

namespace HLX {

namespace {

// Adds path resolved, when something is there.
void Keep(std::vector<KeptFolder>* kept, const std::string& what, const std::string& path)
{
    char resolved[PATH_MAX];
    if (!path.empty() && fs::ResolvePath(path.c_str(), resolved, sizeof resolved) == 0)
        kept->push_back({what, resolved});
}

// The depots' local folders of the configuration the launcher reads; false when it cannot be read.
bool KeepDepotFolders(std::vector<KeptFolder>* kept, const std::string& programFolder, std::string* why)
{
    hlx::string text = LoadConfigResource();
    if (text.empty())
        text = LoadFileText((programFolder + "/" + CONFIG_FILE_NAME).c_str());
    if (text.empty())
        return true; // no configuration, no depots
    TiXmlDocument document;
    DepotList depots;
    if (!ParseXmlText(document, text.c_str(), TIXML_ENCODING_UNKNOWN)) {
        *why = "the configuration cannot be read, so its depot folders are unknown";
        return false;
    }
    depots.LoadDocument(document);
    for (const DepotConfig& depot : depots) {
        const char* dir = depot.LocalDir.c_str();
        if (!dir || !*dir)
            continue;
        bool absolute = dir[0] == '/' || dir[0] == '\\';
        Keep(kept, std::string("the local folder of depot ") + (depot.Name.c_str() ? depot.Name.c_str() : ""),
             absolute ? std::string(dir) : programFolder + "/" + dir);
    }
    return true;
}

} // namespace

bool FoldersToKeep(std::vector<KeptFolder>* kept, std::string* why)
{
    kept->clear();
    std::string exe;
    char resolved[PATH_MAX];
    if (!GetOwnExecutablePath(exe) || fs::ResolvePath(exe.c_str(), resolved, sizeof resolved) != 0) {
        *why = "the folder of this program is unknown";
        return false;
    }
    std::string programFolder(resolved);
    programFolder.erase(programFolder.rfind('/'));
    Keep(kept, "the folder of this program", programFolder.empty() ? "/" : programFolder);

    Keep(kept, "the home folder", HomeFolder());
    Keep(kept, "the home folder", AccountHomeFolder());
    static const struct {
        const char* what;
        const char* name;
        const char* fallback;
    } kUserFolders[] = {
        {"the desktop folder", "XDG_DESKTOP_DIR", "Desktop"},
        {"the documents folder", "XDG_DOCUMENTS_DIR", "Documents"},
        {"the downloads folder", "XDG_DOWNLOAD_DIR", "Downloads"},
        {"the music folder", "XDG_MUSIC_DIR", "Music"},
        {"the pictures folder", "XDG_PICTURES_DIR", "Pictures"},
        {"the videos folder", "XDG_VIDEOS_DIR", "Videos"},
        {"the templates folder", "XDG_TEMPLATES_DIR", "Templates"},
        {"the public share folder", "XDG_PUBLICSHARE_DIR", "Public"},
    };
    for (const auto& folder : kUserFolders)
        Keep(kept, folder.what, XdgUserFolder(folder.name, folder.fallback));
    static const struct {
        const char* what;
        const char* variable;
        const char* belowHome;
    } kBaseFolders[] = {
        {"the XDG config home", "XDG_CONFIG_HOME", ".config"},
        {"the XDG data home", "XDG_DATA_HOME", ".local/share"},
        {"the XDG cache home", "XDG_CACHE_HOME", ".cache"},
        {"the XDG state home", "XDG_STATE_HOME", ".local/state"},
    };
    for (const auto& folder : kBaseFolders)
        Keep(kept, folder.what, XdgBaseFolder(folder.variable, folder.belowHome));

    return KeepDepotFolders(kept, programFolder, why);
}

const KeptFolder* FindKeptFolder(const char* dir, const std::vector<KeptFolder>& kept)
{
    size_t n = strlen(dir);
    while (n > 1 && dir[n - 1] == '/')
        n--;
    for (const KeptFolder& folder : kept) {
        const std::string& path = folder.path;
        bool holds = path.compare(0, n, dir, n) == 0 &&
                     (path.size() == n || path[n] == '/' || (n == 1 && dir[0] == '/'));
        if (holds)
            return &folder;
    }
    return nullptr;
}

} // namespace HLX
