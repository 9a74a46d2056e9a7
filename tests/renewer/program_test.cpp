// The renewer program itself: a copy with its URL section rewritten, run in a folder of its own.
#include "renewer/patternbytes.h"
#include "renewer/stubprogram.h"
#include "support/loopbackserver.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "support/writeprotect.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <set>

namespace {

using renewertest::RunProgram;
using renewertest::RunResult;
using zarntest::ReadFile;
using zarntest::TempDir;
using zarntest::WriteFile;

const int kRunMs = 60000;

class ProgramTest : public testing::Test {
protected:
    // Copies renewer into its own folder and builds url into the copy.
    std::string InstallCopy(const std::string& url)
    {
        zarntest::MakeDirs(m_dir / "game");
        std::string copy = m_dir / "game/renewer";
        std::filesystem::copy_file(RENEWER_PROGRAM, copy);
        WriteFile(m_dir / "url.bin", url);
        RunResult set = RunProgram({OBJCOPY_PROGRAM, "--update-section", ".rsrc.103=" + (m_dir / "url.bin"), copy},
                                   {}, "", kRunMs);
        EXPECT_TRUE(set.ended && WIFEXITED(set.status) && WEXITSTATUS(set.status) == 0) << "objcopy failed";
        return copy;
    }

    // Runs the copy from another folder, with a recording xdg-open first on PATH, a cache folder of its
    // own and no proxy; with errPath, its standard error goes there and the run stops once until() holds.
    RunResult Run(const std::string& program, const std::string& errPath = "",
                  const std::function<bool()>& until = nullptr)
    {
        zarntest::MakeDirs(m_dir / "bin");
        renewertest::WriteScript(m_dir / "bin/xdg-open", "printf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"");
        renewertest::NoProxyEnvironment noProxy;
        return renewertest::RunProgramUntil({program},
                                            {"PATH=" + (m_dir / "bin") + ":/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen",
                                             "XDG_CACHE_HOME=" + (m_dir / "cache"),
                                             "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0"},
                                            m_dir.path(), kRunMs, errPath, until);
    }

    TempDir m_dir;
    zarntest::LoopbackServer m_server;
};

TEST_F(ProgramTest, DownloadsItsUrlIntoItsFolderAndOpensIt)
{
    const std::string body = renewertest::PatternBytes(700000);
    ASSERT_TRUE(m_server.ok());
    m_server.SetBody("/patcher/public/beta/zarn-beta.exe", body);
    std::string program = InstallCopy(m_server.Url("/patcher/public/beta/zarn-beta.exe"));

    RunResult run = Run(program);
    ASSERT_TRUE(run.ended) << "renewer did not end";
    ASSERT_TRUE(WIFEXITED(run.status)) << "renewer died with status " << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(m_server.CountRequests("/patcher/public/beta/zarn-beta.exe"), 1u);
    std::string target = std::filesystem::canonical(m_dir.path()).string() + "/game/zarn-beta.exe";
    EXPECT_EQ(ReadFile(target), body);
    EXPECT_EQ(ReadFile(m_dir / "bin/opened"), target);
}

// A system install: the player cannot write the program folder, and renewer runs as the player all the same.
TEST_F(ProgramTest, ReadOnlyFolderSendsTheInstallerThroughThePlayersCacheToTheDesktop)
{
    const std::string body = renewertest::PatternBytes(200000);
    ASSERT_TRUE(m_server.ok());
    m_server.SetBody("/patcher/zarnpatch.deb", body);
    std::string program = InstallCopy(m_server.Url("/patcher/zarnpatch.deb"));
    zarntest::WriteProtect readOnly(m_dir / "game");
    if (!readOnly.ok())
        GTEST_SKIP() << "no unwritable folder for this user: " << readOnly.why();

    RunResult run = Run(program);
    ASSERT_TRUE(run.ended) << "renewer did not end";
    ASSERT_TRUE(WIFEXITED(run.status)) << "renewer died with status " << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    const std::string target = m_dir / "cache/Corvath/Zarn/zarnpatch.deb";
    EXPECT_EQ(ReadFile(target), body);
    EXPECT_EQ(ReadFile(m_dir / "bin/opened"), target);
    EXPECT_FALSE(zarntest::Exists(m_dir / "game/zarnpatch.deb"));
}

// The package's updater built without an address, or with a folder's: it says the address names no file
// (its box waits for the player), makes nothing, and never gets as far as the permission message.
class UrlThatNamesNoFile : public ProgramTest, public testing::WithParamInterface<const char*> {};

TEST_P(UrlThatNamesNoFile, IsSaidAndNothingIsMade)
{
    std::string program = InstallCopy(GetParam());
    const std::string errors = m_dir / "errors.txt";
    Run(program, errors, [&] { return ReadFile(errors).find("renewer: ") != std::string::npos; });
    const std::string said = ReadFile(errors);
    EXPECT_NE(said.find("renewer: the update URL \"" + std::string(GetParam()) + "\" names no file to fetch"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("cannot write"), std::string::npos) << said;
    EXPECT_EQ(zarntest::FilesUnder(m_dir / "game"), std::set<std::string>{"renewer"});
    EXPECT_FALSE(zarntest::Exists(m_dir / "cache"));
}

INSTANTIATE_TEST_SUITE_P(Urls, UrlThatNamesNoFile, testing::Values("", "https://renewer-update.invalid/"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return info.param[0] ? std::string("folder") : std::string("empty");
                         });

} // namespace
