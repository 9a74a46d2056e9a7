#pragma once
// "-clean": the folders its removal must never take, found before anything is removed.
#include <string>
#include <vector>

namespace HLX {

struct KeptFolder {
    std::string what; // for the log: "the home folder", "the local folder of depot Live"
    std::string path; // resolved
};

// Every folder "-clean" keeps, resolved (those that do not exist are left out): the program's folder,
// the home folder, the XDG user folders, the XDG config, data, cache and state homes, and the local
// folder of every depot of the configuration (the built-in one, else the file beside the program;
// relative folders count from the program's folder). False, with the reason in why, when one of them
// cannot be told: then no folder may go.
bool FoldersToKeep(std::vector<KeptFolder>* kept, std::string* why);

// The first kept folder that the resolved folder dir is or holds; null when there is none.
const KeptFolder* FindKeptFolder(const char* dir, const std::vector<KeptFolder>& kept);

} // namespace HLX
