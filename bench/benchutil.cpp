#include "benchutil.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace zarnbench {

double Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

uint64_t PeakResidentBytes()
{
    FILE* file = fopen("/proc/self/status", "r");
    if (!file)
        return 0;
    char line[256];
    uint64_t kib = 0;
    while (fgets(line, sizeof line, file)) {
        if (strncmp(line, "VmHWM:", 6) == 0) {
            kib = strtoull(line + 6, nullptr, 10);
            break;
        }
    }
    fclose(file);
    return kib * 1024;
}

void Report(const char* key, double value)
{
    printf("%s=%.6f\n", key, value);
    fflush(stdout);
}

void Report(const char* key, uint64_t value)
{
    printf("%s=%llu\n", key, static_cast<unsigned long long>(value));
    fflush(stdout);
}

void Report(const char* key, const char* value)
{
    printf("%s=%s\n", key, value);
    fflush(stdout);
}

static bool ListInto(const std::string& root, const std::string& relative, std::vector<std::string>* names)
{
    std::string folder = relative.empty() ? root : root + "/" + relative;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        fprintf(stderr, "cannot read folder %s: %s\n", folder.c_str(), strerror(errno));
        return false;
    }
    bool ok = true;
    while (struct dirent* found = readdir(dir)) {
        if (strcmp(found->d_name, ".") == 0 || strcmp(found->d_name, "..") == 0)
            continue;
        std::string name = relative.empty() ? found->d_name : relative + "/" + found->d_name;
        struct stat info;
        if (lstat((root + "/" + name).c_str(), &info) != 0) {
            ok = false;
            break;
        }
        if (S_ISDIR(info.st_mode))
            ok = ListInto(root, name, names);
        else if (S_ISREG(info.st_mode))
            names->push_back(name);
        if (!ok)
            break;
    }
    closedir(dir);
    return ok;
}

bool ListFiles(const std::string& root, std::vector<std::string>* names)
{
    names->clear();
    if (!ListInto(root, "", names))
        return false;
    std::sort(names->begin(), names->end());
    return true;
}

bool MakeDirs(const std::string& path)
{
    std::string partial;
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        partial = path.substr(0, slash);
        if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) {
            fprintf(stderr, "cannot create %s: %s\n", partial.c_str(), strerror(errno));
            return false;
        }
        at = slash + 1;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string* bytes)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0;
    if (ok) {
        bytes->resize(size_t(info.st_size));
        size_t done = 0;
        while (ok && done < bytes->size()) {
            ssize_t got = read(fd, &(*bytes)[done], bytes->size() - done);
            ok = got > 0;
            if (ok)
                done += size_t(got);
        }
    }
    close(fd);
    return ok;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fprintf(stderr, "cannot create %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    const char* p = static_cast<const char*>(data);
    size_t done = 0;
    bool ok = true;
    while (ok && done < size) {
        ssize_t put = write(fd, p + done, size - done);
        ok = put > 0;
        if (ok)
            done += size_t(put);
    }
    ok = close(fd) == 0 && ok;
    if (!ok)
        fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

uint64_t Random::Next()
{
    // splitmix64
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void Random::Fill(void* out, size_t size)
{
    unsigned char* p = static_cast<unsigned char*>(out);
    while (size >= 8) {
        uint64_t v = Next();
        memcpy(p, &v, 8);
        p += 8;
        size -= 8;
    }
    if (size) {
        uint64_t v = Next();
        memcpy(p, &v, size);
    }
}

} // namespace zarnbench
