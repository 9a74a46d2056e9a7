#include "platform/elevatedrun.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace HLX {

namespace {

// Room for any user id in decimal, with some to spare.
const size_t KEPT_VALUE_MAX = 32;

struct KeptVariable {
    const char* name;
    bool set;
    char value[KEPT_VALUE_MAX];
};

bool IsSet(const char* name)
{
    const char* value = getenv(name);
    return value && *value;
}

} // namespace

const char ELEVATED_PKEXEC_UID[] = "PKEXEC_UID";
const char ELEVATED_SUDO_UID[] = "SUDO_UID";
const char ELEVATED_PATH[] = "/usr/sbin:/usr/bin:/sbin:/bin";

bool IsElevatedRun()
{
    if (getuid() != geteuid())
        return true;
    return geteuid() == 0 && (IsSet(ELEVATED_PKEXEC_UID) || IsSet(ELEVATED_SUDO_UID));
}

bool ResetElevatedEnvironment()
{
    // Copied out first: clearenv may free what getenv pointed into.
    KeptVariable kept[] = {{ELEVATED_PKEXEC_UID, false, {}}, {ELEVATED_SUDO_UID, false, {}}};
    bool whole = true;
    for (KeptVariable& variable : kept) {
        const char* value = getenv(variable.name);
        if (!value)
            continue;
        const size_t length = strlen(value);
        if (length >= sizeof(variable.value)) {
            whole = false;
            continue;
        }
        memcpy(variable.value, value, length + 1);
        variable.set = true;
    }
    if (clearenv() != 0)
        return false;
    for (const KeptVariable& variable : kept) {
        if (variable.set && setenv(variable.name, variable.value, 1) != 0)
            return false;
    }
    return whole && setenv("PATH", ELEVATED_PATH, 1) == 0 && setenv("LC_ALL", "C", 1) == 0;
}

} // namespace HLX
