// The folder where a second process of the player finds the first (the instance lock, the window
// messages) when there is no runtime folder: in the player's own home, never under the fixed name in
// the shared temporary folder that another user can make first; and a long home still works.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "platform/instancelock.h"
#include "platform/pipe.h"
#include "platform/windowmessages.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "support/testdata.h"

using namespace HLX;
using zarntest::ModeOf;

namespace {

const char kClass[] = "QWidget";
const char kTitle[] = "Zarn: Planes of Kethra - Patcher";
const uid_t kOtherUser = 65534;
const int64_t kAnswer = 42;

// Becomes another user for good (in a child process: one thread, so the raw calls suffice).
bool BecomeUser(uid_t uid)
{
    return syscall(SYS_setresgid, uid, uid, uid) == 0 && syscall(SYS_setresuid, uid, uid, uid) == 0;
}

// The exit code of a child process that becomes uid (0: stays as it is) and returns body(), or -1.
int AnswerAs(uid_t uid, const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(uid == 0 || BecomeUser(uid) ? body() : 100);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A process of uid that runs setUp, reports its result as one byte and then answers the messages of
// listener (if it listens) until the test lets it go; its exit code is what finish() returns then.
class Holder {
public:
    Holder(uid_t uid, const std::function<char()>& setUp, const std::function<int()>& finish = [] { return 0; })
    {
        int ready[2], stop[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(stop, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(stop[1]);
            char status = uid == 0 || BecomeUser(uid) ? setUp() : 'u';
            (void)!write(ready[1], &status, 1);
            for (;;) {
                struct pollfd wait[2] = {{stop[0], POLLIN, 0}, {listener.Descriptor(), POLLIN, 0}};
                if (poll(wait, listener.IsListening() ? 2 : 1, -1) < 0)
                    continue;
                if (wait[0].revents)
                    break;
                listener.Dispatch([](const WindowMessage&) { return kAnswer; });
            }
            _exit(finish());
        }
        close(ready[1]);
        close(stop[0]);
        m_stop = stop[1];
        if (read(ready[0], &m_status, 1) != 1)
            m_status = 0;
        close(ready[0]);
    }
    ~Holder() { Finish(); }

    char Status() const { return m_status; }
    // Lets the process go; its exit code, or -1.
    int Finish()
    {
        if (m_pid <= 0)
            return -1;
        // A byte, not the end of the pipe: processes forked meanwhile hold its write end too.
        (void)!write(m_stop, "", 1);
        close(m_stop);
        int status = 0;
        const bool ended = waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The process's own, for setUp and finish.
    static InstanceLock lock;
    static WindowMessageListener listener;

private:
    pid_t m_pid = -1;
    int m_stop = -1;
    char m_status = 0;
};

InstanceLock Holder::lock;
WindowMessageListener Holder::listener;

// The first launcher: holds the instance lock and listens as its window ('1' when both worked).
char FirstLauncher()
{
    if (!Holder::lock.TryLock() || !Holder::lock.IsHeld())
        return 'l';
    return Holder::listener.Listen(kClass, kTitle) ? '1' : 'w';
}

// What a second launcher of the player meets, as its exit code: 0 when it finds the first.
enum SecondStep { SECOND_FOUND, SECOND_TOOK_THE_LOCK, SECOND_NO_WINDOW, SECOND_NO_ANSWER };

int SecondLauncher()
{
    InstanceLock second;
    if (second.TryLock() || second.LastError() != INSTANCE_LOCK_ERROR_ALREADY_EXISTS)
        return SECOND_TOOK_THE_LOCK;
    if (!FindTopLevelWindow(nullptr, kTitle))
        return SECOND_NO_WINDOW;
    int64_t result = 0;
    if (!SendWindowMessage(nullptr, kTitle, WINDOW_MESSAGE_RESTORE_AND_RAISE, 0, 0, &result) || result != kAnswer)
        return SECOND_NO_ANSWER;
    return SECOND_FOUND;
}

// No runtime folder, and a player (a user of the test's own, so that no other test meets its fixed
// name) whose home is below the test's folder.
class SharedFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "a player, another user and their folders need root to make";
        player = 4242430 + uid_t(::testing::UnitTest::GetInstance()->current_test_info()->line() % 1000);
        if (zarntest::Exists("/run/user/" + std::to_string(player)))
            GTEST_SKIP() << "the player has a runtime folder on this machine";
        ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
        fixed = "/tmp/zarnpatch-" + std::to_string(player);
        RemoveFixed();
    }
    void TearDown() override { RemoveFixed(); }

    void RemoveFixed()
    {
        std::error_code ec;
        if (!fixed.empty())
            std::filesystem::remove_all(fixed, ec);
    }

    // The player's home at path (made, the player's own, 0755 as homes are).
    void MakeHome(const std::string& path)
    {
        zarntest::MakeDirs(path);
        ASSERT_EQ(chown(path.c_str(), player, player), 0);
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }

    // The fixed name as another user made it first: that user's open folder, or a link to one.
    void PlantFixed(bool link)
    {
        const std::string theirs = link ? tmp / "theirs" : fixed;
        ASSERT_EQ(mkdir(theirs.c_str(), 0777), 0);
        ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
        ASSERT_EQ(chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
        if (link) {
            ASSERT_EQ(symlink(theirs.c_str(), fixed.c_str()), 0);
        }
        planted = theirs;
    }

    zarntest::TempDir tmp;
    uid_t player = 0;
    std::string fixed;   // /tmp/zarnpatch-<player>
    std::string planted; // the other user's folder at (or behind) the fixed name
    zarntest::ScopedEnv noRuntime{"XDG_RUNTIME_DIR", nullptr};
    zarntest::ScopedEnv noState{"XDG_STATE_HOME", nullptr};
    zarntest::ScopedEnv noPkexec{"PKEXEC_UID", nullptr};
    zarntest::ScopedEnv noSudo{"SUDO_UID", nullptr};
};

} // namespace

// Another user made the fixed name first: a second launcher still finds the first one, by its lock
// and by its window, and nothing of the player's lands in the other user's folder.
TEST_F(SharedFolderTest, ASecondLauncherFindsTheFirstWhateverAnotherUserMadeInTmp)
{
    const std::string home = tmp / "home";
    MakeHome(home);
    zarntest::ScopedEnv homeEnv("HOME", home.c_str());
    struct Case {
        const char* name;
        bool link;
    };
    for (const Case& c : {Case {"the other user's open folder", false}, Case {"a link to it", true}}) {
        SCOPED_TRACE(c.name);
        RemoveFixed();
        std::error_code ec;
        std::filesystem::remove_all(tmp / "theirs", ec);
        PlantFixed(c.link);

        Holder first(player, FirstLauncher);
        EXPECT_EQ(first.Status(), '1') << "the first launcher could not hold its lock ('l') or listen ('w')";
        EXPECT_EQ(AnswerAs(player, SecondLauncher), SECOND_FOUND);
        EXPECT_EQ(first.Finish(), 0);

        EXPECT_TRUE(std::filesystem::is_empty(planted, ec)) << "something was made in " << planted;
        struct stat st;
        ASSERT_EQ(lstat(planted.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOtherUser);
        // The player's own folder, private, under the home.
        const std::string shared = home + "/.local/state/zarnpatch";
        ASSERT_EQ(lstat(shared.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, player);
        EXPECT_EQ(ModeOf(shared), 0700u);
        EXPECT_EQ(ModeOf(shared + "/windows"), 0700u);
    }
}

namespace {

// What the other user managed, as bits of its exit code.
enum OtherStep {
    OTHER_OPENED_THE_LOCK = 1,   // opened the player's lock file
    OTHER_LISTENS_AS_WINDOW = 2, // bound a socket in the player's windows folder
    OTHER_RECEIVED = 4,          // a message reached the socket it left under the fixed name
    OTHER_REACHED_WINDOW = 8,    // connected to the player's window
};

} // namespace

// The other user, who also waits under the fixed name with a lock and a window socket of its own,
// neither holds the player's lock nor receives the player's messages, and cannot reach either.
TEST_F(SharedFolderTest, AnotherUserNeitherTakesTheLockNorReceivesMessages)
{
    const std::string home = tmp / "home";
    MakeHome(home);
    zarntest::ScopedEnv homeEnv("HOME", home.c_str());
    PlantFixed(false);
    const std::string shared = home + "/.local/state/zarnpatch";
    const std::string lockPath = shared + "/ZarnPatch.lock";
    const std::string windowName = "QWidget#Zarn: Planes of Kethra - Patcher";

    // The trap: the lock file and a window socket where the fixed name would put them.
    static int trap = -1;
    Holder other(
        kOtherUser,
        [&]() -> char {
            const std::string windows = fixed + "/windows";
            if (mkdir(windows.c_str(), 0777) != 0)
                return 'd';
            int fd = open((fixed + "/ZarnPatch.lock").c_str(), O_RDWR | O_CREAT, 0666);
            if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
                return 'l';
            trap = socket(AF_UNIX, SOCK_DGRAM, 0);
            struct sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            const std::string path = windows + "/" + windowName;
            memcpy(address.sun_path, path.c_str(), path.size() + 1);
            return bind(trap, (struct sockaddr*)&address, sizeof(address)) == 0 ? '1' : 's';
        },
        [&]() {
            int result = 0;
            if (open(lockPath.c_str(), O_RDONLY) >= 0)
                result |= OTHER_OPENED_THE_LOCK;
            WindowMessageListener impostor;
            if (impostor.Listen(kClass, kTitle))
                result |= OTHER_LISTENS_AS_WINDOW;
            char byte;
            if (recv(trap, &byte, 1, MSG_DONTWAIT) >= 0)
                result |= OTHER_RECEIVED;
            int probe = socket(AF_UNIX, SOCK_DGRAM, 0);
            struct sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            const std::string path = shared + "/windows/" + windowName;
            memcpy(address.sun_path, path.c_str(), path.size() + 1);
            if (connect(probe, (struct sockaddr*)&address, sizeof(address)) == 0)
                result |= OTHER_REACHED_WINDOW;
            return result;
        });
    ASSERT_EQ(other.Status(), '1');

    Holder first(player, FirstLauncher);
    EXPECT_EQ(first.Status(), '1') << "the first launcher could not hold its lock ('l') or listen ('w')";
    EXPECT_EQ(AnswerAs(player, SecondLauncher), SECOND_FOUND);
    // Before the other user looks: the player's folder is there to be tried.
    EXPECT_EQ(ModeOf(shared), 0700u);
    EXPECT_EQ(other.Finish(), 0) << "see OtherStep";
    EXPECT_EQ(first.Finish(), 0);
}

// A home so long that <folder>/windows/<name> does not fit a socket address still works.
TEST_F(SharedFolderTest, ALongHomeStillWorks)
{
    std::string home = tmp / "home";
    for (int i = 0; i < 3; ++i)
        home += "/a-long-folder-name-of-the-players-home-" + std::to_string(i);
    MakeHome(home);
    zarntest::ScopedEnv homeEnv("HOME", home.c_str());
    const std::string shared = home + "/.local/state/zarnpatch";
    ASSERT_GT(shared.size() + strlen("/windows/QWidget#") + strlen(kTitle),
              sizeof(((struct sockaddr_un*)nullptr)->sun_path));

    Holder first(player, FirstLauncher);
    EXPECT_EQ(first.Status(), '1') << "the first launcher could not hold its lock ('l') or listen ('w')";
    EXPECT_EQ(AnswerAs(player, SecondLauncher), SECOND_FOUND);
    EXPECT_EQ(first.Finish(), 0);
    // The state home the player had not yet is made as the desktop makes it.
    EXPECT_EQ(ModeOf(home + "/.local"), 0700u);
    EXPECT_EQ(ModeOf(home + "/.local/state"), 0700u);
    EXPECT_EQ(ModeOf(shared), 0700u);
}
