// zarnpatch: started with "-patch" first it is the patching process, otherwise the launcher.
#include <stdio.h>
#include <string.h>

#include "platform/elevatedrun.h"
#include "quickmendui/app/launcher.h"
#include "quickmendui/app/launcherconstants.h"
#include "quickmendui/app/zarnpatchapplication.h"
#include "quickmendui/patching/patchprocess.h"

namespace HLX {

int LauncherMain(int argc, char** argv)
{
    const LauncherOptions options = ParseLauncherOptions(argc, argv);
    if (ForwardAutolaunch(options.realmId, options.characterId))
        return 0;
    SingleInstanceGuard guard;
    if (!guard.TryAcquire(INSTANCE_MUTEX_NAME, APPLICATION_TITLE))
        return 0;
    // The application goes before the guard: the lock is held to the very end.
    ZarnPatchApplication app(argc, argv);
    return app.Run(options.depot.c_str(), options.simple, options.realmId, options.characterId);
}

} // namespace HLX

int main(int argc, char** argv)
{
    const bool patch = argc > 1 && argv[1] && strcmp(argv[1], "-patch") == 0;
    // Root on another user's behalf runs the windowless patching process alone: the launcher's options,
    // "-clean" and the toolkit's own options would all be the caller's to steer. Asked before anything
    // is parsed or made.
    if (!patch && HLX::IsElevatedRun()) {
        fputs("zarnpatch: the launcher does not run elevated; start it as the player\n", stderr);
        return 1;
    }
    if (patch)
        return HLX::PatchProcessMain(argc, argv);
    return HLX::LauncherMain(argc, argv);
}
