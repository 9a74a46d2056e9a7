#pragma once
// A stand-in game client: a script that records its working folder and its arguments, one a line
// ("[<argument>]"), into a file that appears whole, then runs the given shell text.
#include "support/tempdir.h"
#include "support/testdata.h"

#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

namespace launchtest {

inline void WriteStandInClient(const std::string& path, const std::string& recordPath, const std::string& then = "")
{
    zarntest::WriteFile(path, "#!/bin/sh\n"
                              "{ pwd -P; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '" + recordPath + ".tmp'\n"
                              "mv '" + recordPath + ".tmp' '" + recordPath + "'\n" + then + "\n");
    chmod(path.c_str(), 0755);
}

struct Record {
    std::string folder;
    std::vector<std::string> arguments;
};

// Waits until the record exists (the client runs on its own).
inline bool WaitForFile(const std::string& path)
{
    return zarntest::WaitUntil([&] { return zarntest::Exists(path); });
}

inline Record ReadRecord(const std::string& path)
{
    Record record;
    std::istringstream in(zarntest::ReadFile(path));
    std::getline(in, record.folder);
    for (std::string line; std::getline(in, line);)
        record.arguments.push_back(line.size() >= 2 ? line.substr(1, line.size() - 2) : "?" + line);
    return record;
}

} // namespace launchtest
