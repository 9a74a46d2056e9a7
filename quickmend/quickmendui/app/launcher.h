#pragma once
// The launcher's entry before its window exists: its command line, the "-clean" removal, handing an
// autolaunch request to a window that already runs, and the single-instance guard.
#include <stdint.h>

#include <memory>
#include <string>

#include "platform/windowmessages.h"

namespace HLX {

class InstanceLock;

struct LauncherOptions {
    std::string depot;
    bool simple = false;
    int realmId = 0;
    uint64_t characterId = 0;
};

// Reads the launcher's options from argv[1] on; "-clean DIR" removes DIR during the scan.
LauncherOptions ParseLauncherOptions(int argc, char** argv);

// Removes the folder and everything in it, retrying a while (a program that just ended may still
// hold files there). The path is resolved first (".", "..", links); refused are an empty path, the
// file-system root, and any folder that is or holds one of the folders FoldersToKeep names (the
// program's own, the home folder, the XDG folders, the depots' local folders). A refusal, the
// removal or its failure is logged on standard error.
void CleanDirectory(const char* path);

// Sends the autolaunch request (realm first, then the character id) to the running game client,
// else to a running launcher, each message waiting up to timeoutMs for its answer. True only when
// the window answered both: false when either id is 0, no such window runs, or it did not answer
// (the caller then carries the request out itself).
bool ForwardAutolaunch(int realmId, uint64_t characterId, int timeoutMs = WINDOW_MESSAGE_TIMEOUT_MS);

class SingleInstanceGuard {
public:
    SingleInstanceGuard();
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // True for the first instance, which then holds the lock mutexName until the guard goes. Else
    // the window titled windowTitle (any class) is restored and raised, and the result is false.
    bool TryAcquire(const char* mutexName, const char* windowTitle);

private:
    std::unique_ptr<InstanceLock> m_lock;
};

} // namespace HLX
