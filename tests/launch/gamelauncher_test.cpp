// Starting the game client: the command line from the template, the autolaunch ids, the working
// folder, the token file of a login and the game registration, against stand-in clients.
#include "quickmendui/launch/gamelauncher.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "depotconfig.h"
#include "gameux/gdffixture.h"
#include "platform/messagebox.h"
#include "platform/registrystore.h"
#include "quickmendui/login/authclient.h"
#include "standinclient.h"
#include "support/loopbackserver.h"
#include "support/testdata.h"
#include "support/scopedenv.h"

using namespace HLX;
using launchtest::Record;

namespace {

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    return names;
}

// A game folder with a stand-in client in bin/, reached from the test folder as the launcher reaches
// it from its own: relative configured paths with '\'. There is no runtime folder, so token files
// land in private folders made under the test's own TMPDIR.
class Launching : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
        m_savedCwd = cwd;
        zarntest::MakeDirs(m_dir / "game/bin");
        zarntest::MakeDirs(TokenFolder());
        ASSERT_EQ(0, chdir(m_dir.path().c_str()));
        launchtest::WriteStandInClient(m_dir / "game/bin/client.sh", RecordPath());
        m_depot.Executable = ".\\game\\bin\\client.sh";
        m_depot.LocalDir = ".\\game";
    }
    void TearDown() override
    {
        EXPECT_EQ(0, chdir(m_savedCwd.c_str()));
    }

    std::string TokenFolder() const { return m_dir / "tmp"; }
    std::string RecordPath() const { return m_dir / "record"; }
    std::string GameBin() const { return std::filesystem::canonical(m_dir / "game/bin").string(); }

    // The record of the client's start; removed so that the next start writes a new one.
    Record TakeRecord()
    {
        EXPECT_TRUE(launchtest::WaitForFile(RecordPath()));
        Record record = launchtest::ReadRecord(RecordPath());
        unlink(RecordPath().c_str());
        return record;
    }

    zarntest::TempDir m_dir;
    zarntest::ScopedEnv m_tmp{"TMPDIR", (m_dir / "tmp").c_str()};
    zarntest::ScopedEnv m_runtime{"XDG_RUNTIME_DIR", nullptr};
    std::string m_savedCwd;
    DepotConfig m_depot;
    GameLauncher m_launcher;
};

} // namespace

TEST(GameLauncherText, PlaceholdersAreFilledInOnePass)
{
    struct Case {
        const char* templ;
        const char* user;
        const char* token;
        const char* expected;
    } cases[] = {
        {"-u {username} -k {token} -l {language}", "player", "/t/tkt1", "-u player -k /t/tkt1 -l German"},
        {"{language}{language} {token}", "", "", "GermanGerman "},
        {"no placeholders", "player", "/t", "no placeholders"},
        {"{Username} {TOKEN} {language", "player", "/t", "{Username} {TOKEN} {language"},
        // What is put in is never read as a placeholder again.
        {"{username} {token}", "{token}", "{language}", "{token} {language}"},
        {"", "player", "/t", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ);
        EXPECT_EQ(QString::fromUtf8(c.expected),
                  GameLauncher::FillTemplate(QString::fromUtf8(c.templ), QString::fromUtf8(c.user),
                                             QString::fromUtf8(c.token), QStringLiteral("German")));
    }
}

TEST(GameLauncherText, ArgumentsSplitAtEachBlank)
{
    EXPECT_EQ(QStringList{QString()}, GameLauncher::SplitArguments(QString()));
    EXPECT_EQ((QStringList{"a", "", "\"b", "c\"", ""}), GameLauncher::SplitArguments(QStringLiteral("a  \"b c\" ")));
    EXPECT_EQ((QStringList{"", "--realm=5"}), GameLauncher::SplitArguments(QStringLiteral(" --realm=5")));
}

TEST(GameLauncherText, TheAutolaunchPartNeedsBothIdsAndIsTakenOnce)
{
    struct Case {
        qint32 realm;
        quint64 character;
        const char* part;
    } cases[] = {
        {5, 4294967301ull, " --realm=5 --character=4294967301"},
        {-7, 18446744073709551615ull, " --realm=-7 --character=18446744073709551615"},
        {5, 0, ""},
        {0, 9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        GameLauncher launcher;
        launcher.SetAutolaunch(c.realm, c.character);
        EXPECT_EQ(QString::fromUtf8(c.part), launcher.TakeAutolaunchPart());
        const bool taken = *c.part != '\0';
        EXPECT_EQ(taken ? 0 : c.realm, launcher.GetRealmId());
        EXPECT_EQ(taken ? 0 : c.character, launcher.GetCharacterId());
        EXPECT_EQ(QString(), launcher.TakeAutolaunchPart());
    }
}

TEST_F(Launching, ADepotWithoutLoginGetsTheTemplateAndTheIdsOnlyOnce)
{
    m_depot.Arguments = "-u {username} -k {token} -l {language}  \"quoted arg\" -s game.example:6900";
    m_launcher.SetAutolaunch(5, 4294967301ull);
    const std::vector<std::string> base{"-u", "", "-k", "", "-l", "French", "", "\"quoted", "arg\"",
                                        "-s", "game.example:6900"};

    LaunchResult first = m_launcher.Launch(m_depot, QStringLiteral("French"));
    ASSERT_TRUE(first.started) << first.text.toStdString();
    EXPECT_GT(first.processId, 0);
    Record record = TakeRecord();
    std::vector<std::string> expected = base;
    expected.push_back("--realm=5");
    expected.push_back("--character=4294967301");
    EXPECT_EQ(expected, record.arguments);
    EXPECT_EQ(GameBin(), record.folder);

    LaunchResult second = m_launcher.Launch(m_depot, QStringLiteral("French"));
    ASSERT_TRUE(second.started);
    record = TakeRecord();
    EXPECT_EQ(base, record.arguments);
    EXPECT_EQ(GameBin(), record.folder);
    EXPECT_TRUE(Names(TokenFolder()).empty()) << "no token without a login";
}

TEST_F(Launching, AnEmptyTemplateGivesOneEmptyArgument)
{
    LaunchResult result = m_launcher.Launch(m_depot, QStringLiteral("English"));
    ASSERT_TRUE(result.started);
    EXPECT_EQ(std::vector<std::string>{""}, TakeRecord().arguments);
}

TEST_F(Launching, AfterALoginTheClientGetsAPrivateTokenFileAndTheGameIsRegistered)
{
    gameuxtest::XdgFolders xdg;
    RegStoreSetRoot(xdg.dir() / "registry");
    std::vector<std::wstring> boxes;
    MessageBoxSetHandler([&](const wchar_t* text, const wchar_t*) { boxes.push_back(text); });
    gameuxtest::WriteProvider(m_dir / "game/CorvathGameProvider.dll", gameuxtest::FullGdf());

    zarntest::LoopbackServer server;
    ASSERT_TRUE(server.ok());
    const std::string reply =
        "OK 1 \xe9\xff\n<authInfo><ticket expirationDate=\"2030-05-01T12:00:00Z\"/></authInfo>";
    server.SetBody("/auth", reply);
    AuthClient login;
    login.SetUsername("player@example");
    login.SetPassword("secret");
    login.SetAuthUrl(server.Url().c_str());
    ASSERT_EQ(AUTH_OK, login.Login());

    m_depot.GameAuthentication = true;
    m_depot.Arguments = "-u {username} -k {token} -l {language}";
    m_launcher.SetAutolaunch(2, 3);
    LaunchResult result = m_launcher.LaunchAuthenticated(m_depot, QStringLiteral("player@example"),
                                                         QByteArray(login.GetToken()), QStringLiteral("German"));
    ASSERT_TRUE(result.started) << result.text.toStdString();
    Record record = TakeRecord();
    EXPECT_EQ(GameBin(), record.folder);
    ASSERT_EQ(8u, record.arguments.size());
    const std::string token = record.arguments[3];
    EXPECT_EQ((std::vector<std::string>{"-u", "player@example", "-k", token, "-l", "German", "--realm=2",
                                        "--character=3"}),
              record.arguments);

    // The token file: the whole login reply byte for byte, private, in a private folder of its own
    // under the temporary folder, left for the client.
    const std::filesystem::path folder = std::filesystem::path(token).parent_path();
    EXPECT_EQ(TokenFolder(), folder.parent_path().string());
    EXPECT_EQ(0u, std::filesystem::path(token).filename().string().rfind("tkt", 0));
    struct stat st;
    ASSERT_EQ(0, lstat(folder.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(0700u, st.st_mode & 07777);
    ASSERT_EQ(0, stat(token.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(reply, zarntest::ReadFile(token));

    // The registration of the provider beside the game: its upgrade entry and task shortcuts.
    std::vector<std::wstring> keys;
    RegStoreEnumSubKeys(RegHiveCurrentUser,
                        L"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade",
                        &keys);
    EXPECT_EQ(1u, keys.size());
    std::set<std::string> tasks;
    for (const std::string& file : zarntest::FilesUnder(xdg.dir() / "data"))
        tasks.insert(std::filesystem::path(file).filename().string());
    EXPECT_EQ((std::set<std::string>{"Play.desktop", "Safe Mode.desktop", "Website.desktop", "Manual.desktop"}), tasks);

    RegStoreSetRoot("");
    MessageBoxSetHandler(MessageBoxHandler());
}

TEST_F(Launching, AClientThatCannotStartReportsItsNumberAndLeavesNoToken)
{
    zarntest::WriteFile(m_dir / "game/bin/notaprogram", "data");
    chmod((m_dir / "game/bin/notaprogram").c_str(), 0644);
    struct Case {
        const char* executable;
        bool login;
        int number;
    } cases[] = {
        {".\\game\\bin\\absent.exe", true, 1018},
        {".\\game\\bin\\absent.exe", false, 1019},
        {"", false, 1019},
        {"game/missing/client.sh", true, 1018},
        // Without any execute bit not even root may run it.
        {"game\\bin\\notaprogram", true, 1018},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable);
        m_depot.Executable = c.executable;
        m_depot.Arguments = "-k {token}";
        m_launcher.SetAutolaunch(1, 1);
        LaunchResult result = c.login ? m_launcher.LaunchAuthenticated(m_depot, QStringLiteral("player"), "reply",
                                                                       QStringLiteral("English"))
                                      : m_launcher.Launch(m_depot, QStringLiteral("English"));
        EXPECT_FALSE(result.started);
        EXPECT_EQ(c.number, result.errorNumber);
        EXPECT_EQ(QStringLiteral("Launch Failed"), result.title);
        EXPECT_EQ(QStringLiteral("Zarn has failed to launch. (Error #%1)").arg(c.number), result.text);
        EXPECT_TRUE(Names(TokenFolder()).empty());
        EXPECT_EQ(0, m_launcher.GetRealmId()) << "the ids went with the attempt";
    }
}

TEST_F(Launching, NoTokenFileMeansNoLaunchAndNoFallbackName)
{
    // A file stands where the temporary folder must be.
    zarntest::WriteFile(m_dir / "notafolder", "");
    zarntest::ScopedEnv tmp("TMPDIR", (m_dir / "notafolder").c_str());
    m_depot.GameAuthentication = true;
    m_depot.Arguments = "-k {token}";
    m_launcher.SetAutolaunch(5, 6);
    LaunchResult result =
        m_launcher.LaunchAuthenticated(m_depot, QStringLiteral("player"), "reply", QStringLiteral("English"));
    EXPECT_FALSE(result.started);
    EXPECT_EQ(1020, result.errorNumber);
    EXPECT_EQ(QStringLiteral("Zarn has failed to launch. (Error #1020)"), result.text);
    EXPECT_EQ(5, m_launcher.GetRealmId()) << "nothing was launched, the ids wait for the next launch";
    EXPECT_FALSE(zarntest::Exists(m_dir / "zarnticket"));
    EXPECT_FALSE(zarntest::Exists(RecordPath()));
}
