#include "support/tempdir.h"

#include "platform/tempfolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace zarntest {

TempDir::TempDir() : TempDir(std::string(HLX::fs::TempFolder())) {}

TempDir::TempDir(const std::string& base)
{
    std::string pattern = base + "/zarntest.XXXXXX";
    if (!mkdtemp(pattern.data()))
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Tests make read-only files and folders: give write access back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink())
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(m_path, ec);
}

namespace {

// True when path and every folder above it belong to root and only root may write them.
bool OnlyRootCanChange(std::filesystem::path path)
{
    for (path = std::filesystem::absolute(path);; path = path.parent_path()) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            return false;
        if (path == path.root_path())
            return true;
    }
}

// The build folder's place for RootOwnedTempDir, made 0755 whatever the umask; when a folder above
// the build folder is writable by others (a checkout under /tmp), a folder of root's under /run.
const std::string& RootOwnedBase()
{
    static const std::string base = [] {
        std::string path = ZARN_TEST_ROOT_OWNED_BASE;
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        chmod(path.c_str(), 0755);
        if (geteuid() == 0 && !OnlyRootCanChange(path)) {
            path = "/run/zarntest-rootowned";
            std::filesystem::create_directories(path, ec);
            chmod(path.c_str(), 0755);
        }
        return path;
    }();
    return base;
}

} // namespace

RootOwnedTempDir::RootOwnedTempDir() : TempDir(RootOwnedBase()) {}

InFolder::InFolder(const std::string& dir)
{
    char buffer[4096];
    m_old = getcwd(buffer, sizeof(buffer)) ? buffer : "/";
    EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
}

InFolder::~InFolder()
{
    (void)!chdir(m_old.c_str());
}

RuntimeDir::RuntimeDir()
{
    unsetenv("PKEXEC_UID");
    unsetenv("SUDO_UID");
    setenv("XDG_RUNTIME_DIR", path().c_str(), 1);
}

RuntimeDir::~RuntimeDir() { unsetenv("XDG_RUNTIME_DIR"); }

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void MakeDirs(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    ASSERT_FALSE(ec) << "cannot create " << path << ": " << ec.message();
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace zarntest
