// Generated file trees: a first version of random (incompressible) files of mixed sizes in a few
// folders, and a second version with a share of every file's bytes replaced in a few places.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "benchutil.h"

namespace zarnbench {

// gen DIR MiB FILES SEED
int RunGenerate(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: gen DIR MiB FILES SEED\n");
        return 2;
    }
    std::string root = argv[0];
    uint64_t total = uint64_t(atoll(argv[1])) * 1024 * 1024;
    size_t files = size_t(atol(argv[2]));
    Random random(uint64_t(atoll(argv[3])));
    if (files == 0 || total < files) {
        fprintf(stderr, "gen: need at least one byte per file\n");
        return 2;
    }

    // Sizes from a quarter to seven quarters of the mean, scaled to the total.
    std::vector<double> weights(files);
    double sum = 0;
    for (double& w : weights) {
        w = 0.25 + 1.5 * double(random.Next() % 1000000) / 1e6;
        sum += w;
    }
    std::vector<char> buffer;
    uint64_t written = 0;
    for (size_t i = 0; i < files; ++i) {
        uint64_t size = i + 1 == files ? total - written : uint64_t(double(total) * weights[i] / sum);
        char folder[64], name[64];
        snprintf(folder, sizeof folder, "d%02zu", i % 32);
        snprintf(name, sizeof name, "f%05zu.dat", i);
        std::string dir = root + "/" + folder;
        if (i < 32 && !MakeDirs(dir))
            return 1;
        buffer.resize(size_t(size));
        random.Fill(buffer.data(), buffer.size());
        if (!WriteWholeFile(dir + "/" + name, buffer.data(), buffer.size()))
            return 1;
        written += size;
    }
    Report("files", uint64_t(files));
    Report("bytes", written);
    return 0;
}

// mutate V1 V2 PERCENT SEED: V2 is V1 with PERCENT of each file's bytes replaced, in four
// places (one in each quarter of the file).
int RunMutate(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: mutate V1 V2 PERCENT SEED\n");
        return 2;
    }
    std::string from = argv[0], to = argv[1];
    double share = atof(argv[2]) / 100.0;
    Random random(uint64_t(atoll(argv[3])));
    std::vector<std::string> names;
    if (!ListFiles(from, &names))
        return 1;
    uint64_t changed = 0, total = 0;
    std::string bytes;
    for (const std::string& name : names) {
        if (!ReadWholeFile(from + "/" + name, &bytes)) {
            fprintf(stderr, "cannot read %s/%s\n", from.c_str(), name.c_str());
            return 1;
        }
        size_t quarter = bytes.size() / 4;
        size_t length = size_t(double(bytes.size()) * share / 4);
        if (quarter > 0 && length > 0 && length <= quarter) {
            for (size_t q = 0; q < 4; ++q) {
                size_t at = q * quarter + size_t(random.Next() % (quarter - length + 1));
                random.Fill(&bytes[at], length);
                changed += length;
            }
        }
        total += bytes.size();
        size_t slash = name.rfind('/');
        if (slash != std::string::npos && !MakeDirs(to + "/" + name.substr(0, slash)))
            return 1;
        if (!WriteWholeFile(to + "/" + name, bytes.data(), bytes.size()))
            return 1;
    }
    Report("files", uint64_t(names.size()));
    Report("bytes", total);
    Report("changed_bytes", changed);
    return 0;
}

} // namespace zarnbench

namespace zarnbench {

namespace {

// The relative name of the file numbered index in a many-files tree: three folder levels and a
// name long enough that, like a game's, it does not fit a short inline string.
std::string ManyName(size_t index)
{
    char name[128];
    snprintf(name, sizeof name, "pack%02zu/group%03zu/asset_%07zu_texture_variant.bin", index % 16, (index / 16) % 256,
             index);
    return name;
}

// Up to 8 KiB; one file in 64 is empty.
size_t ManySize(Random& random)
{
    return random.Next() % 64 == 0 ? 0 : size_t(64 + random.Next() % 8128);
}

bool WriteRandomFile(const std::string& path, size_t size, Random& random, std::vector<char>& buffer)
{
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && !MakeDirs(path.substr(0, slash)))
        return false;
    buffer.resize(size);
    random.Fill(buffer.data(), buffer.size());
    return WriteWholeFile(path, buffer.data(), buffer.size());
}

} // namespace

// genmany DIR FILES SEED: FILES small files (up to 8 KiB, some empty) in a deep tree.
int RunGenerateMany(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: genmany DIR FILES SEED\n");
        return 2;
    }
    std::string root = argv[0];
    size_t files = size_t(atol(argv[1]));
    Random random(uint64_t(atoll(argv[2])));
    std::vector<char> buffer;
    uint64_t bytes = 0;
    for (size_t i = 0; i < files; ++i) {
        size_t size = ManySize(random);
        if (!WriteRandomFile(root + "/" + ManyName(i), size, random, buffer))
            return 1;
        bytes += size;
    }
    Report("files", uint64_t(files));
    Report("bytes", bytes);
    return 0;
}

// mutatemany V1 V2 CHANGED ADDED DELETED SEED: V2 is V1 with CHANGED percent of the files changed
// in one place, ADDED percent more files and DELETED percent of them gone. Unchanged files are
// hard links to V1's (neither tree is ever written in place).
int RunMutateMany(int argc, char** argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: mutatemany V1 V2 CHANGED ADDED DELETED SEED\n");
        return 2;
    }
    std::string from = argv[0], to = argv[1];
    double changedShare = atof(argv[2]) / 100.0, addedShare = atof(argv[3]) / 100.0;
    double deletedShare = atof(argv[4]) / 100.0;
    Random random(uint64_t(atoll(argv[5])));
    std::vector<std::string> names;
    if (!ListFiles(from, &names))
        return 1;
    auto pick = [&random](double share) { return double(random.Next() % 1000000) / 1e6 < share; };
    uint64_t changed = 0, added = 0, deleted = 0;
    std::string bytes;
    std::vector<char> buffer;
    for (const std::string& name : names) {
        // A folder whose files all go stays, as it does in an updated tree.
        std::string target = to + "/" + name;
        size_t slash = target.rfind('/');
        if (!MakeDirs(target.substr(0, slash)))
            return 1;
        if (pick(deletedShare)) {
            ++deleted;
            continue;
        }
        if (pick(changedShare)) {
            if (!ReadWholeFile(from + "/" + name, &bytes))
                return 1;
            if (bytes.empty())
                bytes.resize(100);
            size_t length = bytes.size() / 10 + 1;
            size_t at = size_t(random.Next() % (bytes.size() - length + 1));
            random.Fill(&bytes[at], length);
            if (!WriteWholeFile(target, bytes.data(), bytes.size()))
                return 1;
            ++changed;
        } else if (link((from + "/" + name).c_str(), target.c_str()) != 0) {
            fprintf(stderr, "cannot link %s: %s\n", target.c_str(), strerror(errno));
            return 1;
        }
    }
    size_t extra = size_t(double(names.size()) * addedShare);
    for (size_t i = 0; i < extra; ++i) {
        std::string name = ManyName(names.size() * 2 + i);
        if (!WriteRandomFile(to + "/" + name, ManySize(random), random, buffer))
            return 1;
        ++added;
    }
    Report("changed", changed);
    Report("added", added);
    Report("deleted", deleted);
    return 0;
}

} // namespace zarnbench
