#include "support/testdata.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/tempdir.h"

namespace fsys = std::filesystem;

namespace zarntest {

std::string Noise(size_t size, uint32_t seed)
{
    // xorshift: unlike a linear congruential generator's bits, runs of different seeds do not repeat
    // each other within a few megabytes, so a delta finds nothing to copy between them.
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x & 0xFF);
    }
    return out;
}

void WriteTree(const std::string& dir, const Tree& files)
{
    MakeDirs(dir);
    for (const auto& [name, bytes] : files) {
        std::string path = dir + "/" + name;
        MakeDirs(fsys::path(path).parent_path().string());
        WriteFile(path, bytes);
    }
}

// Calls visit with the relative name of every regular file below dir; links and the folders named in
// skip (with all they hold) left out.
static void ForEachFile(const std::string& dir, const std::vector<std::string>& skip,
                        const std::function<void(const std::string&, const fsys::directory_entry&)>& visit)
{
    std::error_code ec;
    if (!fsys::is_directory(dir, ec))
        return;
    for (auto it = fsys::recursive_directory_iterator(dir, ec); !ec && it != fsys::recursive_directory_iterator();
         it.increment(ec)) {
        std::string name = fsys::relative(it->path(), dir).generic_string();
        bool skipped = false;
        for (const std::string& s : skip)
            skipped = skipped || name == s || name.rfind(s + "/", 0) == 0;
        if (skipped) {
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_symlink() && it->is_regular_file())
            visit(name, *it);
    }
}

Tree ReadTree(const std::string& dir, const std::vector<std::string>& skip)
{
    Tree files;
    ForEachFile(dir, skip, [&](const std::string& name, const fsys::directory_entry& entry) {
        files[name] = ReadFile(entry.path().string());
    });
    return files;
}

void SetModes(const std::string& dir, const Modes& modes)
{
    for (const auto& [name, mode] : modes) {
        std::error_code ec;
        fsys::permissions(dir + "/" + name, fsys::perms(mode), ec);
        if (ec)
            ADD_FAILURE() << "cannot set the mode of " << dir << "/" << name << ": " << ec.message();
    }
}

unsigned ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

Modes ReadModes(const std::string& dir)
{
    Modes modes;
    ForEachFile(dir, {}, [&](const std::string& name, const fsys::directory_entry& entry) {
        modes[name] = unsigned(entry.status().permissions() & fsys::perms::mask);
    });
    return modes;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::set<std::string> FilesUnder(const std::string& root)
{
    std::set<std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file())
            files.insert(std::filesystem::relative(it->path(), root).string());
    }
    return files;
}

} // namespace zarntest
