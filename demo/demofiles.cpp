#include "demo/demofiles.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>

namespace zarndemo {

namespace {

bool Failed(const std::string& what, const std::string& path, const std::string& why, std::string* error)
{
    *error = "cannot " + what + " " + path + ": " + why;
    return false;
}

} // namespace

bool MakeDemoDirs(const std::string& path, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return !ec || Failed("create", path, ec.message(), error);
}

bool WriteDemoFile(const std::string& path, const std::string& bytes, std::string* error)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return Failed("write", path, strerror(errno), error);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            close(fd);
            return Failed("write", path, strerror(err), error);
        }
        done += size_t(n);
    }
    if (close(fd) != 0)
        return Failed("write", path, strerror(errno), error);
    return true;
}

bool WriteDemoTree(const std::string& dir, const zarntest::Tree& files, std::string* error)
{
    if (!MakeDemoDirs(dir, error))
        return false;
    for (const auto& [name, bytes] : files) {
        const std::string path = dir + "/" + name;
        if (!MakeDemoDirs(std::filesystem::path(path).parent_path().string(), error) ||
            !WriteDemoFile(path, bytes, error))
            return false;
    }
    return true;
}

} // namespace zarndemo
