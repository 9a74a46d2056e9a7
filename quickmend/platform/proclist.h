#pragma once
// The running processes, as /proc shows them: their ids and the base names of their executables.
#include <string>
#include <vector>

#include <sys/types.h>

namespace HLX {

// Ids of every process visible in /proc. False when /proc cannot be read.
bool ListProcessIds(std::vector<pid_t>* ids);

// The base name of the executable the process runs (from /proc/<pid>/exe, not the changeable
// command name). A program replaced on disk since it started keeps its name. False when the
// process has gone or its executable cannot be read (another user's process, a kernel thread).
bool ReadProcessBaseName(pid_t pid, std::string* name);

// True when a process of this user other than this one uses something below folder (an absolute
// path): holds a file there open, or names a path there on its command line, with '/' or with '\'
// between folders as a program run through a Windows compatibility layer sees it.
bool IsFolderInUse(const std::string& folder);

} // namespace HLX
