// A static file server on 127.0.0.1 for the update benchmarks. Files are streamed from disk, so
// the server's memory does not grow with the tree, and it counts the body bytes it sends
// ("/__bytes" answers the count). It runs in its own process so that it never counts towards
// the patcher's memory.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "benchutil.h"

namespace zarnbench {

namespace {

std::atomic<uint64_t> g_bytesSent{0};

bool IsSafePath(const std::string& path)
{
    size_t at = 0;
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(at, slash - at);
        if (part == ".." || part == ".")
            return false;
        at = slash + 1;
    }
    return path.find('\\') == std::string::npos;
}

} // namespace

// serve PORTFILE PREFIX=DIR...: serves each DIR under its URL prefix; writes the port to PORTFILE
// once listening.
int RunServe(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: serve PORTFILE PREFIX=DIR...\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> mounts;
    for (int i = 1; i < argc; ++i) {
        const char* eq = strchr(argv[i], '=');
        if (!eq || argv[i][0] != '/') {
            fprintf(stderr, "bad mount %s (want /prefix=dir)\n", argv[i]);
            return 2;
        }
        mounts.emplace_back(std::string(argv[i], size_t(eq - argv[i])), std::string(eq + 1));
    }

    httplib::Server server;
    server.Get("/__bytes", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::to_string(g_bytesSent.load()), "text/plain");
    });
    server.Get(R"(/.*)", [&mounts](const httplib::Request& req, httplib::Response& res) {
        std::string file;
        for (const auto& [prefix, dir] : mounts) {
            if (req.path.compare(0, prefix.size(), prefix) == 0 && req.path.size() > prefix.size() &&
                req.path[prefix.size()] == '/') {
                file = dir + req.path.substr(prefix.size());
                break;
            }
        }
        struct stat info;
        int fd = -1;
        if (!file.empty() && IsSafePath(req.path) && stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        res.set_content_provider(
            size_t(info.st_size), "application/octet-stream",
            [fd](size_t offset, size_t length, httplib::DataSink& sink) {
                char block[256 * 1024];
                size_t want = length < sizeof block ? length : sizeof block;
                ssize_t got = pread(fd, block, want, off_t(offset));
                if (got <= 0)
                    return false;
                g_bytesSent += uint64_t(got);
                return sink.write(block, size_t(got));
            },
            [fd](bool) { close(fd); });
    });

    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::string text = std::to_string(port) + "\n";
    std::string temp = std::string(argv[0]) + ".tmp";
    if (!WriteWholeFile(temp, text.data(), text.size()) || rename(temp.c_str(), argv[0]) != 0) {
        fprintf(stderr, "cannot write %s\n", argv[0]);
        return 1;
    }
    return server.listen_after_bind() ? 0 : 1;
}

} // namespace zarnbench
