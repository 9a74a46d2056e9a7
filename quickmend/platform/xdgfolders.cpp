#include "platform/xdgfolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/filehandle.h"

namespace HLX {

std::string HomeFolder()
{
    const char* home = getenv("HOME");
    return (home && home[0] == '/') ? std::string(home) : std::string();
}

std::string AccountHomeFolder()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return std::string();
    return found->pw_dir;
}

std::string XdgBaseFolder(const char* variable, const char* belowHome)
{
    const char* value = getenv(variable);
    if (value && value[0] == '/')
        return value;
    std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + belowHome;
}

std::string XdgBaseFolderOfAccount(const char* variable, const char* belowHome)
{
    std::string folder = XdgBaseFolder(variable, belowHome);
    if (!folder.empty())
        return folder;
    const std::string home = AccountHomeFolder();
    return home.empty() ? home : home + "/" + belowHome;
}

std::string XdgUserFolder(const char* name, const char* fallback)
{
    std::string home = HomeFolder();
    if (home.empty())
        return std::string();
    std::string result = home + "/" + fallback;
    std::string config = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
    FileHandle f(fopen((config + "/user-dirs.dirs").c_str(), "re"));
    if (!f)
        return result;
    char line[4096];
    std::string prefix = std::string(name) + "=\"";
    while (fgets(line, sizeof line, f.Get())) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (text.compare(0, prefix.size(), prefix) != 0 || text.size() < prefix.size() + 1 || text.back() != '"')
            continue;
        std::string value = text.substr(prefix.size(), text.size() - prefix.size() - 1);
        if (value.compare(0, 6, "$HOME/") == 0)
            result = home + value.substr(5);
        else if (value == "$HOME")
            result = home;
        else if (!value.empty() && value[0] == '/')
            result = value;
    }
    return result;
}

} // namespace HLX
