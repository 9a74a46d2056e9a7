// A static file server on 127.0.0.1 for the update benchmarks. Files are streamed from disk, so
// the server's memory does not grow with the tree, and it counts the body bytes it sends
// ("/__bytes" answers the count). It runs in its own process so that it never counts towards
// the patcher's memory. With a rate it stands for a slower link: all its answers together send
// no faster than that many bytes a second.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "benchutil.h"

namespace zarnbench {

namespace {

std::atomic<uint64_t> g_bytesSent{0};

// The link all answers share: each block waits for its turn and for the time the link takes to
// carry it.
class Link {
public:
    explicit Link(double bytesPerSecond) : m_rate(bytesPerSecond) {}

    void Carry(size_t bytes)
    {
        if (m_rate <= 0)
            return;
        std::chrono::steady_clock::time_point done;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            auto now = std::chrono::steady_clock::now();
            auto start = std::max(now, m_free);
            done = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(double(bytes) / m_rate));
            m_free = done;
        }
        std::this_thread::sleep_until(done);
    }

    // A slow link is shared in smaller blocks, so that parallel answers interleave.
    size_t BlockSize() const { return m_rate > 0 ? 64 * 1024 : 256 * 1024; }

private:
    double m_rate;
    std::mutex m_lock;
    std::chrono::steady_clock::time_point m_free{};
};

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

// serve PORTFILE [--rate=BYTES_PER_SECOND] PREFIX=DIR...: serves each DIR under its URL prefix;
// writes the port to PORTFILE once listening.
int RunServe(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: serve PORTFILE [--rate=BYTES_PER_SECOND] PREFIX=DIR...\n");
        return 2;
    }
    int first = 1;
    double rate = 0;
    if (strncmp(argv[1], "--rate=", 7) == 0) {
        rate = atof(argv[1] + 7);
        first = 2;
    }
    Link link(rate);
    std::vector<std::pair<std::string, std::string>> mounts;
    for (int i = first; i < argc; ++i) {
        const char* eq = strchr(argv[i], '=');
        if (!eq || argv[i][0] != '/') {
            fprintf(stderr, "bad mount %s (want /prefix=dir)\n", argv[i]);
            return 2;
        }
        mounts.emplace_back(std::string(argv[i], size_t(eq - argv[i])), std::string(eq + 1));
    }

    httplib::Server server;
    // As a web server is set up: without it, the last piece of every answer waits for the
    // client's delayed acknowledgement, which costs a client of many small requests dearly.
    server.set_tcp_nodelay(true);
    server.Get("/__bytes", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::to_string(g_bytesSent.load()), "text/plain");
    });
    server.Get(R"(/.*)", [&mounts, &link](const httplib::Request& req, httplib::Response& res) {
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
            [fd, &link](size_t offset, size_t length, httplib::DataSink& sink) {
                char block[256 * 1024];
                size_t want = std::min(length, link.BlockSize());
                ssize_t got = pread(fd, block, want, off_t(offset));
                if (got <= 0)
                    return false;
                link.Carry(size_t(got));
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
