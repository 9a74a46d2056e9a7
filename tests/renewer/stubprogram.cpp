#include "renewer/stubprogram.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

extern char** environ;

namespace renewertest {

void WriteScript(const std::string& path, const std::string& body)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        // The "#!/bin/sh" line lets posix_spawn execute the file directly, since no shell is used
        // to start it.
        out << "#!/bin/sh\n" << body << "\n";
        ASSERT_TRUE(out.good()) << "cannot write " << path;
    }
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& cwd, int timeoutMs)
{
    return RunProgramUntil(argv, env, cwd, timeoutMs, "", nullptr);
}

RunResult RunProgramUntil(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& cwd, int timeoutMs, const std::string& errPath,
                          const std::function<bool()>& until)
{
    RunResult result;
    // Entries are keyed by name so an override in env replaces the inherited value; for example
    // "PATH=/x" replaces the environment's PATH. Inherited entries without '=' are dropped.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        size_t eq = entry.find('=');
        if (eq != std::string::npos)
            vars[entry.substr(0, eq)] = entry;
    }
    for (const std::string& entry : env)
        vars[entry.substr(0, entry.find('='))] = entry;
    std::vector<char*> envp;
    for (auto& item : vars)
        envp.push_back(item.second.data());
    envp.push_back(nullptr);
    // The arguments are copied so that data() yields the writable char* pointers posix_spawn
    // takes.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (!errPath.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int error = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << strerror(error);
        return result;
    }
    // A pidfd becomes readable when the child exits, which lets the wait have a timeout.
    int fd = (int)syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0) {
        ADD_FAILURE() << "pidfd_open: " << strerror(errno);
    } else {
        // With until set, the wait goes in 20 ms slices and until is asked before each one;
        // without it there is a single poll for the whole timeout.
        const int sliceMs = until ? 20 : timeoutMs;
        pollfd pfd{fd, POLLIN, 0};
        int ready = 0;
        for (int waited = 0; waited < timeoutMs && ready == 0; waited += sliceMs) {
            if (until && until())
                break;
            do {
                // Each poll is clamped to the time left, and EINTR retries it. For example, with
                // 1000 ms given and 990 ms waited, the last poll lasts 10 ms.
                ready = poll(&pfd, 1, sliceMs < timeoutMs - waited ? sliceMs : timeoutMs - waited);
            } while (ready < 0 && errno == EINTR);
        }
        close(fd);
        result.ended = ready > 0;
    }
    if (!result.ended)
        kill(pid, SIGKILL);
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}


NoProxyEnvironment::NoProxyEnvironment()
{
    // Both lowercase and uppercase spellings are cleared, and each ScopedEnv is kept in m_vars for
    // the object's life.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "FTP_PROXY",
                             "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        m_vars.push_back(std::make_unique<ScopedEnv>(name, nullptr));
}

} // namespace renewertest
