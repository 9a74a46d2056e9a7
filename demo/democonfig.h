#pragma once
// What the demo writes beside its launcher: the configuration of its one depot, and the stand-in game
// client that shows how the launcher started it.
#include <string>

namespace zarndemo {

struct DemoSite {
    std::string gameDir;         // the depot's local folder
    std::string remoteUrl;       // the depot on the patch server
    std::string authUrl;         // the login server
    std::string announcementUrl; // the depot's announcement page
    std::string versionUrl;      // the launcher's own version text (empty: no check)
    std::string clientPath;      // the stand-in game client
    std::string selfUpdateExe;   // the self-updater beside the launcher
};

extern const char kDepotName[];

// zarnpatch.xml for the site: one depot that needs a login to patch and to play, with the working
// folders inside the game folder, shown with the full interface.
std::string DemoConfigXml(const DemoSite& site);

// A shell script that writes its folder and arguments (one "[argument]" a line) and what its token
// file held into recordPath, then removes the token file as a game client does.
std::string StandInClientScript(const std::string& recordPath);

} // namespace zarndemo
