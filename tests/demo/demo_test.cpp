// The demo's parts: the game's versions, the login server as the launcher's login client sees it,
// the configuration as the launcher reads it, the stand-in client's record, where the output goes, and
// how a file that cannot be written is reported.
#include <gtest/gtest.h>

#include <QDateTime>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "demo/democonfig.h"
#include "demo/demofiles.h"
#include "demo/demogame.h"
#include "demo/demologin.h"
#include "demo/demooutput.h"
#include "quickmendui/config/config.h"
#include "quickmendui/login/authclient.h"
#include "support/patchserver.h"
#include "support/tempdir.h"
#include "support/testdata.h"

extern char** environ;

using namespace zarndemo;
using namespace zarntest;

TEST(DemoGame, ThreeVersionsOfAFewDozenFilesEachChangingTheBigFile)
{
    const std::vector<DemoVersion> versions = DemoVersions();
    ASSERT_EQ(versions.size(), 3u);
    for (size_t i = 0; i < versions.size(); ++i) {
        SCOPED_TRACE(versions[i].name);
        EXPECT_EQ(versions[i].name, std::to_string(i + 1));
        EXPECT_GE(versions[i].files.size(), 24u);
        EXPECT_LE(versions[i].files.size(), 60u);
        ASSERT_EQ(versions[i].files.count(kWorldFile), 1u);
        EXPECT_GE(versions[i].files.at(kWorldFile).size(), 4u << 20);
        if (i > 0) {
            EXPECT_NE(versions[i].files.at(kWorldFile), versions[i - 1].files.at(kWorldFile));
            EXPECT_NE(versions[i].files, versions[i - 1].files);
        }
    }
    EXPECT_EQ(DemoVersions().back().files, versions.back().files); // the same every time
}

class DemoLogin : public ::testing::Test {
protected:
    int Login(const std::string& account, const std::string& password)
    {
        client.SetUsername(account.c_str());
        client.SetPassword(password.c_str());
        client.SetAuthUrl(server.Url().c_str());
        return client.Login();
    }

    DemoLoginServer server {kDemoAccount, kDemoPassword};
    HLX::AuthClient client;
};

TEST_F(DemoLogin, TheDemoAccountGetsADayLongTokenAndCookie)
{
    ASSERT_TRUE(server.ok());
    const QDateTime before = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(Login(kDemoAccount, kDemoPassword), HLX::AUTH_OK);
    EXPECT_EQ(std::string(client.GetToken()).rfind("OK\n<authInfo>", 0), 0u);
    EXPECT_EQ(client.FindEntitlement("zarn"), 1);
    EXPECT_GE(client.GetTokenExpiration(), before.addSecs(86400 - 1));
    EXPECT_LE(client.GetTokenExpiration(), QDateTime::currentDateTimeUtc().addSecs(86400 + 1));
    EXPECT_EQ(std::string(client.GetCookie()).rfind("session=1; expires=", 0), 0u);
    EXPECT_EQ(client.GetCookieExpiration(), client.GetTokenExpiration());
    EXPECT_EQ(server.Logins(), 1);
}

TEST_F(DemoLogin, AnyOtherAccountOrPasswordIsRefused)
{
    ASSERT_TRUE(server.ok());
    struct Case {
        std::string account, password;
    };
    for (const Case& c : std::vector<Case> {{kDemoAccount, "wrong"},
                                            {kDemoAccount, ""},
                                            {"someone@zarn.example", kDemoPassword},
                                            {std::string(kDemoAccount) + " ", kDemoPassword}}) {
        SCOPED_TRACE(c.account + " / " + c.password);
        EXPECT_EQ(Login(c.account, c.password), HLX::AUTH_FORBIDDEN);
        EXPECT_STREQ(client.GetToken(), "");
    }
}

// The demo serves the versions and patches it made at an earlier start again.
class DemoServedAgain : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::vector<DemoVersion> versions = DemoVersions();
        for (size_t i = 0; i < 2; ++i) {
            WriteTree(tmp / ("versions/" + versions[i].name), versions[i].files);
            options.versions.push_back({versions[i].name, tmp / ("versions/" + versions[i].name), ""});
        }
        ASSERT_TRUE(built.Build(options, tmp.path()));
    }

    TempDir tmp;
    PatchServerOptions options;
    PatchServer built;
};

TEST_F(DemoServedAgain, TheTreeMadeBeforeServesTheSameFilesAndPatches)
{
    PatchServer loaded;
    ASSERT_TRUE(loaded.Load(options, tmp.path()));
    ASSERT_EQ(loaded.Names(), built.Names());
    for (const std::string& name : built.Names())
        EXPECT_EQ(loaded.Body(name), built.Body(name)) << name;
    for (const char* pair : {"0-1", "0-2", "1-2"}) {
        const std::string from(pair, 1), to(pair + 2);
        EXPECT_FALSE(built.PatchFiles(from, to).empty()) << pair;
        EXPECT_EQ(loaded.PatchFiles(from, to), built.PatchFiles(from, to)) << pair;
    }
    EXPECT_NE(loaded.RemoteUrl(), built.RemoteUrl()); // a server of its own
}

TEST_F(DemoServedAgain, ATreeThatIsNotAllThereIsMadeAgain)
{
    const std::string patch = built.FolderOf("2") + "/" + built.PatchFiles("1", "2").front();
    struct Case {
        const char* name;
        std::string missing; // below the server's tree; empty: the whole tree
    };
    for (const Case& c : std::vector<Case> {{"a patch", patch},
                                            {"a download list", built.FolderOf("2") + "/download.0-2.txt"},
                                            {"a manifest", built.FolderOf("1") + "/1.manifest"},
                                            {"the versions list", options.versionsName},
                                            {"the whole tree", ""}}) {
        SCOPED_TRACE(c.name);
        TempDir copy;
        std::filesystem::copy(tmp / "server", copy / "server", std::filesystem::copy_options::recursive);
        std::filesystem::remove_all(copy / ("server/" + c.missing));
        PatchServer loaded;
        EXPECT_FALSE(loaded.Load(options, copy.path()));
    }
    EXPECT_FALSE(::testing::Test::HasFailure());
}

TEST(DemoLoginReply, CarriesTheExpiryInIsoFormAndTheCookieInSeconds)
{
    EXPECT_EQ(
        LoginReply(1700000000),
        "OK\n<authInfo><account><entitlements><entitlement id=\"zarn\" n=\"1\" ch=\"1\"/></entitlements></account>"
        "<ticket expirationDate=\"2023-11-14T22:13:20Z\"/></authInfo>");
    EXPECT_EQ(PatchCookie("7", 1700000000), "session=7; expires=1700000000");
}

TEST(DemoConfig, TheLauncherReadsTheDemoDepotAndSettings)
{
    DemoSite site;
    site.gameDir = "/demo/R&D <game>";
    site.remoteUrl = "http://127.0.0.1:1234/demo";
    site.authUrl = "http://127.0.0.1:5678/";
    site.announcementUrl = "http://127.0.0.1:1234/announcements.html";
    site.versionUrl = "http://127.0.0.1:1234/launcher/version.txt";
    site.clientPath = "/demo/client/zarnclient";
    site.selfUpdateExe = "renewer";
    HLX::LauncherConfig config;
    ASSERT_TRUE(HLX::LoadConfigString(DemoConfigXml(site).c_str(), config));
    ASSERT_EQ(config.depots.size(), 1u);
    const HLX::DepotConfig& depot = config.depots[0];
    EXPECT_STREQ(depot.Name.c_str(), kDepotName);
    EXPECT_STREQ(depot.LocalDir.c_str(), "/demo/R&D <game>");
    EXPECT_STREQ(depot.ApplyDir.c_str(), "/demo/R&D <game>/New");
    EXPECT_STREQ(depot.DownloadDir.c_str(), "/demo/R&D <game>/Download");
    EXPECT_STREQ(depot.OldDir.c_str(), "/demo/R&D <game>/Old");
    EXPECT_STREQ(depot.RemoteUrl.c_str(), site.remoteUrl.c_str());
    EXPECT_STREQ(depot.AuthUrl.c_str(), site.authUrl.c_str());
    EXPECT_STREQ(depot.AnnouncementUrl.c_str(), site.announcementUrl.c_str());
    EXPECT_STREQ(depot.Executable.c_str(), site.clientPath.c_str());
    EXPECT_STREQ(depot.ManifestName.c_str(), "manifest.txt");
    EXPECT_TRUE(depot.PatchAuthentication);
    EXPECT_TRUE(depot.GameAuthentication);
    EXPECT_FALSE(depot.Hidden);
    EXPECT_EQ(config.defaultDepot, QString::fromLatin1(kDepotName));
    EXPECT_FALSE(config.simpleInterface);
    EXPECT_EQ(config.patcherVersionUrl, QString::fromStdString(site.versionUrl));
    EXPECT_EQ(config.selfUpdateExe, QStringLiteral("renewer"));
}

TEST(DemoClient, RecordsItsArgumentsAndTakesItsTokenFile)
{
    TempDir tmp;
    const std::string script = tmp / "it's a client";
    const std::string record = tmp / "record's.txt";
    WriteFile(script, StandInClientScript(record));
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    const std::string token = tmp / "tkt123";
    WriteFile(token, "OK\n<authInfo/>");

    std::vector<std::string> args = {script, "-u", "player@zarn.example", "-k", token, "-l", "English", "-s",
                                     "a b",  ""};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, script.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(status, 0);

    const std::string text = ReadFile(record);
    EXPECT_NE(
        text.find("arguments:\n[-u]\n[player@zarn.example]\n[-k]\n[" + token + "]\n[-l]\n[English]\n[-s]\n[a b]\n[]\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("token file: 14 bytes, first line: OK\n"), std::string::npos) << text;
    EXPECT_FALSE(Exists(token));
    EXPECT_FALSE(Exists(record + ".tmp"));
}

TEST(DemoOutput, TheReportReachesTheTerminalAndEverythingElseTheLog)
{
    TempDir tmp;
    const std::string log = tmp / "out.log";
    WriteFile(log, "before\n");
    int terminal[2];
    ASSERT_EQ(pipe(terminal), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(terminal[1], STDOUT_FILENO);
        close(terminal[0]);
        close(terminal[1]);
        FILE* report = SendOutputTo(log);
        if (!report)
            _exit(3);
        printf("printed\n");
        fflush(stdout);
        fprintf(stderr, "complained\n");
        fflush(nullptr);
        const int child = system("echo from a child; echo its complaint >&2");
        fprintf(report, "reported\n");
        fflush(nullptr);
        _exit(child == 0 ? 0 : 4);
    }
    close(terminal[1]);
    std::string seen;
    char buffer[256];
    for (ssize_t n; (n = read(terminal[0], buffer, sizeof buffer)) > 0;)
        seen.append(buffer, size_t(n));
    close(terminal[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(seen, "reported\n");
    EXPECT_EQ(ReadFile(log), "before\nprinted\ncomplained\nfrom a child\nits complaint\n");
}

TEST(DemoOutput, AnUnwritableLogChangesNothing)
{
    TempDir tmp;
    MakeDirs(tmp / "folder");
    EXPECT_EQ(SendOutputTo(tmp / "folder"), nullptr); // a folder where the log must go
    EXPECT_EQ(SendOutputTo(tmp / "missing/out.log"), nullptr);
}

TEST(DemoFiles, ATreeIsWrittenWithTheFoldersItNeeds)
{
    TempDir tmp;
    const Tree files = {{"a/b/c.txt", "c"}, {"d.txt", ""}, {"a/e.bin", std::string("\0\1", 2)}};
    std::string error;
    ASSERT_TRUE(WriteDemoTree(tmp / "tree", files, &error)) << error;
    EXPECT_EQ(ReadTree(tmp / "tree"), files);
    // Written again over itself, as a second run of the demo does.
    ASSERT_TRUE(WriteDemoTree(tmp / "tree", {{"d.txt", "again"}}, &error)) << error;
    EXPECT_EQ(ReadFile(tmp / "tree/d.txt"), "again");
}

// A file stands where a folder must go: each helper fails and names the path it could not write.
TEST(DemoFiles, WhatCannotBeWrittenIsNamed)
{
    TempDir tmp;
    WriteFile(tmp / "file", "x");
    const struct {
        const char* name;
        std::function<bool(std::string*)> write;
        std::string path;
    } cases[] = {
        {"folder", [&](std::string* e) { return MakeDemoDirs(tmp / "file/sub", e); }, tmp / "file/sub"},
        {"file", [&](std::string* e) { return WriteDemoFile(tmp / "file/x.txt", "x", e); }, tmp / "file/x.txt"},
        {"tree", [&](std::string* e) { return WriteDemoTree(tmp / "file/tree", {{"y.txt", "y"}}, e); },
         tmp / "file/tree"},
        {"file in a tree", [&](std::string* e) { return WriteDemoTree(tmp.path(), {{"file/z.txt", "z"}}, e); },
         tmp / "file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(c.write(&error));
        EXPECT_EQ(error.rfind("cannot ", 0), 0u) << error;
        EXPECT_NE(error.find(c.path + ": "), std::string::npos) << error;
    }
}
