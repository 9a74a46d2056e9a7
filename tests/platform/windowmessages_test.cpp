// Windows found by class and title and sent messages across processes: answers come back, names do not
// leak into each other, dead and hung windows cannot hold a sender, and other users are not answered.
#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/windowmessages.h"
#include "support/servedwindow.h"
#include "support/tempdir.h"

using namespace HLX;

namespace {

const char kClass[] = "QWidget";
const char kTitle[] = "Zarn: Planes of Kethra - Patcher";

class WindowMessagesTest : public ::testing::Test {
protected:
    zarntest::RuntimeDir tmp; // the pipe folder lies below it
};

} // namespace

TEST_F(WindowMessagesTest, SendIsAnsweredWithTheHandlersResult)
{
    zarntest::ServedWindow window;
    ASSERT_TRUE(window.Start(kClass, kTitle, -7));

    int64_t result = 0;
    ASSERT_TRUE(SendWindowMessage(kClass, kTitle, 1031, 0xFFFFFFFFull, 0x80000001ull, &result));
    EXPECT_EQ(result, -7);
    result = 0;
    ASSERT_TRUE(SendWindowMessage(nullptr, kTitle, 1030, 5, 0, &result)); // any class
    EXPECT_EQ(result, -7);
    EXPECT_TRUE(SendWindowMessage(kClass, kTitle, WINDOW_MESSAGE_RESTORE_AND_RAISE, 0, 0, nullptr));
    window.Stop();

    std::vector<WindowMessage> received = window.Received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].message, 1031u);
    EXPECT_EQ(received[0].wParam, 0xFFFFFFFFull);
    EXPECT_EQ(received[0].lParam, 0x80000001ull);
    EXPECT_EQ(received[1].message, 1030u);
    EXPECT_EQ(received[1].wParam, 5u);
    EXPECT_EQ(received[2].message, WINDOW_MESSAGE_RESTORE_AND_RAISE);
}

TEST_F(WindowMessagesTest, FoundOnlyByItsOwnClassAndTitle)
{
    // Titles that are prefixes, suffixes or escapes of each other, and names with the separator.
    struct Window {
        const char* cls;
        const char* title;
    } windows[] = {
        {"QWidget", "Zarn: Planes of Kethra - Patcher"},
        {"HLX/Client#Frame", "a#b"},
        {"x", "100%/done"},
    };
    std::vector<std::unique_ptr<WindowMessageListener>> listeners;
    for (const Window& w : windows) {
        listeners.push_back(std::make_unique<WindowMessageListener>());
        ASSERT_TRUE(listeners.back()->Listen(w.cls, w.title)) << w.cls << " " << w.title;
    }

    struct Case {
        const char* cls;
        const char* title;
        bool found;
    } cases[] = {
        {"QWidget", "Zarn: Planes of Kethra - Patcher", true},
        {nullptr, "Zarn: Planes of Kethra - Patcher", true},
        {nullptr, "Zarn: Planes of Kethra", false},
        {"HLXClientFramework", "Zarn: Planes of Kethra", false},
        {"QWidget", "zarn: planes of kethra - patcher", false},
        {"HLX/Client#Frame", "a#b", true},
        {nullptr, "a#b", true},
        {nullptr, "b", false},
        {nullptr, "Frame#a#b", false},
        {"HLX/Client", "Frame#a#b", false},
        {nullptr, "100%/done", true},
        {nullptr, "100%25%2Fdone", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindTopLevelWindow(c.cls, c.title), c.found) << (c.cls ? c.cls : "(any)") << " " << c.title;

    listeners[0]->Close();
    EXPECT_FALSE(FindTopLevelWindow(nullptr, kTitle));
}

TEST_F(WindowMessagesTest, ASocketLeftByADeadWindowIsSkippedAndReplaced)
{
    WindowMessageListener probe; // makes the folders
    ASSERT_TRUE(probe.Listen("other", "other"));
    std::string path = WindowMessageSocketPath(kClass, kTitle);
    ASSERT_FALSE(path.empty());
    // A window that crashed: its socket file stays, nobody reads it.
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(fd, (struct sockaddr*)&address, sizeof(address)), 0);
    close(fd);

    EXPECT_FALSE(SendWindowMessage(nullptr, kTitle, 1030, 1, 0, nullptr));
    EXPECT_FALSE(FindTopLevelWindow(kClass, kTitle));
    struct stat st;
    EXPECT_NE(lstat(path.c_str(), &st), 0) << "the stale socket is removed";

    ASSERT_EQ(bind(fd = socket(AF_UNIX, SOCK_DGRAM, 0), (struct sockaddr*)&address, sizeof(address)), 0);
    close(fd);
    WindowMessageListener listener;
    EXPECT_TRUE(listener.Listen(kClass, kTitle)); // over a stale socket
    EXPECT_TRUE(FindTopLevelWindow(kClass, kTitle));
}

TEST_F(WindowMessagesTest, ALiveWindowIsNotTakenOver)
{
    zarntest::ServedWindow first;
    ASSERT_TRUE(first.Start(kClass, kTitle, 1));
    WindowMessageListener second;
    EXPECT_FALSE(second.Listen(kClass, kTitle));
    second.Close(); // must not remove the first window's socket
    int64_t result = 0;
    EXPECT_TRUE(SendWindowMessage(kClass, kTitle, 1030, 2, 0, &result));
    EXPECT_EQ(result, 1);
}

TEST_F(WindowMessagesTest, AHungWindowDoesNotHangTheSender)
{
    WindowMessageListener listener;
    ASSERT_TRUE(listener.Listen(kClass, kTitle)); // never dispatches
    int64_t result = 99;
    EXPECT_FALSE(SendWindowMessage(kClass, kTitle, 1030, 2, 0, &result, 100));
    EXPECT_EQ(result, 99);
}

TEST_F(WindowMessagesTest, NamesTooLongForASocketAddressAreRefused)
{
    std::string title(200, 't');
    EXPECT_EQ(WindowMessageSocketPath(kClass, title.c_str()), "");
    WindowMessageListener listener;
    EXPECT_FALSE(listener.Listen(kClass, title.c_str()));
    EXPECT_FALSE(FindTopLevelWindow(kClass, title.c_str()));
}

TEST_F(WindowMessagesTest, OnlyTheSameUserIsAnswered)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "sending as another user needs root";
    WindowMessageListener listener;
    ASSERT_TRUE(listener.Listen(kClass, kTitle));
    std::string path = WindowMessageSocketPath(kClass, kTitle);
    ASSERT_EQ(chmod(path.c_str(), 0777), 0);
    ASSERT_EQ(chmod(tmp.path().c_str(), 0711), 0);

    // The sender reaches the same socket through a folder of its own (a hard link), so only the
    // credentials tell it apart.
    auto sendAs = [&](uid_t uid) {
        std::string runtime = tmp / ("sender" + std::to_string(uid));
        std::string windows = runtime + "/zarnpatch/windows";
        zarntest::MakeDirs(windows);
        for (const std::string& d : {runtime, runtime + "/zarnpatch", windows}) {
            EXPECT_EQ(chown(d.c_str(), uid, uid), 0);
            EXPECT_EQ(chmod(d.c_str(), 0700), 0);
        }
        std::string name = path.substr(path.rfind('/'));
        EXPECT_EQ(link(path.c_str(), (windows + name).c_str()), 0);
        pid_t child = fork();
        if (child == 0) {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            if (setgid(uid) != 0 || setuid(uid) != 0)
                _exit(3);
            _exit(SendWindowMessage(kClass, kTitle, 1030, 1, 0, nullptr, 1000) ? 0 : 1);
        }
        int calls = 0;
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0) {
            struct pollfd p = {listener.Descriptor(), POLLIN, 0};
            if (poll(&p, 1, 20) > 0)
                listener.Dispatch([&](const WindowMessage&) { return ++calls; });
        }
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, calls);
    };
    EXPECT_EQ(sendAs(0), std::make_pair(0, 1)); // the set-up itself works
    EXPECT_EQ(sendAs(54321), std::make_pair(1, 0));
}
