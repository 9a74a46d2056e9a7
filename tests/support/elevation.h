#pragma once
// Standing in for an elevated start from a test that runs as root: the environment pkexec leaves a
// program, and another user.
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zarntest {

// The environment pkexec leaves (PATH, HOME) with every per-user and temporary folder in home, the
// runtime folder in runtime, and elevatedBy ("PKEXEC_UID=...", or null) on top.
inline std::vector<std::string> PkexecLikeEnvironment(const char* elevatedBy, const std::string& home,
                                                      const std::string& runtime)
{
    std::vector<std::string> env = {
        "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
        "HOME=" + home,
        "XDG_CONFIG_HOME=" + home,
        "XDG_DATA_HOME=" + home,
        "XDG_STATE_HOME=" + home,
        "XDG_CACHE_HOME=" + home,
        "XDG_RUNTIME_DIR=" + runtime,
        "TMPDIR=" + home,
        // The sanitizers read their options before main; they steer nothing of the program's.
        "LSAN_OPTIONS=suppressions=" ZARN_LSAN_SUPPRESSIONS ":print_suppressions=0",
        "ASAN_OPTIONS=new_delete_type_mismatch=0",
    };
    if (elevatedBy)
        env.push_back(elevatedBy);
    return env;
}

// Becomes another user for good (in a child process: one thread, so the raw calls suffice).
inline bool BecomeUser(uid_t uid)
{
    return syscall(SYS_setresgid, uid, uid, uid) == 0 && syscall(SYS_setresuid, uid, uid, uid) == 0;
}

} // namespace zarntest
