// zarnpatch: started with "-patch" first it is the patching process, otherwise the launcher.
#include <stdio.h>
#include <string.h>

#include "quickmendui/patching/patchprocess.h"

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "-patch") == 0)
        return HLX::PatchProcessMain(argc, argv);
    fprintf(stderr, "zarnpatch: the launcher window is not available in this build\n");
    return 1;
}
