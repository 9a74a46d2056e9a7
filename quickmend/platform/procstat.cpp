#include "platform/procstat.h"

#include <stdio.h>
#include <string.h>

#include "base/filehandle.h"

namespace HLX {

bool ParseProcStat(const char* text, ProcStat* stat)
{
    const char* close = strrchr(text, ')');
    if (!close || close[1] != ' ')
        return false;
    // state, ppid, pgrp, session, tty_nr, tpgid, flags
    char state = 0;
    unsigned long flags = 0;
    if (sscanf(close + 1, " %c %*d %*d %*d %*d %*d %lu", &state, &flags) != 2)
        return false;
    stat->state = state;
    stat->flags = flags;
    return true;
}

bool ReadProcStat(pid_t pid, ProcStat* stat)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FileHandle file(fopen(path, "re"));
    if (!file)
        return false;
    char text[1024];
    const size_t got = fread(text, 1, sizeof text - 1, file.Get());
    text[got] = '\0';
    return ParseProcStat(text, stat);
}

} // namespace HLX
