#include "quickmendui/patching/patchprocess.h"

#include <errno.h>
#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "quickmendui/patching/patchcommandline.h"
#include "quickmendui/patching/patchrunner.h"
#include "quickmendui/patching/patchtask.h"
#include "quickmendui/patching/patchtrust.h"
#include "quickmendui/patching/pipeprotocol.h"
#include "platform/elevatedrun.h"
#include "platform/pipe.h"
#include "platform/selfexe.h"

namespace HLX {

namespace {

// How long the launcher gets to read the refusal before the pipe closes.
const int REFUSAL_DRAIN_MS = 2000;

// Ends a start that must not go on: the reason on standard error and, when the launcher's pipe can
// be trusted, as the error of a failed start, so the launcher's box can quote it.
int RefuseToStart(const PatchOptions& options, const std::string& reason)
{
    fprintf(stderr, "zarnpatch: %s\n", reason.c_str());
    PipeConnection pipe;
    if (ConnectPipe(options.pipe, pipe) == ERROR_SUCCESS) {
        uint8_t buffer[PIPE_MESSAGE_SIZE];
        pipe.Send(buffer, BuildTextMessage(buffer, sizeof(buffer), PIPE_MESSAGE_ERROR, reason.c_str()));
        pipe.Send(buffer, BuildValueMessage(buffer, sizeof(buffer), PIPE_MESSAGE_FINISHED, RUNNER_RESULT_START_FAILED));
        pipe.CloseAfterDrain(REFUSAL_DRAIN_MS);
    }
    return 1;
}

} // namespace

int PatchProcessMain(int argc, char** argv)
{
    // Elevated, nothing of the caller's environment may steer a process of root's (the TLS library's
    // configuration, a key log, a proxy, a temporary folder): it goes before libcurl or OpenSSL starts.
    const bool elevated = IsElevatedRun();
    if (elevated && !ResetElevatedEnvironment()) {
        fputs("zarnpatch: cannot clear the environment of the elevated patching process\n", stderr);
        return 1;
    }
    // Run as root in a game folder, nothing it makes may be writable by others, whatever umask
    // the caller left it.
    umask(022);
    // The token and the cookie come first, before anything could hold up the launcher's write.
    PatchOptions options;
    std::string refused;
    if (!ReadPatchOptions(argc, argv, options, elevated, &refused)) {
        if (!refused.empty())
            fprintf(stderr, "zarnpatch: %s\n", refused.c_str());
        return 1;
    }
    // A launcher that goes away must not take the patch down with it halfway through a move.
    signal(SIGPIPE, SIG_IGN);
    setlocale(LC_NUMERIC, "C");
    if (!HasRequiredPatchOptions(options))
        return 1;

    // Started elevated the process may sit in any folder; the configuration lies beside the program,
    // and relative paths must never resolve anywhere else.
    std::string self;
    if (!GetOwnExecutablePath(self) || self.empty() || self[0] != '/')
        return RefuseToStart(options, "Cannot find the program's own folder");
    const std::string::size_type slash = self.rfind('/');
    const std::string folder = slash == 0 ? "/" : self.substr(0, slash);
    if (chdir(folder.c_str()) != 0)
        return RefuseToStart(options, "Cannot change to the program's folder " + folder + ": " + strerror(errno));
    std::string reason;
    if (geteuid() == 0 && CheckPatchProgramTrust(self, HasBuiltInConfig(), &reason) != PATCH_TRUSTED)
        return RefuseToStart(options, reason.empty() ? "Refusing to patch as root: " + self + " is missing" : reason);
    // Nor may a user steer where root writes: the depot's folders are checked before any is made or read.
    if (geteuid() == 0 && CheckPatchDepotTrust(self, options.depot, HasBuiltInConfig(), &reason) != PATCH_TRUSTED)
        return RefuseToStart(options, reason);

    PatchTask task(options.depot.c_str(), options.pipe.c_str(), options.username.c_str(), options.password.c_str(),
                   options.cookie.c_str(), options.version.c_str(), options.remoteVersionFolder.c_str(),
                   options.fullRepair);
    return task.Run() ? 0 : 1;
}

} // namespace HLX
