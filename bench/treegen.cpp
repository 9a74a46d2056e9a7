// Generated file trees: a first version of random (incompressible) files of mixed sizes in a few
// folders, and a second version with a share of every file's bytes replaced in a few places.
#include <stdio.h>
#include <stdlib.h>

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
