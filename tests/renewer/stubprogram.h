#pragma once
// Stand-in programs, child processes and environment settings for the tests.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/scopedenv.h"

namespace renewertest {

// Writes an executable /bin/sh script at path.
void WriteScript(const std::string& path, const std::string& body);

struct RunResult {
    bool ended = false;  // false: still running after the wait, then killed
    int status = -1;     // waitpid status
};

// Runs argv (no shell) in folder cwd with the environment plus the NAME=VALUE settings in env, waiting up to
// timeoutMs for it to end.
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& cwd, int timeoutMs);

// RunProgram with the program's standard error written to errPath, that stops waiting as soon as until()
// holds (asked every few milliseconds): a program still running then is killed and has not ended.
RunResult RunProgramUntil(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& cwd, int timeoutMs, const std::string& errPath,
                          const std::function<bool()>& until);

using zarntest::ScopedEnv;

// Removes every proxy setting from the environment for the life of the object, so a proxy configured on
// the machine cannot reroute the loopback traffic.
class NoProxyEnvironment {
public:
    NoProxyEnvironment();

private:
    std::vector<std::unique_ptr<ScopedEnv>> m_vars;
};

} // namespace renewertest
