#include "fuzzsupport.h"

#include "platform/tempfolder.h"

#include <ftw.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace zarnfuzz {

namespace {

std::string g_scratch;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;
}

void RemoveTree(const std::string& dir)
{
    nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void RemoveScratch()
{
    if (!g_scratch.empty())
        RemoveTree(g_scratch);
}

} // namespace

const std::string& ScratchDir()
{
    if (g_scratch.empty()) {
        std::string pattern = std::string(HLX::fs::TempFolder()) + "/zarnfuzz.XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            perror("mkdtemp");
            abort();
        }
        g_scratch = pattern;
        atexit(RemoveScratch);
    }
    return g_scratch;
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size)
{
    std::string path = ScratchDir() + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return std::string();
    bool ok = size == 0 || fwrite(data, 1, size, file) == size;
    if (fclose(file) != 0)
        ok = false;
    return ok ? path : std::string();
}

void EmptyDir(const std::string& dir)
{
    RemoveTree(dir);
    mkdir(dir.c_str(), 0700);
}

FILE* OpenBytes(const uint8_t* data, size_t size)
{
    // fmemopen refuses an empty buffer: an empty stream comes from a temporary file instead.
    FILE* file = size ? fmemopen(const_cast<uint8_t*>(data), size, "r") : tmpfile();
    if (!file) {
        perror("fmemopen");
        abort();
    }
    return file;
}

std::string ReadAll(FILE* file)
{
    std::string text;
    rewind(file);
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, file)) > 0)
        text.append(block, n);
    return text;
}

void Fail(const char* file, int line, const char* what)
{
    fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, what);
    fflush(stderr);
    abort();
}

} // namespace zarnfuzz
