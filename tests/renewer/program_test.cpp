// The renewer program itself: a copy with its URL section rewritten, run in a folder of its own.
#include "renewer/patternbytes.h"
#include "renewer/progressdialog.h"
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
using zarntest::Route;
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
    // With answerBoxes, every box it shows is answered (Ok) and recorded in boxes.txt. Without an opener,
    // there is no xdg-open on its PATH: no desktop can open the installer.
    RunResult Run(const std::string& program, const std::string& errPath = "",
                  const std::function<bool()>& until = nullptr, bool answerBoxes = false, bool opener = true)
    {
        zarntest::MakeDirs(m_dir / "bin");
        if (opener)
            renewertest::WriteScript(m_dir / "bin/xdg-open", "printf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"");
        renewertest::NoProxyEnvironment noProxy;
        std::vector<std::string> env = {"PATH=" + (m_dir / "bin") + (opener ? ":/usr/bin:/bin" : ""),
                                        "QT_QPA_PLATFORM=offscreen", "XDG_CACHE_HOME=" + (m_dir / "cache"),
                                        "LSAN_OPTIONS=suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0"};
        if (answerBoxes) {
            env.push_back("QT_PLUGIN_PATH=" BOX_ANSWERER_PLUGINS);
            env.push_back("QT_QPA_GENERIC_PLUGINS=zarnboxanswerer");
            env.push_back("ZARN_BOX_LOG=" + (m_dir / "boxes.txt"));
        }
        return renewertest::RunProgramUntil({program}, env, m_dir.path(), kRunMs, errPath, until);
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

// A failure renewer told the player of ends it with an error once the box is answered, so whoever started
// it can tell.
struct FailureCase {
    const char* name;
    int status;         // what the server answers; 0: the URL names no file
    bool opener;        // an xdg-open on the PATH
    std::string box;    // "<title>|<text>"
    std::set<std::string> files;  // what the program folder holds afterwards
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class FailureEndsWithAnError : public ProgramTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailureEndsWithAnError, OnceTheBoxIsAnswered)
{
    const FailureCase& c = GetParam();
    ASSERT_TRUE(m_server.ok());
    Route route;
    route.status = c.status;
    route.body = c.status == 200 ? renewertest::PatternBytes(100000) : "Not Found\r\n";
    m_server.SetRoute("/patcher/zarnpatch.deb", route);
    std::string program =
        InstallCopy(c.status ? m_server.Url("/patcher/zarnpatch.deb") : m_server.Url("/"));

    RunResult run = Run(program, "", nullptr, true, c.opener);
    ASSERT_TRUE(run.ended) << "renewer did not end";
    ASSERT_TRUE(WIFEXITED(run.status)) << "renewer died with status " << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(ReadFile(m_dir / "boxes.txt"), c.box + "\n");
    EXPECT_EQ(zarntest::FilesUnder(m_dir / "game"), c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureEndsWithAnError,
    testing::Values(FailureCase{"url_names_no_file", 0, true, std::string("Update Failed|") + HLX::kNoUpdateUrl,
                                {"renewer"}},
                    FailureCase{"download_failed", 404, true, "Download Failed|Download Failed", {"renewer"}},
                    FailureCase{"desktop_cannot_open_the_installer", 200, false,
                                "Update Failed|Downloaded file failed to execute", {"renewer", "zarnpatch.deb"}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

} // namespace
