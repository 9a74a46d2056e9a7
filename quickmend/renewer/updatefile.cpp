#include "renewer/updatefile.h"

#include "platform/ownfolders.h"
#include "platform/rsrcsection.h"
#include "platform/selfexe.h"
#include "platform/win32error.h"
#include "platform/xdgfolders.h"

#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace HLX {

namespace {
const char kUrlSection[] = ".rsrc.103";
// The launcher's folder below the cache home.
const char kBelowCache[] = "Corvath/Zarn";
const size_t kMaxUrlBytes = 64 * 1024;

// The schemes the download takes; a file URL names no host.
struct UrlScheme {
    const char* prefix;
    bool hasHost;
};
const UrlScheme kSchemes[] = {{"http://", true}, {"https://", true}, {"file://", false}};

// Tries for a temporary name that nothing holds yet.
const int kTempNameTries = 100;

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

namespace {

std::string UserCacheHome()
{
    return XdgBaseFolderOfAccount("XDG_CACHE_HOME", ".cache");
}

} // namespace

std::string UserCacheFolder()
{
    const std::string cache = UserCacheHome();
    return cache.empty() ? cache : cache + "/" + kBelowCache;
}

bool MakeFolders(const std::string& folder)
{
    if (folder.empty() || folder[0] != '/')
        return false;
    // The launcher's own folders in the cache are the player's alone, also when an earlier version
    // made them open; the cache folder itself is the user's.
    const std::string cache = UserCacheHome();
    if (!cache.empty() && folder == cache + "/" + kBelowCache)
        return MakeOwnFolders(cache, kBelowCache) == ERROR_SUCCESS;
    return MakeOwnFolders(folder, std::string()) == ERROR_SUCCESS;
}

DownloadTarget::DownloadTarget(DownloadTarget&& other) noexcept
    : m_file(std::move(other.m_file)), m_path(std::move(other.m_path)), m_tempPath(std::move(other.m_tempPath))
{
    other.m_tempPath.clear();
}

DownloadTarget::~DownloadTarget()
{
    Remove();
}

bool DownloadTarget::Create(const std::string& folder, const std::string& name)
{
    // Without a readable folder the name would land in the file-system root.
    if (folder.empty() || name.empty()) {
        errno = ENOENT;
        return false;
    }
    const std::string path = folder + "/" + name;
    // The rename at the end replaces a file or a link standing there, never a folder or a device.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EEXIST;
        return false;
    }
    // Hidden, and named after the installer so a leftover tells what it was.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        std::string temp = folder + "/." + name + ".";
        for (int i = 0; i < 6; ++i)
            temp += kLetters[random() % (sizeof(kLetters) - 1)];
        // O_EXCL: a new file of our own, never one (or a link) someone put there.
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        FILE* file = fdopen(fd, "wb");
        if (!file) {
            const int error = errno;
            close(fd);
            unlink(temp.c_str());
            errno = error;
            return false;
        }
        m_file.Reset(file);
        m_path = path;
        m_tempPath = temp;
        return true;
    }
    errno = EEXIST;
    return false;
}

bool DownloadTarget::Complete()
{
    if (m_tempPath.empty() || !m_file)
        return false;
    // A write that fails only now (a full disk) leaves a cut-off installer that must not be run.
    int error = 0;
    errno = 0;
    if (fflush(m_file.Get()) != 0 || ferror(m_file.Get()) || fsync(fileno(m_file.Get())) != 0)
        error = errno ? errno : EIO;
    if (!m_file.Close() && !error)
        error = errno ? errno : EIO;
    if (!error && rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        error = errno;
    if (error) {
        fprintf(stderr, "renewer: cannot write %s: %s\n", m_path.c_str(), strerror(error));
        Remove();
        return false;
    }
    m_tempPath.clear();
    return true;
}

void DownloadTarget::Remove()
{
    if (m_tempPath.empty())
        return;
    if (unlink(m_tempPath.c_str()) != 0 && errno != ENOENT)
        fprintf(stderr, "renewer: cannot remove %s: %s\n", m_tempPath.c_str(), strerror(errno));
    m_tempPath.clear();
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
