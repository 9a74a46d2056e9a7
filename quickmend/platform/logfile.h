#pragma once
// The launcher's numbered log files ("zarnpatch.<n>.log"): the folder they go to, their rotation,
// a fresh file that is never opened through a link and that only its user can read, and its lines.
#include <string>

namespace HLX {

// Rotation keeps the files numbered 0 to this.
constexpr int LOG_FILE_OLDEST = 10;

// "zarnpatch.<n>.log".
std::string NumberedLogName(int n);

// The per-user state folder of the logs: $XDG_STATE_HOME/Corvath/Zarn when that is an absolute path,
// else $HOME/.local/state/Corvath/Zarn; empty when neither is set.
std::string LogStateFolder();

// The folder the logs go to: programFolder when this process may make files in it, else the state
// folder, its missing folders made 0700 and its own (Corvath, Zarn) set to 0700 when they are open (a
// system install keeps its folder read-only). Empty when neither can be had.
std::string ChooseLogFolder(const std::string& programFolder);

// In folder: removes the oldest log, moves every other one number up, and opens a fresh number 0,
// created with mode 0600. Whatever still stands at its name (a link included) is removed, never
// followed. Returns the write-only descriptor (close-on-exec), or -1.
int RotateLogFiles(const std::string& folder);

// Writes one line to the log at fd: "[stamp] text" and the line end "\r\n". A line end the text brings
// (trailing CR and LF) is dropped, so no empty line follows it. False when the line was not all written.
bool WriteLogLine(int fd, const std::string& stamp, const std::string& text);

} // namespace HLX
