#include "quickmendui/patching/patchprocess.h"

#include <locale.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "quickmendui/patching/patchcommandline.h"
#include "quickmendui/patching/patchtask.h"
#include "platform/selfexe.h"

namespace HLX {

int PatchProcessMain(int argc, char** argv)
{
    // Run as root in a game folder, nothing it makes may be writable by others, whatever umask
    // the caller left it.
    umask(022);
    // The token and the cookie come first, before anything could hold up the launcher's write.
    PatchOptions options;
    if (!ReadPatchOptions(argc, argv, options))
        return 1;
    // Started elevated the process may sit in any folder; the configuration lies beside the program.
    std::string self;
    if (GetOwnExecutablePath(self)) {
        std::string::size_type slash = self.rfind('/');
        if (slash != std::string::npos)
            (void)chdir(slash == 0 ? "/" : self.substr(0, slash).c_str());
    }
    // A launcher that goes away must not take the patch down with it halfway through a move.
    signal(SIGPIPE, SIG_IGN);
    setlocale(LC_NUMERIC, "C");

    if (!HasRequiredPatchOptions(options))
        return 1;
    PatchTask task(options.depot.c_str(), options.pipe.c_str(), options.username.c_str(), options.password.c_str(),
                   options.cookie.c_str(), options.version.c_str(), options.remoteVersionFolder.c_str(),
                   options.fullRepair);
    return task.Run() ? 0 : 1;
}

} // namespace HLX
