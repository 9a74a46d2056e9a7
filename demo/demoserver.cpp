// zarn_demo_server DEMO_DIR [VERSION_FILE]: makes the demo game and serves it on 127.0.0.1 until it
// is told to stop (SIGTERM, SIGINT, SIGHUP, or its parent going away).
//
// DEMO_DIR/versions/<n>/   the demo game's versions, from which the patch server is built
// DEMO_DIR/server/         the patch server's tree (versions list, manifests, patches, recovery)
// DEMO_DIR/server.stamp    which build of this program made the two above: a later start of the
//                          same build serves them again instead of making them anew
// DEMO_DIR/game/           the installed game, at the oldest version (written at every start)
// DEMO_DIR/client/zarnclient  the stand-in game client; it writes DEMO_DIR/client-args.txt
// DEMO_DIR/bin/zarnpatch.xml  the launcher's configuration for these servers
// DEMO_DIR/server.log      what the producing side printed while it built the patches
// DEMO_DIR/server.ready    written last, once everything is served
//
// VERSION_FILE holds the launcher build's own version text, served as the launcher's version, so the
// launcher finds itself current.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/sha1.h"
#include "demo/democonfig.h"
#include "demo/demofiles.h"
#include "demo/demogame.h"
#include "demo/demologin.h"
#include "demo/demooutput.h"
#include "demo/demopages.h"
#include "support/patchserver.h"
#include "support/tempdir.h"

using namespace zarndemo;
using namespace zarntest;

namespace {

// Patch files trickle out this fast per transfer, so the update's progress can be watched.
constexpr size_t kChunkBytes = 32 * 1024;
constexpr int kChunkDelayMs = 40;

Route HtmlRoute(const std::string& html)
{
    Route route;
    route.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    route.body = html;
    return route;
}

// Patch files answer in small pieces with pauses in between.
void Throttle(PatchServer& server, const std::vector<DemoVersion>& versions)
{
    std::vector<std::string> from = {"0"};
    for (const DemoVersion& to : versions) {
        for (const std::string& f : from) {
            for (const std::string& name : server.PatchFiles(f, to.name)) {
                const std::string relative = server.FolderOf(to.name) + "/" + name;
                Route route;
                route.body = server.Body(relative);
                route.chunkSize = kChunkBytes;
                route.chunkDelayMs = kChunkDelayMs;
                server.SetRoute(relative, route);
            }
        }
        from.push_back(to.name);
    }
}

// The versions and the patch server's tree are made from what this program holds (the demo game's
// data and the producing side are built into it): its digest tells which build made them.
std::string ProgramStamp()
{
    std::ifstream in("/proc/self/exe", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string program = bytes.str();
    hlx::sha1 digest;
    const unsigned char* result = digest.input(program.data(), program.size()) == 0 ? digest.result() : nullptr;
    if (program.empty() || !result)
        return std::string();
    char text[41];
    DigestToText(result, text);
    return std::string("zarn_demo_server ") + text + "\n";
}

std::string ReadIfThere(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Blocks the stop signals in this thread and every thread started after it; sigwait takes them.
sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return set;
}

// Says on out what could not be written; the exit status of a demo that cannot be set up.
int WriteFailed(FILE* out, const std::string& error)
{
    fprintf(out, "zarn_demo_server: %s\n", error.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s DEMO_DIR [VERSION_FILE]\n", argv[0]);
        return 2;
    }
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const sigset_t stop = StopSignals();
    const std::string demo = std::filesystem::absolute(argv[1]).lexically_normal().string();
    const std::string versionText = argc > 2 ? ReadFile(argv[2]) : std::string();
    std::string error;
    if (!MakeDemoDirs(demo, &error))
        return WriteFailed(stderr, error);
    FILE* report = SendOutputTo(demo + "/server.log");
    if (!report) {
        fprintf(stderr, "zarn_demo_server: cannot write %s/server.log\n", demo.c_str());
        return 1;
    }

    const std::vector<DemoVersion> versions = DemoVersions();
    PatchServerOptions options;
    options.depotPath = "/demo";
    for (const DemoVersion& v : versions)
        options.versions.push_back({v.name, demo + "/versions/" + v.name, ""});
    const std::string stamp = ProgramStamp();
    const std::string stampPath = demo + "/server.stamp";
    PatchServer server;
    if (!stamp.empty() && ReadIfThere(stampPath) == stamp && server.Load(options, demo)) {
        fprintf(report, "zarn_demo_server: serving the versions and patches made before\n");
    } else {
        // Made anew, and the stamp written only once all of it is there.
        std::error_code gone;
        for (const char* made : {"/server.stamp", "/server", "/server-scratch", "/versions"})
            std::filesystem::remove_all(demo + made, gone);
        for (size_t i = 0; i < versions.size(); ++i) {
            if (!WriteDemoTree(options.versions[i].tree, versions[i].files, &error))
                return WriteFailed(report, error);
        }
        if (!server.Build(options, demo)) {
            fprintf(report, "zarn_demo_server: the patch server could not be built (see %s/server.log)\n",
                    demo.c_str());
            return 1;
        }
        if (!stamp.empty() && !WriteDemoFile(stampPath, stamp, &error))
            return WriteFailed(report, error);
    }
    for (const DemoVersion& v : versions)
        server.SetRoute("notes of " + v.name, HtmlRoute(NotesPage(v.name)));
    server.Server().SetRoute("/announcements.html", HtmlRoute(AnnouncementsPage()));
    Throttle(server, versions);
    if (!versionText.empty())
        server.Server().SetBody("/launcher/version.txt", versionText);

    DemoLoginServer login(kDemoAccount, kDemoPassword);
    if (!login.ok()) {
        fprintf(report, "zarn_demo_server: the login server did not start\n");
        return 1;
    }

    // The player's copy starts at the oldest version every time, whatever an earlier run left.
    const std::string game = demo + "/game";
    std::error_code ignored;
    std::filesystem::remove_all(game, ignored);
    if (!WriteDemoTree(game, versions.front().files, &error) ||
        !WriteDemoFile(game + "/manifest.txt",
                       server.Body(versions.front().name + "/" + versions.front().name + ".manifest"), &error))
        return WriteFailed(report, error);

    DemoSite site;
    site.gameDir = game;
    site.remoteUrl = server.RemoteUrl();
    site.authUrl = login.Url();
    site.announcementUrl = server.Server().Url("/announcements.html");
    site.versionUrl = versionText.empty() ? std::string() : server.Server().Url("/launcher/version.txt");
    site.clientPath = demo + "/client/zarnclient";
    site.selfUpdateExe = "renewer";
    if (!MakeDemoDirs(demo + "/client", &error) ||
        !WriteDemoFile(site.clientPath, StandInClientScript(demo + "/client-args.txt"), &error))
        return WriteFailed(report, error);
    if (chmod(site.clientPath.c_str(), 0755) != 0)
        return WriteFailed(report, "cannot make " + site.clientPath + " executable: " + strerror(errno));
    if (!MakeDemoDirs(demo + "/bin", &error) ||
        !WriteDemoFile(demo + "/bin/zarnpatch.xml", DemoConfigXml(site), &error))
        return WriteFailed(report, error);

    fprintf(report, "Patch server:  %s  (versions", site.remoteUrl.c_str());
    for (const DemoVersion& v : versions)
        fprintf(report, " %s", v.name.c_str());
    fprintf(report, "; the game in %s is at version %s)\n", game.c_str(), versions.front().name.c_str());
    fprintf(report, "Login server:  %s\n", site.authUrl.c_str());
    fprintf(report, "Demo account:  %s  password: %s\n", kDemoAccount, kDemoPassword);
    fflush(report);
    if (!WriteDemoFile(demo + "/server.ready", site.remoteUrl + "\n", &error))
        return WriteFailed(report, error);

    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
