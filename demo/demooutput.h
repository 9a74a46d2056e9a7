#pragma once
// The demo programs report a few lines on the terminal; what the engine and the launcher print on
// the way (and what their children print) goes to a log file instead.
#include <stdio.h>

#include <string>

namespace zarndemo {

// Points standard output and standard error of this process, and so of the children it starts, at
// logPath (appending), and returns a stream on the former standard output for the report. Null
// when the log cannot be opened; nothing changes then.
FILE* SendOutputTo(const std::string& logPath);

} // namespace zarndemo
