#include "quickmendui/app/launcher.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "core/filevisitor.h"
#include "platform/fs.h"
#include "platform/instancelock.h"
#include "platform/selfexe.h"
#include "platform/windowmessages.h"
#include "quickmendui/app/launcherconstants.h"

namespace HLX {

namespace {

// True when dir is the folder of this program or holds it.
bool HoldsProgramFolder(const char* dir)
{
    std::string exe;
    char resolvedDir[PATH_MAX];
    char resolvedExe[PATH_MAX];
    if (fs::ResolvePath(dir, resolvedDir, sizeof resolvedDir) != 0)
        return false; // nothing there
    if (!GetOwnExecutablePath(exe) || fs::ResolvePath(exe.c_str(), resolvedExe, sizeof resolvedExe) != 0)
        return true; // cannot tell: keep it
    size_t n = strlen(resolvedDir);
    return strncmp(resolvedExe, resolvedDir, n) == 0 && (resolvedDir[n - 1] == '/' || resolvedExe[n] == '/');
}

} // namespace

LauncherOptions ParseLauncherOptions(int argc, char** argv)
{
    LauncherOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        int left = argc - 1 - i;
        if (strcmp(arg, "-clean") == 0 && left >= 1) {
            CleanDirectory(argv[++i]);
        } else if (strcmp(arg, "-depot") == 0 && left >= 1) {
            options.depot = argv[++i];
        } else if (strcmp(arg, "-simple") == 0) {
            options.simple = true;
        } else if (strcmp(arg, "-autolaunch") == 0 && left >= 2) {
            options.realmId = atoi(argv[i + 1]);
            options.characterId = strtoull(argv[i + 2], nullptr, 10);
            i += 2;
        }
    }
    return options;
}

void CleanDirectory(const char* path)
{
    if (!path || !*path || HoldsProgramFolder(path))
        return;
    for (int attempt = 1; attempt <= CLEAN_ATTEMPTS; ++attempt) {
        if (RemoveDirectoryTree(path))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(CLEAN_RETRY_DELAY_MS));
    }
}

bool ForwardAutolaunch(int realmId, uint64_t characterId)
{
    if (realmId == 0 || characterId == 0)
        return false;
    const char* windowClass = CLIENT_WINDOW_CLASS;
    const char* title = APPLICATION_TITLE;
    if (!FindTopLevelWindow(windowClass, title)) {
        windowClass = LAUNCHER_WINDOW_CLASS;
        title = LAUNCHER_WINDOW_TITLE;
        if (!FindTopLevelWindow(windowClass, title))
            return false;
    }
    // A WPARAM carries the int widened with its sign.
    SendWindowMessage(windowClass, title, WM_AUTOLAUNCH_REALM, (uint64_t)(int64_t)realmId, 0, nullptr);
    SendWindowMessage(windowClass, title, WM_AUTOLAUNCH_CHARACTER, characterId >> 32, characterId & 0xFFFFFFFFu,
                      nullptr);
    return true;
}

SingleInstanceGuard::SingleInstanceGuard() = default;

SingleInstanceGuard::~SingleInstanceGuard() = default;

bool SingleInstanceGuard::TryAcquire(const char* mutexName, const char* windowTitle)
{
    m_lock = std::make_unique<InstanceLock>(mutexName);
    if (m_lock->TryLock())
        return true;
    if (windowTitle)
        SendWindowMessage(nullptr, windowTitle, WINDOW_MESSAGE_RESTORE_AND_RAISE, 0, 0, nullptr);
    return false;
}

} // namespace HLX
