// The pipe layer: a private folder, a sequenced-packet socket that keeps message boundaries, only
// our own child let in, and no SIGPIPE when the other end has gone.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "platform/pipe.h"
#include "support/tempdir.h"
#include "support/testdata.h"

using namespace HLX;
using zarntest::ModeOf;

namespace {

class PipeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("PKEXEC_UID");
        dir = tmp / "zarnpatch";
    }
    void TearDown() override { unsetenv("PKEXEC_UID"); }

    // A connected pair through the socket in dir.
    void Connect(PipeServer& server, PipeConnection& launcher, PipeConnection& child)
    {
        ASSERT_EQ(server.Create(dir), ERROR_SUCCESS);
        ASSERT_EQ(ConnectPipe(dir, child), ERROR_SUCCESS);
        ASSERT_EQ(server.Accept(getpid(), 5000, launcher), ERROR_SUCCESS);
        ASSERT_TRUE(launcher.IsOpen());
    }

    zarntest::TempDir tmp;
    std::string dir;
};

} // namespace

TEST_F(PipeTest, FolderLocation)
{
    setenv("XDG_RUNTIME_DIR", "/run/user/777", 1);
    EXPECT_EQ(PipeDirectory(), "/run/user/777/zarnpatch");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("PKEXEC_UID", "4242424", 1); // an elevated child looks for its user's folder
    EXPECT_EQ(PipeOwnerUid(), uid_t(4242424));
    EXPECT_EQ(PipeDirectory(), "/tmp/zarnpatch-4242424");
    setenv("PKEXEC_UID", "12x", 1);
    EXPECT_EQ(PipeOwnerUid(), getuid());
}

TEST_F(PipeTest, FolderIsPrivateAndOurs)
{
    EXPECT_EQ(CheckPipeDirectory(dir, false), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CheckPipeDirectory(dir, true), ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(dir), 0700u);

    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    EXPECT_EQ(CheckPipeDirectory(dir, false), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CheckPipeDirectory(dir, true), ERROR_SUCCESS); // the launcher mends its own folder
    EXPECT_EQ(ModeOf(dir), 0700u);

    if (geteuid() != 0)
        GTEST_SKIP() << "handing the folder to another user needs root";
    ASSERT_EQ(chown(dir.c_str(), 54321, 54321), 0);
    EXPECT_EQ(CheckPipeDirectory(dir, true), ERROR_ACCESS_DENIED);
    setenv("PKEXEC_UID", "54321", 1);
    EXPECT_EQ(CheckPipeDirectory(dir, false), ERROR_SUCCESS);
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
