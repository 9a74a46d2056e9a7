// Whether the process runs as root on another user's behalf, and the environment it keeps then.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/elevatedrun.h"
#include "support/scopedenv.h"

using namespace HLX;

extern char** environ;

namespace {

const uid_t kOtherUser = 65534;

// The exit code of a child that takes the real, effective and saved user ids given (raw calls: the
// child has one thread) and answers body(), or -1.
int AnswerWithIds(uid_t real, uid_t effective, int (*body)())
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (syscall(SYS_setresuid, real, effective, effective) != 0)
            _exit(100);
        _exit(body());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The child's whole environment after the reset, as a set of "NAME=value".
std::set<std::string> Environment()
{
    std::set<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry)
        entries.insert(*entry);
    return entries;
}

} // namespace

TEST(ElevatedRun, RootOnAnotherUsersBehalf)
{
    if (geteuid() != 0 || getuid() != 0)
        GTEST_SKIP() << "only root can be elevated by a variable";
    struct Case {
        const char* what;
        const char* pkexec;
        const char* sudo;
        bool elevated;
    } cases[] = {
        {"a root session of its own", nullptr, nullptr, false},
        {"started by pkexec", "1000", nullptr, true},
        {"started by sudo", nullptr, "1000", true},
        {"both", "1000", "1001", true},
        {"empty values name nobody", "", "", false},
        {"pkexec for root itself", "0", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zarntest::ScopedEnv pkexec(ELEVATED_PKEXEC_UID, c.pkexec);
        zarntest::ScopedEnv sudo(ELEVATED_SUDO_UID, c.sudo);
        EXPECT_EQ(IsElevatedRun(), c.elevated);
    }
}

// Anyone can set the variables: a player's own launcher must still start.
TEST(ElevatedRun, APlayersProcessIsNotElevatedByAVariable)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "another user can only be taken on by root";
    zarntest::ScopedEnv pkexec(ELEVATED_PKEXEC_UID, "0");
    zarntest::ScopedEnv sudo(ELEVATED_SUDO_UID, "0");
    EXPECT_EQ(AnswerWithIds(kOtherUser, kOtherUser, [] { return IsElevatedRun() ? 1 : 0; }), 0);
}

// A set-user-id start: no variable at all, the real user is not the effective one.
TEST(ElevatedRun, RealAndEffectiveUserDiffer)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "another user can only be taken on by root";
    zarntest::ScopedEnv pkexec(ELEVATED_PKEXEC_UID, nullptr);
    zarntest::ScopedEnv sudo(ELEVATED_SUDO_UID, nullptr);
    EXPECT_EQ(AnswerWithIds(kOtherUser, 0, [] { return IsElevatedRun() ? 0 : 1; }), 0);
    EXPECT_EQ(AnswerWithIds(0, kOtherUser, [] { return IsElevatedRun() ? 0 : 1; }), 0);
}

// Run in a child: the reset clears this process's environment.
TEST(ElevatedRun, ResetKeepsTheInvokingUserAndNothingOfTheCallers)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("PKEXEC_UID", "1000", 1);
        setenv("SUDO_UID", "1001", 1);
        setenv("OPENSSL_CONF", "/home/player/engine.cnf", 1);
        setenv("SSLKEYLOGFILE", "/home/player/keys", 1);
        setenv("https_proxy", "http://127.0.0.1:9/", 1);
        setenv("TMPDIR", "/home/player/tmp", 1);
        setenv("LD_PRELOAD", "/home/player/lib.so", 1);
        setenv("PATH", "/home/player/bin:/usr/bin", 1);
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        if (!ResetElevatedEnvironment())
            _exit(2);
        const std::set<std::string> expected = {"PKEXEC_UID=1000", "SUDO_UID=1001",
                                                "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
        _exit(Environment() == expected ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the reset failed, 3: another environment was left";
}

// A value is kept whole up to 31 bytes, what the reset keeps room for; a longer one cannot be kept:
// the reset fails, and still clears the rest. Each case runs in a child, since the reset clears the
// process's environment.
TEST(ElevatedRun, ResetKeepsAValueThatFitsAndRefusesALongerOne)
{
    struct Case {
        const char* name;
        size_t length;
        bool kept;
    } cases[] = {{ELEVATED_PKEXEC_UID, 31, true}, {ELEVATED_PKEXEC_UID, 32, false}, {ELEVATED_PKEXEC_UID, 64, false},
                 {ELEVATED_SUDO_UID, 31, true},   {ELEVATED_SUDO_UID, 32, false},   {ELEVATED_SUDO_UID, 64, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.length) + " bytes");
        const std::string value(c.length, '1');
        const pid_t pid = fork();
        if (pid == 0) {
            clearenv();
            setenv(c.name, value.c_str(), 1);
            setenv("OPENSSL_CONF", "/home/player/engine.cnf", 1);
            if (ResetElevatedEnvironment() != c.kept)
                _exit(2);
            if (getenv("OPENSSL_CONF"))
                _exit(3);
            const char* left = getenv(c.name);
            if (c.kept ? !left || value != left : left != nullptr)
                _exit(4);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "2: the reset's answer was wrong, 3: the caller's variable stayed, 4: the value was not kept whole "
               "or was kept at all";
    }
}
