// The patching process's side of the pipe: each callback one message, replies taken after each send.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <sys/socket.h>

#include <string>
#include <thread>

#include "quickmendui/patching/patchtask.h"
#include "quickmendui/patching/pipeprotocol.h"
#include "platform/pipe.h"
#include "support/readlimit.h"

using namespace HLX;

namespace {

class PatchTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        PipeConnection child(fds[0]);
        PipeConnection parent(fds[1]);
        task.AdoptConnection(child);
        launcher.Adopt(parent);
        // The task answers at once or from a thread that ends promptly: a read never waits long.
        ASSERT_TRUE(zarntest::LimitReadWait(launcher.fd(), 10000));
    }

    std::string NextMessage()
    {
        uint8_t buffer[PIPE_MESSAGE_SIZE];
        size_t got = 0;
        EXPECT_EQ(launcher.TryReceive(buffer, sizeof(buffer), &got), ERROR_SUCCESS);
        return std::string(reinterpret_cast<char*>(buffer), got);
    }

    void Reply(const std::string& bytes) { ASSERT_EQ(launcher.Send(bytes.data(), bytes.size()), ERROR_SUCCESS); }

    static std::string CookieReply(const std::string& cookie)
    {
        uint8_t buffer[PIPE_MESSAGE_SIZE];
        return std::string(reinterpret_cast<char*>(buffer), BuildNewCookieReply(buffer, sizeof(buffer), cookie.c_str()));
    }

    PatchTask task{"Live", "p", "u", "t", "first", "2", "2", false};
    PipeConnection launcher;
};

const std::string kCancel("\x01\0\0\0", 4);

} // namespace

TEST_F(PatchTaskTest, EachCallbackIsOneMessage)
{
    task.AddLog("log");
    task.AddError("err");
    task.LowDiskSpace(1, 2);
    ProgressInfo info;
    task.SetProgress(info);
    task.SetPhase(4);
    task.PatchFinished(10);
    task.ClearVersions();
    task.AddVersion("a", "b", "c", "d");
    task.NewVersions(10);
    EXPECT_EQ(NextMessage(), std::string("\x01\0\0\0\x03\0\0\0log", 11));
    EXPECT_EQ(NextMessage(), std::string("\x02\0\0\0\x03\0\0\0err", 11));
    EXPECT_EQ(NextMessage().size(), 20u);
    EXPECT_EQ(NextMessage().size(), 52u);
    EXPECT_EQ(NextMessage(), std::string("\x05\0\0\0\x04\0\0\0", 8));
    EXPECT_EQ(NextMessage(), std::string("\x06\0\0\0\x0A\0\0\0", 8));
    EXPECT_EQ(NextMessage(), ""); // the version callbacks send nothing
}

TEST_F(PatchTaskTest, CancelIsTakenAfterASendAndStopsTheNextProgress)
{
    ProgressInfo info;
    task.SetProgress(info);
    EXPECT_EQ(info.cancel, 0);
    Reply(kCancel);
    EXPECT_FALSE(task.IsCancelled());
    task.AddLog("next message takes the reply");
    EXPECT_TRUE(task.IsCancelled());
    task.SetProgress(info);
    EXPECT_EQ(info.cancel, 1);
    // Once set it stays set.
    task.HandleReply(reinterpret_cast<const uint8_t*>("\x07\0\0\0"), 4);
    task.SetProgress(info);
    EXPECT_EQ(info.cancel, 1);
}

TEST_F(PatchTaskTest, OneReplyPerSend)
{
    Reply(CookieReply("second"));
    Reply(kCancel);
    task.AddLog("a");
    EXPECT_STREQ(task.GetCookie(), "second");
    EXPECT_FALSE(task.IsCancelled());
    task.AddLog("b");
    EXPECT_TRUE(task.IsCancelled());
}

TEST_F(PatchTaskTest, CookieIsAppliedWholeOrNotAtAll)
{
    struct Case {
        const char* what;
        std::string reply;
        const char* cookie;
    };
    const Case cases[] = {
        {"whole", CookieReply("sid=2; expires=9"), "sid=2; expires=9"},
        {"count past the end", std::string("\x02\0\0\0\x09\0\0\0short", 13), "sid=2; expires=9"},
        {"negative count", std::string("\x02\0\0\0\xff\xff\xff\xffxx", 10), "sid=2; expires=9"},
        {"no count", std::string("\x02\0\0\0", 4), "sid=2; expires=9"},
        {"line break", CookieReply("sid=3\r\nX-Injected: 1"), "sid=2; expires=9"},
        {"bare line feed", CookieReply("sid=3\nX-Injected: 1"), "sid=2; expires=9"},
        {"empty cookie", CookieReply(""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        task.HandleReply(reinterpret_cast<const uint8_t*>(c.reply.data()), uint32_t(c.reply.size()));
        EXPECT_STREQ(task.GetCookie(), c.cookie);
    }
    EXPECT_FALSE(task.IsCancelled());

    // The same rule for the cookie of the command line.
    PatchTask fromCommandLine("Live", "p", "u", "t", "sid=1\r\nX-Injected: 1", "2", "2", false);
    EXPECT_STREQ(fromCommandLine.GetCookie(), "");
}

TEST_F(PatchTaskTest, LongCookieFitsAndAnOversizedReplyIsRefused)
{
    std::string longCookie(3000, 'k'); // longer than the original 1024-byte read buffer
    Reply(CookieReply(longCookie));
    task.AddLog("x");
    EXPECT_EQ(std::string(task.GetCookie()), longCookie);

    std::string oversized(PIPE_MESSAGE_SIZE + 10, '\x02');
    Reply(oversized);
    Reply(kCancel);
    task.AddLog("y");
    EXPECT_EQ(std::string(task.GetCookie()), longCookie);
    task.AddLog("z");
    EXPECT_TRUE(task.IsCancelled());
}

TEST_F(PatchTaskTest, LauncherGoneDoesNotStopTheTask)
{
    launcher.Close();
    EXPECT_FALSE(task.Send(reinterpret_cast<const uint8_t*>("\x01\0\0\0\0\0\0\0"), 8));
    task.AddLog("still alive"); // no SIGPIPE
    ProgressInfo info;
    task.SetProgress(info);
    EXPECT_EQ(info.cancel, 0);
}

TEST_F(PatchTaskTest, RepliesLeftUnreadDoNotCostTheLauncherTheLastMessages)
{
    // Two replies arrive; each send takes only one, so one is still waiting at the close.
    Reply(kCancel);
    Reply(CookieReply("late"));
    task.PatchFinished(10);
    std::thread closing([this] { task.ClosePipe(); });

    // Read as the launcher does, at the socket itself: a reset would come before the message.
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    ssize_t got = recv(launcher.fd(), buffer, sizeof(buffer), 0);
    EXPECT_GT(got, 0) << strerror(errno);
    got = recv(launcher.fd(), buffer, sizeof(buffer), 0);
    EXPECT_EQ(got, 0) << "an orderly end, not " << strerror(errno);
    launcher.Close();
    closing.join();
}
