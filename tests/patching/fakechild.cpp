// A stand-in for the patching process in the relay tests. It reads the same command line, connects
// to the same pipe and speaks the same messages; its "-depot" value picks a scripted behaviour.
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "quickmendui/patching/patchcommandline.h"
#include "quickmendui/patching/patchtask.h"
#include "quickmendui/patching/pipeprotocol.h"
#include "platform/pipe.h"

using namespace HLX;

namespace {

void Pause()
{
    struct timespec delay = {0, 10 * 1000 * 1000};
    nanosleep(&delay, nullptr);
}

// What any local user reads as this process's command line ("ps -eo args"), blanks between arguments.
std::string ShownCommandLine()
{
    std::string shown;
    FILE* f = fopen("/proc/self/cmdline", "rb");
    if (!f)
        return shown;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        shown.append(buffer, n);
    fclose(f);
    for (char& c : shown)
        c = c == '\0' ? ' ' : c;
    return shown;
}

void SendRaw(PatchTask& task, const std::string& bytes)
{
    task.Send(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    PatchOptions options;
    if (!ReadPatchOptions(argc, argv, options))
        return 4;
    const std::string& script = options.depot;
    if (script == "exit-early" || !HasRequiredPatchOptions(options))
        return 1;

    PipeConnection connection;
    if (ConnectPipe(options.pipe, connection) != ERROR_SUCCESS)
        return 2;
    PatchTask task(options.depot.c_str(), options.pipe.c_str(), options.username.c_str(), options.password.c_str(),
                   options.cookie.c_str(), options.version.c_str(), options.remoteVersionFolder.c_str(),
                   options.fullRepair);
    task.AdoptConnection(connection);

    if (script == "echo") {
        for (int i = 1; i < argc; ++i)
            task.AddLog(argv[i]);
        task.AddLog(("shown=" + ShownCommandLine()).c_str());
        task.AddLog(("username=" + options.username).c_str());
        task.AddLog(("password=" + options.password).c_str());
        task.AddLog(("cookie=" + options.cookie).c_str());
        task.PatchFinished(10);
    } else if (script == "zero-then-ten") {
        task.PatchFinished(0);
        task.AddLog("after zero");
        task.PatchFinished(10);
    } else if (script == "die") {
        task.AddLog("dying");
        _exit(3);
    } else if (script == "wait-cancel") {
        // Reports progress until the launcher asks for a stop (at most about 20 s).
        for (int i = 0; i < 2000; ++i) {
            ProgressInfo info;
            info.bytesDone = uint64_t(i);
            task.SetProgress(info);
            if (info.cancel) {
                task.AddLog("cancel seen");
                task.PatchFinished(104);
                return 0;
            }
            Pause();
        }
        task.PatchFinished(100);
    } else if (script == "cookie") {
        std::string first = task.GetCookie();
        for (int i = 0; i < 2000 && first == task.GetCookie(); ++i) {
            task.AddLog("waiting");
            Pause();
        }
        task.AddLog((std::string("cookie=") + task.GetCookie()).c_str());
        task.PatchFinished(10);
    } else if (script == "bad-messages") {
        SendRaw(task, std::string("\x01\x00\x00\x00\xff\xff\xff\xff" "abc", 11));
        SendRaw(task, std::string(PIPE_MESSAGE_SIZE + 100, '\x01'));
        task.AddLog("after bad");
        task.PatchFinished(10);
    } else {
        task.PatchFinished(100);
    }
    return 0;
}
