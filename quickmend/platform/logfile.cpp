#include "platform/logfile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ownfolders.h"
#include "platform/win32error.h"
#include "platform/xdgfolders.h"

namespace HLX {

namespace {

// The logs' folder below the state home.
const char kBelowState[] = "Corvath/Zarn";

std::string StateHome()
{
    return XdgBaseFolder("XDG_STATE_HOME", ".local/state");
}

std::string InFolder(const std::string& folder, int n)
{
    return folder + "/" + NumberedLogName(n);
}

int CreateFresh(const std::string& path)
{
    // O_EXCL never follows a link, and the mode is ours from the start.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

} // namespace

std::string NumberedLogName(int n)
{
    return "zarnpatch." + std::to_string(n) + ".log";
}

std::string LogStateFolder()
{
    const std::string state = StateHome();
    return state.empty() ? state : state + "/" + kBelowState;
}

std::string ChooseLogFolder(const std::string& programFolder)
{
    if (!programFolder.empty() && faccessat(AT_FDCWD, programFolder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return programFolder;
    // The logs tell what the player did: nobody else may read them, also in a folder an earlier
    // version made open.
    const std::string state = LogStateFolder();
    if (state.empty() || MakeOwnFolders(StateHome(), kBelowState) != ERROR_SUCCESS)
        return std::string();
    return state;
}

int RotateLogFiles(const std::string& folder)
{
    if (folder.empty())
        return -1;
    // rename and unlink act on a link itself, never on what it points to.
    unlink(InFolder(folder, LOG_FILE_OLDEST).c_str());
    for (int i = LOG_FILE_OLDEST - 1; i >= 0; --i)
        rename(InFolder(folder, i).c_str(), InFolder(folder, i + 1).c_str());
    const std::string fresh = InFolder(folder, 0);
    int fd = CreateFresh(fresh);
    if (fd < 0 && errno == EEXIST) {
        // Left behind by a move that failed: its contents are not ours to write through.
        unlink(fresh.c_str());
        fd = CreateFresh(fresh);
    }
    return fd;
}

bool WriteLogLine(int fd, const std::string& stamp, const std::string& text)
{
    size_t length = text.size();
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    const std::string line = "[" + stamp + "] " + text.substr(0, length) + "\r\n";
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

} // namespace HLX
