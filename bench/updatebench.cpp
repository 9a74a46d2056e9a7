// End-to-end updates over HTTP: the patching director bringing an installed tree up to date from
// the benchmark's file server, and, for comparison, the same downloader fetching every file of
// the new version whole.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "benchutil.h"
#include "callbacks.h"
#include "curlglobal.h"
#include "curlhttpdownloader.h"
#include "manifest.h"
#include "patchingdirector.h"

namespace zarnbench {

namespace {

// Keeps errors (printed to stderr) and the final code; everything else is dropped.
class QuietCallbacks : public HLX::PatchingDirectorCallbacks {
public:
    void AddLog(const char*) override {}
    void AddError(const char* text) override { fprintf(stderr, "%s\n", text); }
    void SetProgress(HLX::ProgressInfo&) override {}
    void LowDiskSpace(uint64_t required, uint64_t available) override
    {
        fprintf(stderr, "low disk space: %llu needed, %llu free\n", (unsigned long long)required,
                (unsigned long long)available);
    }
    // Seconds spent in each phase, on stderr, to see where a slow run goes.
    void SetPhase(int32_t phase) override
    {
        double now = Now();
        if (m_phase >= 0)
            fprintf(stderr, "phase %d: %.3f s\n", m_phase, now - m_phaseStart);
        m_phase = phase;
        m_phaseStart = now;
    }
    void PatchFinished(int32_t code) override
    {
        SetPhase(-1);
        m_code = code;
    }
    void ClearVersions() override {}
    void AddVersion(const char*, const char*, const char*, const char*) override {}
    void NewVersions(int32_t) override {}

    int32_t m_code = -1;
    int32_t m_phase = -1;
    double m_phaseStart = 0;
};

// The body bytes the server has sent so far; all ones when it cannot be asked.
uint64_t ServerBytes(const std::string& serverUrl)
{
    HLX::CurlHttpDownloader downloader(nullptr);
    HLX::DownloadBuffer body;
    if (!downloader.DownloadToMemory((serverUrl + "/__bytes").c_str(), body))
        return ~uint64_t(0);
    std::string text(body.begin(), body.end());
    return strtoull(text.c_str(), nullptr, 10);
}

} // namespace

// update SERVER DEPOTPATH LOCALDIR: one director run, as the launcher starts it for a depot
// whose working folders sit inside the game folder.
int RunUpdate(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: update SERVER DEPOTPATH LOCALDIR\n");
        return 2;
    }
    std::string server = argv[0], remote = server + argv[1], local = argv[2];
    hlx::curl_global_acquire();
    uint64_t before = ServerBytes(server);

    QuietCallbacks callbacks;
    double start = Now();
    bool ok;
    int code;
    {
        HLX::PatchingDirector director(&callbacks);
        director.SetRemoteUrl(remote.c_str());
        director.SetLocalDir(local.c_str());
        director.SetApplyDir((local + "\\New").c_str());
        director.SetDownloadDir((local + "\\Download").c_str());
        director.SetOldDir((local + "\\Old").c_str());
        director.SetManifestName("manifest.txt");
        director.SetRecoveryMode(HLX::PatchingDirector::RECOVERY_FULL);
        director.SetAllowManifestRecovery(true);
        director.SetReuseApplyDir(true);
        ok = director.Run();
        code = director.GetResultCode();
    }
    double seconds = Now() - start;
    uint64_t peak = PeakResidentBytes();
    uint64_t after = ServerBytes(server);
    hlx::curl_global_release();

    HLX::Manifest manifest;
    bool updated = manifest.LoadFromFile((local + "/manifest.txt").c_str());
    Report("result", uint64_t(code));
    Report("version", updated ? manifest.GetVersion() : "(none)");
    Report("seconds", seconds);
    Report("transferred", after - before);
    Report("peak_rss", peak);
    return ok ? 0 : 1;
}

// Every file and then every folder of the fetched tree on the disk, as an update leaves its files:
// what a full fetch must add to be done in the same sense.
static bool FlushTree(const std::string& dest, const std::vector<std::string>& names)
{
    std::vector<std::string> folders;
    for (const std::string& name : names) {
        int fd = open((dest + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fdatasync(fd) != 0) {
            fprintf(stderr, "cannot flush %s/%s: %s\n", dest.c_str(), name.c_str(), strerror(errno));
            if (fd >= 0)
                close(fd);
            return false;
        }
        close(fd);
        size_t slash = name.rfind('/');
        std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
        if (folders.empty() || folders.back() != folder)
            folders.push_back(folder);
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    folders.push_back(".");
    for (const std::string& folder : folders) {
        int fd = open((dest + "/" + folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bool ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0)
            close(fd);
        if (!ok) {
            fprintf(stderr, "cannot flush the folder %s/%s\n", dest.c_str(), folder.c_str());
            return false;
        }
    }
    return true;
}

// sent SERVER: the body bytes the server has sent so far.
int RunSent(int argc, char** argv)
{
    if (argc < 1) {
        fprintf(stderr, "usage: sent SERVER\n");
        return 2;
    }
    hlx::curl_global_acquire();
    uint64_t sent = ServerBytes(argv[0]);
    hlx::curl_global_release();
    if (sent == ~uint64_t(0)) {
        fprintf(stderr, "cannot ask %s\n", argv[0]);
        return 1;
    }
    Report("sent", sent);
    return 0;
}

// fetch SERVER PREFIX MANIFEST DEST [flush]: every file the manifest lists, fetched whole into DEST
// in one multi-file download; "flush" counts the fetch done only once its files and folders are on
// the disk.
int RunFetch(int argc, char** argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: fetch SERVER PREFIX MANIFEST DEST [flush]\n");
        return 2;
    }
    std::string server = argv[0], base = server + argv[1], dest = argv[3];
    bool flush = argc >= 5 && strcmp(argv[4], "flush") == 0;
    std::vector<std::string> names;
    HLX::Manifest manifest;
    if (!manifest.LoadFromFile(argv[2]) || manifest.GetEntryCount() == 0) {
        fprintf(stderr, "cannot read the manifest %s\n", argv[2]);
        return 1;
    }
    HLX::DownloadEntryList entries;
    uint64_t total = 0;
    for (const auto& node : manifest.GetEntries()) {
        std::string name = node.value.m_name.c_str();
        for (char& c : name) {
            if (c == '\\')
                c = '/';
        }
        names.push_back(name);
        size_t slash = name.rfind('/');
        if (slash != std::string::npos && !MakeDirs(dest + "/" + name.substr(0, slash)))
            return 1;
        HLX::DownloadListEntry& entry = entries.emplace_back();
        entry.m_url = (base + "/" + name).c_str();
        entry.m_localPath = (dest + "/" + name).c_str();
        entry.m_expectedSize = node.value.m_size;
        total += node.value.m_size;
    }

    hlx::curl_global_acquire();
    uint64_t before = ServerBytes(server);
    double start = Now();
    bool ok;
    {
        QuietCallbacks callbacks;
        HLX::CurlHttpDownloader downloader(&callbacks);
        downloader.SetTotalBytes(total);
        ok = downloader.DownloadFiles(entries);
    }
    ok = ok && (!flush || FlushTree(dest, names));
    double seconds = Now() - start;
    uint64_t peak = PeakResidentBytes();
    uint64_t after = ServerBytes(server);
    hlx::curl_global_release();
    if (!ok) {
        fprintf(stderr, "the download failed\n");
        return 1;
    }
    Report("seconds", seconds);
    Report("transferred", after - before);
    Report("peak_rss", peak);
    return 0;
}

} // namespace zarnbench
