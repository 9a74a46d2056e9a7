#include "quickmendui/app/launcher.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/filevisitor.h"
#include "platform/fs.h"
#include "platform/instancelock.h"
#include "platform/windowmessages.h"
#include "quickmendui/app/cleanguard.h"
#include "quickmendui/app/launcherconstants.h"

namespace HLX {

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
    if (!path || !*path) {
        fprintf(stderr, "Clean refused: no folder named\n");
        return;
    }
    // What is checked is what goes: ".", ".." and links anywhere in the path are resolved first.
    char resolved[PATH_MAX];
    int error = fs::ResolvePath(path, resolved, sizeof resolved);
    if (error == ENOENT) {
        fprintf(stderr, "Clean of \"%s\": nothing there to remove\n", path);
        return;
    }
    if (error != 0) {
        fprintf(stderr, "Clean of \"%s\" refused: it cannot be resolved (%s)\n", path, strerror(error));
        return;
    }
    if (strcmp(resolved, "/") == 0) {
        fprintf(stderr, "Clean of \"%s\" (/) refused: it is the file-system root\n", path);
        return;
    }
    std::vector<KeptFolder> kept;
    std::string why;
    if (!FoldersToKeep(&kept, &why)) {
        fprintf(stderr, "Clean of \"%s\" (%s) refused: %s\n", path, resolved, why.c_str());
        return;
    }
    if (const KeptFolder* folder = FindKeptFolder(resolved, kept)) {
        fprintf(stderr, "Clean of \"%s\" (%s) refused: it is or holds %s, %s\n", path, resolved,
                folder->what.c_str(), folder->path.c_str());
        return;
    }
    for (int attempt = 1; attempt <= CLEAN_ATTEMPTS; ++attempt) {
        if (RemoveDirectoryTree(resolved)) {
            fprintf(stderr, "Clean of \"%s\" (%s) done: the folder is removed\n", path, resolved);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(CLEAN_RETRY_DELAY_MS));
    }
    fprintf(stderr, "Clean of \"%s\" (%s) failed: the folder could not be removed\n", path, resolved);
}

bool ForwardAutolaunch(int realmId, uint64_t characterId, int timeoutMs)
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
    // A WPARAM carries the int widened with its sign. A window that does not answer has not got
    // the request: the character id is only sent after the realm arrived.
    return SendWindowMessage(windowClass, title, WM_AUTOLAUNCH_REALM, (uint64_t)(int64_t)realmId, 0, nullptr,
                             timeoutMs) &&
           SendWindowMessage(windowClass, title, WM_AUTOLAUNCH_CHARACTER, characterId >> 32,
                             characterId & 0xFFFFFFFFu, nullptr, timeoutMs);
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
