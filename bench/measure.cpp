// Another program's wall time and peak memory, for the tools the updater is compared with. Some of
// them start helper processes, so the memory is that of the whole process tree: the largest sum of
// resident sets seen while it runs (sampled), and never less than its largest single process.
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "benchutil.h"

namespace zarnbench {

namespace {

const long kSampleMs = 10;

// The parent and resident bytes of a process from /proc; false when it is gone.
bool ReadProcess(pid_t pid, pid_t* parent, uint64_t* resident)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE* file = fopen(path, "r");
    if (!file)
        return false;
    char line[256];
    *parent = 0;
    *resident = 0;
    while (fgets(line, sizeof line, file)) {
        if (strncmp(line, "PPid:", 5) == 0)
            *parent = pid_t(strtol(line + 5, nullptr, 10));
        else if (strncmp(line, "VmRSS:", 6) == 0)
            *resident = strtoull(line + 6, nullptr, 10) * 1024;
    }
    fclose(file);
    return true;
}

// The resident bytes of root and everything below it, now.
uint64_t TreeResident(pid_t root)
{
    std::map<pid_t, std::pair<pid_t, uint64_t>> processes;
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    while (struct dirent* found = readdir(proc)) {
        char* end;
        long pid = strtol(found->d_name, &end, 10);
        if (*end != '\0' || pid <= 0)
            continue;
        pid_t parent;
        uint64_t resident;
        if (ReadProcess(pid_t(pid), &parent, &resident))
            processes[pid_t(pid)] = {parent, resident};
    }
    closedir(proc);
    uint64_t total = 0;
    for (const auto& [pid, info] : processes) {
        for (pid_t at = pid; at > 1;) {
            if (at == root) {
                total += info.second;
                break;
            }
            auto up = processes.find(at);
            if (up == processes.end())
                break;
            at = up->second.first;
        }
    }
    return total;
}

} // namespace

// measure PROGRAM ARGS...: runs the program (its output goes where this one's goes, its own
// report on stderr) and reports its exit code, wall seconds and peak resident bytes.
int RunMeasure(int argc, char** argv)
{
    if (argc < 1) {
        fprintf(stderr, "usage: measure PROGRAM ARGS...\n");
        return 2;
    }
    fflush(stdout);
    double start = Now();
    pid_t child = fork();
    if (child < 0) {
        fprintf(stderr, "cannot start %s: %s\n", argv[0], strerror(errno));
        return 1;
    }
    if (child == 0) {
        execvp(argv[0], argv);
        fprintf(stderr, "cannot start %s: %s\n", argv[0], strerror(errno));
        _exit(127);
    }
    uint64_t peak = 0;
    int status = 0;
    struct rusage usage;
    for (;;) {
        pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR) {
            fprintf(stderr, "lost %s: %s\n", argv[0], strerror(errno));
            return 1;
        }
        uint64_t now = TreeResident(child);
        if (now > peak)
            peak = now;
        struct timespec pause = {0, kSampleMs * 1000000};
        nanosleep(&pause, nullptr);
    }
    double seconds = Now() - start;
    // Helpers the program waited for count through its own children's figures.
    struct rusage children;
    getrusage(RUSAGE_CHILDREN, &children);
    uint64_t largest = uint64_t(children.ru_maxrss) * 1024;
    if (largest > peak)
        peak = largest;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    Report("exit", uint64_t(code));
    Report("seconds", seconds);
    Report("peak_rss", peak);
    return code == 0 ? 0 : 1;
}

} // namespace zarnbench
