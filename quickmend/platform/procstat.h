#pragma once
// The fields of /proc/<pid>/stat that this program reads: the state letter and the kernel's flags.
#include <sys/types.h>

namespace HLX {

struct ProcStat {
    char state = 0;          // 'R', 'S', 'D', 'Z', 'T', 't', 'X', ...
    unsigned long flags = 0; // the kernel's PF_* bits
};

// Parses the text of a stat file. The command name in parentheses may hold anything, spaces and
// ')' among it, so the fields are read after the last ')'. False when they are not all there.
bool ParseProcStat(const char* text, ProcStat* stat);

// Reads /proc/<pid>/stat. False when the process is gone or its file does not parse.
bool ReadProcStat(pid_t pid, ProcStat* stat);

} // namespace HLX
