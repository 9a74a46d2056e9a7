// The benchmark driver: one command per measurement, each printing "key=value" lines that
// bench/run gathers into its table.
#include <stdio.h>
#include <string.h>

namespace zarnbench {
int RunDigest(int argc, char** argv);
int RunGenerate(int argc, char** argv);
int RunMutate(int argc, char** argv);
int RunGenerateMany(int argc, char** argv);
int RunMutateMany(int argc, char** argv);
int RunManifest(int argc, char** argv);
int RunMakePatch(int argc, char** argv);
int RunApply(int argc, char** argv);
int RunServe(int argc, char** argv);
int RunUpdate(int argc, char** argv);
int RunFetch(int argc, char** argv);
int RunMeasure(int argc, char** argv);
int RunSent(int argc, char** argv);
} // namespace zarnbench

namespace {

struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

const Command kCommands[] = {
    {"digest", zarnbench::RunDigest, "[MiB] [rounds]"},
    {"gen", zarnbench::RunGenerate, "DIR MiB FILES SEED"},
    {"mutate", zarnbench::RunMutate, "V1 V2 PERCENT SEED"},
    {"genmany", zarnbench::RunGenerateMany, "DIR FILES SEED"},
    {"mutatemany", zarnbench::RunMutateMany, "V1 V2 CHANGED ADDED DELETED SEED"},
    {"manifest", zarnbench::RunManifest, "DIR [THREADS]"},
    {"makepatch", zarnbench::RunMakePatch, "V1 V2 OUT FROM TO"},
    {"apply", zarnbench::RunApply, "OLD PATCHDIR NEW"},
    {"serve", zarnbench::RunServe, "PORTFILE [--rate=BYTES_PER_SECOND] PREFIX=DIR..."},
    {"update", zarnbench::RunUpdate, "SERVER DEPOTPATH LOCALDIR"},
    {"fetch", zarnbench::RunFetch, "SERVER PREFIX MANIFEST DEST [flush]"},
    {"measure", zarnbench::RunMeasure, "PROGRAM ARGS..."},
    {"sent", zarnbench::RunSent, "SERVER"},
};

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2) {
        for (const Command& command : kCommands) {
            if (strcmp(argv[1], command.name) == 0)
                return command.run(argc - 2, argv + 2);
        }
    }
    fprintf(stderr, "usage:\n");
    for (const Command& command : kCommands)
        fprintf(stderr, "  zarnbench %s %s\n", command.name, command.usage);
    return 2;
}
