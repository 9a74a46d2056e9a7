#include "renewer/updatefile.h"

#include "platform/rsrcsection.h"
#include "platform/selfexe.h"

#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace HLX {

namespace {
const char kUrlSection[] = ".rsrc.103";
const size_t kMaxUrlBytes = 64 * 1024;

// The schemes the download takes; a file URL names no host.
struct UrlScheme {
    const char* prefix;
    bool hasHost;
};
const UrlScheme kSchemes[] = {{"http://", true}, {"https://", true}, {"file://", false}};

const UrlScheme* SchemeOf(const std::string& url)
{
    for (const UrlScheme& scheme : kSchemes)
        if (strncasecmp(url.c_str(), scheme.prefix, strlen(scheme.prefix)) == 0)
            return &scheme;
    return nullptr;
}
} // namespace

std::string LoadUpdateUrl()
{
    std::string url;
    if (ReadElfSection("/proc/self/exe", kUrlSection, kMaxUrlBytes, url) != SectionResult::Ok)
        return std::string();
    return url;
}

std::string GetCurrentFolder()
{
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() >= 1024 * 1024)
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

std::string FileNameFromUrl(const std::string& url)
{
    std::string text = url;
    if (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    size_t cut = text.find_last_of("/\\");
    if (cut == std::string::npos)
        return std::string();
    return text.substr(cut + 1);
}

bool IsUsableUpdateUrl(const std::string& url)
{
    const UrlScheme* scheme = SchemeOf(url);
    if (!scheme)
        return false;
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f)
            return false;
    // The host ends where the path (or the query) begins: a name cut from before that is the host's.
    const size_t host = strlen(scheme->prefix);
    const size_t path = url.find_first_of("/\\?#", host);
    if (path == std::string::npos || (scheme->hasHost && path == host))
        return false;
    const std::string name = FileNameFromUrl(url);
    const bool trailing = url.back() == '/' || url.back() == '\\';
    const size_t nameStart = url.size() - (trailing ? 1 : 0) - name.size();
    return nameStart > path && !name.empty() && name != "." && name != "..";
}

std::string UserCacheFolder()
{
    const char* cache = getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::string(cache) + "/Corvath/Zarn";
    const char* home = getenv("HOME");
    if (!home || home[0] != '/') {
        const struct passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || home[0] != '/')
        return std::string();
    return std::string(home) + "/.cache/Corvath/Zarn";
}

bool MakeFolders(const std::string& folder)
{
    if (folder.empty() || folder[0] != '/')
        return false;
    for (size_t cut = folder.find('/', 1);; cut = folder.find('/', cut + 1)) {
        const std::string part = folder.substr(0, cut);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (cut == std::string::npos)
            break;
    }
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ChangeToProgramFolder()
{
    std::string path;
    if (!GetOwnExecutablePath(path))
        return false;
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos)
        return false;
    std::string folder = cut == 0 ? std::string("/") : path.substr(0, cut);
    return chdir(folder.c_str()) == 0;
}

} // namespace HLX
