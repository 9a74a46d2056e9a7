// The pipe layer: a private folder, a sequenced-packet socket that keeps message boundaries, only
// our own child let in, and no SIGPIPE when the other end has gone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/pipe.h"
#include "support/elevation.h"
#include "support/readlimit.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "support/testdata.h"

using namespace HLX;
using zarntest::ModeOf;

namespace {

// Every message a test reads was sent before the read: one that would still wait has failed already.
const int kReadLimitMs = 100;

class PipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("PKEXEC_UID");
        unsetenv("SUDO_UID");
        dir = tmp / "zarnpatch";
    }
    void TearDown() override
    {
        unsetenv("PKEXEC_UID");
        unsetenv("SUDO_UID");
    }

    // A connected pair through the socket in dir.
    void Connect(PipeServer& server, PipeConnection& launcher, PipeConnection& child)
    {
        ASSERT_EQ(server.Create(dir), ERROR_SUCCESS);
        ASSERT_EQ(ConnectPipe(dir, child), ERROR_SUCCESS);
        ASSERT_EQ(server.Accept(getpid(), 5000, launcher), ERROR_SUCCESS);
        ASSERT_TRUE(launcher.IsOpen());
        ASSERT_TRUE(zarntest::LimitReadWait(launcher.fd(), kReadLimitMs));
        ASSERT_TRUE(zarntest::LimitReadWait(child.fd(), kReadLimitMs));
    }

    zarntest::TempDir tmp;
    std::string dir;
};

const uid_t kOtherUser = 65534;
using zarntest::BecomeUser;

// A folder named to the pipe as it is made for one case: its mode and owner (0: ours).
struct FolderCase {
    const char* name;
    std::string named;
    unsigned mode;
    uid_t owner;
};

// The exit code of a child process that becomes uid and answers body(), or -1.
int AnswerAs(uid_t uid, int (*body)())
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(BecomeUser(uid) ? body() : 100);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST_F(PipeTest, FolderLocation)
{
    zarntest::ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.path().c_str());
    ASSERT_EQ(chmod(tmp.path().c_str(), 0700), 0);
    EXPECT_EQ(RuntimePipeDirectory(), dir);
    EXPECT_EQ(PipeDirectory(), dir);
    std::string patchDir;
    bool made = true;
    EXPECT_EQ(MakePatchPipeDirectory(&patchDir, &made), ERROR_SUCCESS);
    EXPECT_EQ(patchDir, dir);
    EXPECT_FALSE(made) << "the runtime folder's pipe folder is shared, never removed";
    if (geteuid() != 0)
        GTEST_SKIP() << "only an elevated child, which runs as root, looks for its user's folder";
    // The runtime folder is root's, not the elevated child's user's; nor does it make anything in
    // that user's home or under a fixed name in the shared temporary folder.
    setenv("PKEXEC_UID", "4242424", 1);
    EXPECT_EQ(PipeOwnerUid(), uid_t(4242424));
    EXPECT_EQ(PipeDirectory(), "");
    setenv("PKEXEC_UID", "2147483647", 1);
    EXPECT_EQ(PipeOwnerUid(), uid_t(2147483647));
    // Digits only, up to the largest id: anything else names no user.
    for (const char* text : {"12x", "2147483648", "-1", "-0", "+42", " 42", "42 "}) {
        setenv("PKEXEC_UID", text, 1);
        EXPECT_EQ(PipeOwnerUid(), getuid()) << text;
    }
    // Started by sudo, the invoking user is named the same way.
    unsetenv("PKEXEC_UID");
    setenv("SUDO_UID", "4242425", 1);
    EXPECT_EQ(PipeOwnerUid(), uid_t(4242425));
}

// A runtime folder that others may enter or that is not the user's own is passed over: the shared
// folder and the patch pipe's folder lie elsewhere.
TEST_F(PipeTest, RuntimeFolderThatIsNotPrivateIsNotUsed)
{
    const std::string runtime = tmp / "runtime";
    zarntest::MakeDirs(runtime);
    const std::string link = tmp / "link";
    ASSERT_EQ(symlink(runtime.c_str(), link.c_str()), 0);
    zarntest::MakeDirs(tmp / "temp");
    zarntest::ScopedEnv temp("TMPDIR", (tmp / "temp").c_str());
    const FolderCase cases[] = {
        {"group may enter", runtime, 0750, 0},
        {"others may enter", runtime, 0701, 0},
        {"a link to a private folder", link, 0700, 0},
        {"a relative name", "runtime", 0700, 0},
        {"another user's folder", runtime, 0700, kOtherUser},
    };
    const int cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner != 0 && geteuid() != 0)
            continue; // handing the folder to another user needs root
        ASSERT_EQ(chmod(runtime.c_str(), c.mode), 0);
        ASSERT_EQ(chown(runtime.c_str(), c.owner ? c.owner : getuid(), c.owner ? c.owner : getgid()), 0);
        zarntest::ScopedEnv env("XDG_RUNTIME_DIR", c.named.c_str());
        EXPECT_NE(PipeDirectory(), c.named + "/zarnpatch");
        std::string patchDir;
        bool made = false;
        EXPECT_EQ(MakePatchPipeDirectory(&patchDir, &made), ERROR_SUCCESS);
        EXPECT_NE(patchDir, c.named + "/zarnpatch");
        EXPECT_TRUE(RemovePatchPipeDirectory(patchDir, made));
    }
    ASSERT_EQ(fchdir(cwd), 0);
    close(cwd);
    EXPECT_FALSE(zarntest::Exists(runtime + "/zarnpatch"));
}

TEST_F(PipeTest, FolderIsPrivateAndOurs)
{
    EXPECT_EQ(CheckPipeDirectory(dir, false), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CheckPipeDirectory(dir, true), ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(dir), 0700u);

    // Group bits alone are enough for someone else to plant a socket that impersonates either end:
    // the patching process refuses to connect, the launcher mends its own folder when it listens.
    for (unsigned mode : {0750u, 0770u, 0755u, 0711u, 0701u}) {
        SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode);
        ASSERT_EQ(chmod(dir.c_str(), mode), 0);
        EXPECT_EQ(CheckPipeDirectory(dir, false), ERROR_ACCESS_DENIED);
        PipeConnection child;
        EXPECT_EQ(ConnectPipe(dir, child), ERROR_ACCESS_DENIED);
        EXPECT_FALSE(child.IsOpen());
        PipeServer server;
        EXPECT_EQ(server.Create(dir), ERROR_SUCCESS);
        EXPECT_EQ(ModeOf(dir), 0700u);
        EXPECT_EQ(ConnectPipe(dir, child), ERROR_SUCCESS);
    }

    if (geteuid() != 0)
        GTEST_SKIP() << "handing the folder to another user needs root";
    ASSERT_EQ(chown(dir.c_str(), 54321, 54321), 0);
    EXPECT_EQ(CheckPipeDirectory(dir, true), ERROR_ACCESS_DENIED);
    setenv("PKEXEC_UID", "54321", 1);
    EXPECT_EQ(CheckPipeDirectory(dir, false), ERROR_SUCCESS);
}

// Anyone may set PKEXEC_UID: only a process of root's (started by pkexec) takes it for its user.
TEST_F(PipeTest, OnlyAProcessOfRootsTakesPkexecUid)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a process of another user needs root to make";
    setenv("PKEXEC_UID", "4242424", 1);
    EXPECT_EQ(PipeOwnerUid(), uid_t(4242424));
    EXPECT_EQ(AnswerAs(kOtherUser, [] { return PipeOwnerUid() == kOtherUser ? 0 : 1; }), 0)
        << "a user's process took PKEXEC_UID for its user";
}

// The folder the launcher names on the command line is used only when it is its user's private folder.
TEST_F(PipeTest, NamedFolderThatIsNotTheUsersPrivateOneIsRefused)
{
    PipeServer server;
    ASSERT_EQ(server.Create(dir), ERROR_SUCCESS);
    const std::string link = tmp / "link";
    ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
    const FolderCase cases[] = {
        {"group may read and enter", dir, 0750, 0},
        {"group may write", dir, 0770, 0},
        {"others may enter", dir, 0701, 0},
        {"another user's folder", dir, 0700, kOtherUser},
        {"a link to the folder", link, 0700, 0},
        {"a relative name", "zarnpatch", 0700, 0},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner != 0 && geteuid() != 0)
            continue; // handing the folder to another user needs root
        ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
        if (c.owner != 0) {
            ASSERT_EQ(chown(dir.c_str(), c.owner, c.owner), 0);
        }
        const int cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(chdir(tmp.path().c_str()), 0);
        PipeConnection child;
        EXPECT_NE(ConnectPipe(c.named, child), ERROR_SUCCESS);
        EXPECT_FALSE(child.IsOpen());
        ASSERT_EQ(fchdir(cwd), 0);
        close(cwd);
        if (c.owner != 0) {
            ASSERT_EQ(chown(dir.c_str(), getuid(), getgid()), 0);
        }
        ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
        PipeConnection launcher;
        EXPECT_EQ(server.Accept(0, 0, launcher), ERROR_SUCCESS);
        EXPECT_FALSE(launcher.IsOpen()) << "the child reached the launcher's socket";
    }
    PipeConnection child;
    EXPECT_EQ(ConnectPipe(dir, child), ERROR_SUCCESS);
}

// A link put where the socket goes would lead the child to another folder's listener.
TEST_F(PipeTest, SocketThatIsALinkIsRefused)
{
    PipeServer elsewhere;
    ASSERT_EQ(elsewhere.Create(tmp / "elsewhere"), ERROR_SUCCESS);
    ASSERT_EQ(CheckPipeDirectory(dir, true), ERROR_SUCCESS);
    ASSERT_EQ(symlink(elsewhere.path().c_str(), PipeSocketPath(dir).c_str()), 0);
    PipeConnection child;
    EXPECT_EQ(ConnectPipe(dir, child), ERROR_ACCESS_DENIED);
    PipeConnection reached;
    EXPECT_EQ(elsewhere.Accept(0, 0, reached), ERROR_SUCCESS);
    EXPECT_FALSE(reached.IsOpen());
}

// Whoever else listens in the folder (at the socket's name, once the launcher's has gone) is not the
// launcher: the child looks at who listens before it says anything.
TEST_F(PipeTest, ListenerOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a listener of another user needs root to make";
    ASSERT_EQ(CheckPipeDirectory(dir, true), ERROR_SUCCESS);
    struct sockaddr_un address;
    ASSERT_TRUE(FillSocketAddress(PipeSocketPath(dir), &address));
    int ready[2], done[2];
    ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(done, O_CLOEXEC), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        close(done[1]);
        // Bound in root's folder, then listening as the other user: the credentials it listens with.
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (fd < 0 || bind(fd, (struct sockaddr*)&address, sizeof(address)) != 0 || !BecomeUser(kOtherUser) ||
            listen(fd, 1) != 0)
            _exit(1);
        char c = 1;
        if (write(ready[1], &c, 1) != 1)
            _exit(2);
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    ASSERT_GT(pid, 0);
    close(ready[1]);
    close(done[0]);
    char c = 0;
    const bool listening = read(ready[0], &c, 1) == 1;
    PipeConnection child;
    const int rc = listening ? ConnectPipe(dir, child) : -1;
    close(done[1]);
    close(ready[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(listening) << "the other user's listener did not start";
    EXPECT_EQ(rc, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(child.IsOpen());

    // The launcher's own listener in the same place is reached.
    PipeServer server;
    ASSERT_EQ(server.Create(dir), ERROR_SUCCESS);
    EXPECT_EQ(ConnectPipe(dir, child), ERROR_SUCCESS);
}

TEST_F(PipeTest, SomethingElseWhereTheFolderMustGo)
{
    zarntest::WriteFile(dir, "file");
    EXPECT_EQ(CheckPipeDirectory(dir, true), ERROR_DIRECTORY);
    PipeServer server;
    EXPECT_EQ(server.Create(dir), ERROR_DIRECTORY);

    std::string real = tmp / "real";
    zarntest::MakeDirs(real);
    chmod(real.c_str(), 0700);
    std::string link = tmp / "link";
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    EXPECT_EQ(CheckPipeDirectory(link, true), ERROR_DIRECTORY);
    EXPECT_EQ(CheckPipeDirectory(std::string(), true), ERROR_FILE_NOT_FOUND);
}

TEST_F(PipeTest, MessagesKeepTheirBoundariesBothWays)
{
    PipeServer server;
    PipeConnection launcher, child;
    Connect(server, launcher, child);
    EXPECT_EQ(ModeOf(dir), 0700u);

    ASSERT_EQ(child.Send("abc", 3), ERROR_SUCCESS);
    ASSERT_EQ(child.Send("defg", 4), ERROR_SUCCESS);
    char buffer[16];
    size_t got = 0;
    ASSERT_EQ(launcher.Receive(buffer, sizeof(buffer), &got), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, got), "abc");
    ASSERT_EQ(launcher.Receive(buffer, sizeof(buffer), &got), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, got), "defg");

    EXPECT_EQ(child.TryReceive(buffer, sizeof(buffer), &got), ERROR_SUCCESS);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(launcher.Send("\x01\0\0\0", 4, false), ERROR_SUCCESS);
    EXPECT_EQ(child.TryReceive(buffer, sizeof(buffer), &got), ERROR_SUCCESS);
    EXPECT_EQ(got, 4u);
}

TEST_F(PipeTest, OversizedMessageIsRefusedAndTheNextOneIsIntact)
{
    PipeServer server;
    PipeConnection launcher, child;
    Connect(server, launcher, child);
    std::string big(100, 'x');
    ASSERT_EQ(child.Send(big.data(), big.size()), ERROR_SUCCESS);
    ASSERT_EQ(child.Send("ok", 2), ERROR_SUCCESS);
    char buffer[16];
    size_t got = 99;
    EXPECT_EQ(launcher.Receive(buffer, sizeof(buffer), &got), ERROR_MORE_DATA);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(launcher.Receive(buffer, sizeof(buffer), &got), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, got), "ok");
}

TEST_F(PipeTest, PeerThatIsNotOurChildIsTurnedAway)
{
    PipeServer server;
    ASSERT_EQ(server.Create(dir), ERROR_SUCCESS);
    PipeConnection intruder;
    ASSERT_EQ(ConnectPipe(dir, intruder), ERROR_SUCCESS);
    ASSERT_TRUE(zarntest::LimitReadWait(intruder.fd(), kReadLimitMs));
    PipeConnection launcher;
    // This process is not the expected one.
    EXPECT_EQ(server.Accept(getpid() + 100000, 5000, launcher), ERROR_SUCCESS);
    EXPECT_FALSE(launcher.IsOpen());
    char buffer[8];
    size_t got = 0;
    EXPECT_EQ(intruder.Receive(buffer, sizeof(buffer), &got), ERROR_BROKEN_PIPE);

    // Nobody else knocking: the wait ends on time with nothing.
    EXPECT_EQ(server.Accept(getpid(), 10, launcher), ERROR_SUCCESS);
    EXPECT_FALSE(launcher.IsOpen());
}

TEST_F(PipeTest, GoneOtherEndIsABrokenPipeNotASignal)
{
    PipeServer server;
    PipeConnection launcher, child;
    Connect(server, launcher, child);
    launcher.Close();
    EXPECT_EQ(child.Send("x", 1), ERROR_BROKEN_PIPE); // SIGPIPE would end this test program
    char buffer[8];
    size_t got = 0;
    EXPECT_EQ(child.Receive(buffer, sizeof(buffer), &got), ERROR_BROKEN_PIPE);
    EXPECT_EQ(launcher.Send("x", 1), ERROR_INVALID_HANDLE);
}

TEST_F(PipeTest, MessagesSentBeforeACloseWithRepliesUnreadAreStillRead)
{
    PipeServer server;
    PipeConnection launcher, child;
    Connect(server, launcher, child);
    ASSERT_EQ(child.Send("log", 3), ERROR_SUCCESS);
    ASSERT_EQ(child.Send("finished", 8), ERROR_SUCCESS);
    ASSERT_EQ(launcher.Send("\x01\0\0\0", 4, false), ERROR_SUCCESS); // never read
    child.Close();
    char buffer[16];
    size_t got = 0;
    ASSERT_EQ(launcher.Receive(buffer, sizeof(buffer), &got), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, got), "log");
    ASSERT_EQ(launcher.Receive(buffer, sizeof(buffer), &got), ERROR_SUCCESS);
    EXPECT_EQ(std::string(buffer, got), "finished");
    EXPECT_EQ(launcher.Receive(buffer, sizeof(buffer), &got), ERROR_BROKEN_PIPE);
}

TEST_F(PipeTest, StaleSocketIsReplacedAndClosingRemovesIt)
{
    ASSERT_EQ(CheckPipeDirectory(dir, true), ERROR_SUCCESS);
    std::string path = PipeSocketPath(dir);
    int stale = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(stale, (struct sockaddr*)&address, sizeof(address)), 0);
    close(stale);

    PipeServer server;
    ASSERT_EQ(server.Create(dir), ERROR_SUCCESS);
    PipeConnection child;
    EXPECT_EQ(ConnectPipe(dir, child), ERROR_SUCCESS);
    server.Close();
    struct stat st;
    EXPECT_NE(lstat(path.c_str(), &st), 0);
    PipeConnection late;
    EXPECT_EQ(ConnectPipe(dir, late), ERROR_FILE_NOT_FOUND);
}

TEST_F(PipeTest, SocketPathMustFit)
{
    std::string deep = tmp / std::string(120, 'd');
    EXPECT_EQ(PipeSocketPath(deep), "");
    zarntest::MakeDirs(deep);
    chmod(deep.c_str(), 0700);
    PipeServer server;
    EXPECT_EQ(server.Create(deep), ERROR_FILENAME_EXCED_RANGE);
}

namespace {

// A user with no runtime folder of its own, whose fixed-name folder another user made first.
const uid_t kStranger = 4242425;

// What the stranger's patch run found, as its exit code.
enum StrangerStep {
    STRANGER_OK,
    STRANGER_NO_FOLDER,       // no folder for the run
    STRANGER_NOT_PRIVATE,     // not a new private folder in the stranger's temporary folder
    STRANGER_NO_LISTENER,     // the launcher's end could not listen
    STRANGER_NO_CONNECTION,   // the patching process's end could not connect
    STRANGER_NO_MESSAGE,      // nothing went through
    STRANGER_FOLDER_STAYED,   // the run's folder was not removed
    STRANGER_SHARED_ACCEPTED, // the folder someone else made was taken for the shared one
};

// A whole patch run's pipe, from the folder to its removal, as the stranger.
int StrangerPatchRun()
{
    std::string dir;
    bool made = false;
    if (MakePatchPipeDirectory(&dir, &made) != ERROR_SUCCESS)
        return STRANGER_NO_FOLDER;
    const std::string temp = getenv("TMPDIR");
    struct stat st;
    if (!made || dir.rfind(temp + "/", 0) != 0 || lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != kStranger || (st.st_mode & 07777) != 0700)
        return STRANGER_NOT_PRIVATE;
    PipeServer server;
    if (server.Create(dir) != ERROR_SUCCESS)
        return STRANGER_NO_LISTENER;
    PipeConnection child, launcher;
    if (ConnectPipe(dir, child) != ERROR_SUCCESS)
        return STRANGER_NO_CONNECTION;
    char buffer[8];
    size_t got = 0;
    if (server.Accept(getpid(), 5000, launcher) != ERROR_SUCCESS || !launcher.IsOpen() ||
        child.Send("ok", 2) != ERROR_SUCCESS || launcher.Receive(buffer, sizeof(buffer), &got) != ERROR_SUCCESS ||
        got != 2)
        return STRANGER_NO_MESSAGE;
    server.Close();
    if (!RemovePatchPipeDirectory(dir, made) || lstat(dir.c_str(), &st) == 0)
        return STRANGER_FOLDER_STAYED;
    // Nor do the instance lock and the window messages use the fixed name.
    if (PipeDirectory() == "/tmp/zarnpatch-" + std::to_string(kStranger))
        return STRANGER_SHARED_ACCEPTED;
    return STRANGER_OK;
}

} // namespace

// Without a runtime folder the fixed name in /tmp is anyone's to make first: the patch run does not
// depend on it and writes nothing there.
TEST_F(PipeTest, FolderMadeFirstByAnotherUserIsNotUsed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a folder of another user and a process of a third need root to make";
    char runtime[64];
    snprintf(runtime, sizeof(runtime), "/run/user/%lu", (unsigned long)kStranger);
    if (zarntest::Exists(runtime))
        GTEST_SKIP() << runtime << " exists: the stranger has a runtime folder";
    const std::string fixed = "/tmp/zarnpatch-" + std::to_string(kStranger);
    const std::string theirs = tmp / "theirs";
    zarntest::MakeDirs(theirs);
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
    ASSERT_EQ(chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
    zarntest::TempDir temp("/tmp"); // the stranger's own temporary folder
    ASSERT_EQ(chown(temp.path().c_str(), kStranger, kStranger), 0);
    zarntest::ScopedEnv tmpdir("TMPDIR", temp.path().c_str());
    zarntest::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);

    struct Case {
        const char* name;
        bool link; // the fixed name is a link to the other user's folder, else that folder itself
    };
    for (const Case& c : {Case {"the other user's open folder", false}, Case {"a link to it", true}}) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        std::filesystem::remove_all(fixed, ec);
        if (c.link) {
            ASSERT_EQ(symlink(theirs.c_str(), fixed.c_str()), 0);
        } else {
            ASSERT_EQ(mkdir(fixed.c_str(), 0777), 0);
            ASSERT_EQ(chmod(fixed.c_str(), 0777), 0);
            ASSERT_EQ(chown(fixed.c_str(), kOtherUser, kOtherUser), 0);
        }
        EXPECT_EQ(AnswerAs(kStranger, StrangerPatchRun), STRANGER_OK);
        const std::string folder = c.link ? theirs : fixed;
        EXPECT_TRUE(std::filesystem::is_empty(folder, ec)) << "something was written into " << folder;
        struct stat st;
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOtherUser);
        std::filesystem::remove_all(fixed, ec);
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "the run's folder stayed";
}

namespace {

// What the swap hook replaces while the child connects, and with what.
struct Swap {
    ConnectPipeStep step;
    std::string socket;    // the launcher's socket
    std::string folder;    // the launcher's folder
    std::string elsewhere; // another folder with another listener of ours
};
Swap g_swap;

void SwapForLink(ConnectPipeStep step, const char*)
{
    if (step != g_swap.step)
        return;
    if (step == CONNECT_PIPE_SOCKET_CHECKED) {
        // The launcher's listener stays bound under another name; a link to the other takes its place.
        EXPECT_EQ(rename(g_swap.socket.c_str(), (g_swap.folder + "/moved").c_str()), 0);
        EXPECT_EQ(symlink(PipeSocketPath(g_swap.elsewhere).c_str(), g_swap.socket.c_str()), 0);
    } else {
        EXPECT_EQ(rename(g_swap.folder.c_str(), (g_swap.folder + ".moved").c_str()), 0);
        EXPECT_EQ(symlink(g_swap.elsewhere.c_str(), g_swap.folder.c_str()), 0);
    }
}

} // namespace

// A link put where the child has just looked leads to whoever listens at its end, of the right user:
// the child reaches only what it checked.
TEST_F(PipeTest, SwapForALinkWhileConnectingIsNotFollowed)
{
    struct Case {
        const char* name;
        ConnectPipeStep step;
    };
    const Case cases[] = {
        {"socket swapped for a link after its check", CONNECT_PIPE_SOCKET_CHECKED},
        {"folder swapped for a link after its opening", CONNECT_PIPE_FOLDER_OPENED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zarntest::TempDir run;
        g_swap = {c.step, PipeSocketPath(run / "zarnpatch"), run / "zarnpatch", run / "elsewhere"};
        PipeServer server, elsewhere;
        ASSERT_EQ(server.Create(g_swap.folder), ERROR_SUCCESS);
        ASSERT_EQ(elsewhere.Create(g_swap.elsewhere), ERROR_SUCCESS);
        PipeConnection child;
        SetConnectPipeHook(SwapForLink);
        const int rc = ConnectPipe(g_swap.folder, child);
        SetConnectPipeHook(nullptr);
        PipeConnection reached, launcher;
        EXPECT_EQ(elsewhere.Accept(0, 0, reached), ERROR_SUCCESS);
        EXPECT_FALSE(reached.IsOpen()) << "the child connected to the other listener";
        // What it checked is what it reached: the launcher's own listener.
        EXPECT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(server.Accept(getpid(), 0, launcher), ERROR_SUCCESS);
        EXPECT_TRUE(launcher.IsOpen());
    }
}
