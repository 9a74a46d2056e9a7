// A program with a "window": listens as the window (CLASS, TITLE) given on its command line, answers one
// message and ends with exit code 0.
#include <poll.h>

#include <cstdio>

#include "platform/windowmessages.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: windowstandin CLASS TITLE\n");
        return 2;
    }
    HLX::WindowMessageListener window;
    if (!window.Listen(argv[1], argv[2]))
        return 1;
    bool answered = false;
    while (!answered) {
        struct pollfd p = {window.Descriptor(), POLLIN, 0};
        if (poll(&p, 1, -1) < 0)
            continue;
        window.Dispatch([&answered](const HLX::WindowMessage&) {
            answered = true;
            return 0;
        });
    }
    return 0;
}
