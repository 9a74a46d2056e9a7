#include "renewer/updatefile.h"

#include "platform/rsrcsection.h"
#include "platform/selfexe.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace HLX {

namespace {
const char kUrlSection[] = ".rsrc.103";
const size_t kMaxUrlBytes = 64 * 1024;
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
