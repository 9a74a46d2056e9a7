#include "demo/demooutput.h"

#include <fcntl.h>
#include <unistd.h>

namespace zarndemo {

FILE* SendOutputTo(const std::string& logPath)
{
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0)
        return nullptr;
    const int terminal = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    FILE* report = terminal >= 0 ? fdopen(terminal, "w") : nullptr;
    if (!report) {
        if (terminal >= 0)
            close(terminal);
        close(log);
        return nullptr;
    }
    fflush(stdout);
    fflush(stderr);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    close(log);
    return report;
}

} // namespace zarndemo
