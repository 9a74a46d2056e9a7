// Registration of the game: the registry and task path end to end in private XDG folders,
// and the Game Explorer paths through recording fakes.
#include "quickmendui/gameux/GameuxInstallHelper.h"

#include "gdffixture.h"
#include "platform/gameexplorer.h"
#include "platform/messagebox.h"
#include "platform/widepath.h"
#include "support/casename.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

using namespace HLX;
using gameuxtest::FullGdf;
using gameuxtest::Gdf;
using gameuxtest::PrimaryPlay;

namespace {

const wchar_t kUserUpgradeKey[] =
    L"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade";
const char kGameGuid[] = "{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3}";

std::wstring W(const std::string& s) { return Utf8ToWide(s); }

using zarntest::Exists;
using zarntest::FilesUnder;

// Records every call the registration makes on the Game Explorer and WMI.
struct Recorder {
    bool hasExplorer2 = false;
    bool hasExplorer = false;
    bool grantAccess = true;
    std::wstring wmiInstanceId;   // empty: WMI knows no such game
    std::vector<std::string> calls;
    std::vector<std::wstring> queries;
    GUID removed = GUID_NULL;
};

class FakeExplorer2 : public IGameExplorer2 {
public:
    explicit FakeExplorer2(Recorder* r) : m_r(r) {}
    HRESULT InstallGame(const wchar_t* gdf, const wchar_t* install, int scope) override
    {
        m_r->calls.push_back("InstallGame " + WideToUtf8(gdf) + " " + WideToUtf8(install) + " " + std::to_string(scope));
        return S_OK;
    }
    HRESULT UninstallGame(const wchar_t* gdf) override
    {
        m_r->calls.push_back("UninstallGame " + WideToUtf8(gdf));
        return S_OK;
    }

private:
    Recorder* m_r;
};

class FakeExplorer : public IGameExplorer {
public:
    explicit FakeExplorer(Recorder* r) : m_r(r) {}
    HRESULT AddGame(const wchar_t* gdf, const wchar_t* install, int scope, GUID* instance) override
    {
        m_r->calls.push_back("AddGame " + WideToUtf8(gdf) + " " + WideToUtf8(install) + " " + std::to_string(scope));
        EXPECT_TRUE(*instance == GUID_NULL);
        return S_OK;
    }
    HRESULT RemoveGame(const GUID& instance) override
    {
        m_r->calls.push_back("RemoveGame");
        m_r->removed = instance;
        return S_OK;
    }
    HRESULT VerifyAccess(const wchar_t*, bool* hasAccess) override
    {
        m_r->calls.push_back("VerifyAccess");
        *hasAccess = m_r->grantAccess;
        return S_OK;
    }

private:
    Recorder* m_r;
};

class FakeWbem : public IWbemServices {
public:
    explicit FakeWbem(Recorder* r) : m_r(r) {}
    HRESULT QueryFirstProperty(const wchar_t* language, const wchar_t* query, long flags, long timeoutMs,
                               const wchar_t* property, std::wstring* value, bool* isString) override
    {
        m_r->queries.push_back(std::wstring(language) + L"|" + query + L"|" + std::to_wstring(flags) + L"|" +
                               std::to_wstring(timeoutMs) + L"|" + property);
        if (m_r->wmiInstanceId.empty())
            return static_cast<HRESULT>(0x80041001u);
        *value = m_r->wmiInstanceId;
        *isString = true;
        return S_OK;
    }

private:
    Recorder* m_r;
};

class FakeFactory : public ComFactory {
public:
    explicit FakeFactory(Recorder* r) : m_r(r) {}
    HRESULT CreateGameExplorer2(std::unique_ptr<IGameExplorer2>* out) override
    {
        m_r->calls.push_back("CreateGameExplorer2");
        if (!m_r->hasExplorer2)
            return REGDB_E_CLASSNOTREG;
        out->reset(new FakeExplorer2(m_r));
        return S_OK;
    }
    HRESULT CreateGameExplorer(std::unique_ptr<IGameExplorer>* out) override
    {
        m_r->calls.push_back("CreateGameExplorer");
        if (!m_r->hasExplorer)
            return REGDB_E_CLASSNOTREG;
        out->reset(new FakeExplorer(m_r));
        return S_OK;
    }
    HRESULT ConnectWbem(const wchar_t* nameSpace, std::unique_ptr<IWbemServices>* out) override
    {
        EXPECT_STREQ(L"\\\\.\\root\\cimv2\\Applications\\Games", nameSpace);
        out->reset(new FakeWbem(m_r));
        return S_OK;
    }

private:
    Recorder* m_r;
};

class Registration : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegStoreSetRoot(m_xdg.dir() / "registry");
        MessageBoxSetHandler([this](const wchar_t* text, const wchar_t* caption) {
            m_messages.push_back(std::wstring(caption) + L"|" + text);
        });
        ComSetFactory(nullptr);
        zarntest::MakeDirs(m_xdg.dir() / "game");
    }
    void TearDown() override
    {
        EXPECT_EQ(0, ComApartmentDepth()) << "every entry leaves its apartment";
        RegStoreSetRoot("");
        MessageBoxSetHandler(MessageBoxHandler());
        ComSetFactory(nullptr);
    }

    std::string Provider(const std::string& gdf)
    {
        return gameuxtest::WriteProvider(m_xdg.dir() / "game/CorvathGameProvider.dll", gdf);
    }
    std::string Install() { return m_xdg.dir() / "game/"; }
    std::string Data() { return m_xdg.dir() / "data"; }
    std::string TaskRoot(const std::wstring& guid) { return Data() + "/Microsoft/Windows/GameExplorer/" + WideToUtf8(guid); }

    std::vector<std::wstring> UpgradeKeys()
    {
        std::vector<std::wstring> names;
        RegStoreEnumSubKeys(RegHiveCurrentUser, kUserUpgradeKey, &names);
        return names;
    }
    std::wstring Value(const std::wstring& guid, const wchar_t* name)
    {
        wchar_t value[MAX_PATH] = L"";
        std::wstring key = std::wstring(kUserUpgradeKey) + L"\\" + guid;
        EXPECT_EQ(ERROR_SUCCESS, RegStoreGetString(RegHiveCurrentUser, key.c_str(), name, value, MAX_PATH));
        return value;
    }

    gameuxtest::XdgFolders m_xdg;
    std::vector<std::wstring> m_messages;
};

TEST_F(Registration, RegistersTasksReusesTheGuidAndRemovesEverything)
{
    std::string provider = Provider(FullGdf());
    ASSERT_EQ(S_OK, GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));

    std::vector<std::wstring> keys = UpgradeKeys();
    ASSERT_EQ(1u, keys.size());
    const std::wstring guid = keys[0];
    GUID parsed;
    EXPECT_EQ(S_OK, GuidFromString(guid.c_str(), &parsed));
    EXPECT_EQ(W(provider), Value(guid, L"GDFBinaryPath"));
    EXPECT_EQ(W(Install()), Value(guid, L"GameInstallPath"));

    const std::string root = TaskRoot(guid);
    EXPECT_EQ((std::set<std::string>{"PlayTasks/0/Play.desktop", "PlayTasks/1/Safe Mode.desktop",
                                     "SupportTasks/0/Website.desktop", "SupportTasks/1/Manual.desktop"}),
              FilesUnder(root));
    const std::string game = m_xdg.dir() / "game";
    EXPECT_EQ("[Desktop Entry]\nName=Play\nType=Application\nExec=\"" + game + "/bin/zarn.exe\" -launcher\nPath=" +
                  game + "/bin\n",
              zarntest::ReadFile(root + "/PlayTasks/0/Play.desktop"));
    EXPECT_NE(std::string::npos, zarntest::ReadFile(root + "/PlayTasks/1/Safe Mode.desktop").find("-safe 100%%"));
    EXPECT_NE(std::string::npos,
              zarntest::ReadFile(root + "/SupportTasks/0/Website.desktop").find("URL=https://zarn.example/\n"));
    EXPECT_NE(std::string::npos, zarntest::ReadFile(root + "/SupportTasks/1/Manual.desktop")
                                     .find("Exec=\"" + (m_xdg.dir() / "home/Documents/manual.pdf") + "\"\n"));
    EXPECT_TRUE(m_messages.empty());

    // A second registration finds the game by its provider path.
    ASSERT_EQ(S_OK, GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));
    EXPECT_EQ(std::vector<std::wstring>{guid}, UpgradeKeys());
    GUID found;
    EXPECT_EQ(S_OK, FindInstanceGuid(W(provider).c_str(), &found));
    EXPECT_TRUE(found == parsed);

    ASSERT_EQ(S_OK, GameExplorerUnregister(provider.c_str()));
    EXPECT_FALSE(Exists(root));
    EXPECT_TRUE(Exists(Data() + "/Microsoft/Windows/GameExplorer")) << "only the game's own folder goes";
    EXPECT_TRUE(UpgradeKeys().empty());
    EXPECT_EQ(E_FAIL, FindInstanceGuid(W(provider).c_str(), &found));
    EXPECT_TRUE(found == GUID_NULL);
}

TEST_F(Registration, ADefinitionWithoutPlayTasksIsReported)
{
    std::string provider = Provider(Gdf("", "<Task index=\"0\" name=\"Website\"><URLTask Link=\"https://x.example/\"/></Task>"));
    EXPECT_EQ(S_FALSE, GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));
    EXPECT_EQ(std::vector<std::wstring>{L"GameExplorerInstall|The game task information is missing! Please check "
                                        L"your GDF file and reinstall the game again!"},
              m_messages);
    EXPECT_TRUE(FilesUnder(Data()).empty());
}

TEST_F(Registration, TasksFollowTheDefinitionsRules)
{
    // Install folder without a trailing separator: joined as it is. A known folder written in
    // other letter case is unknown: no shortcut and S_FALSE as the last task's result.
    std::string provider = Provider(Gdf(PrimaryPlay(),
                                        "<Task index=\"3\" name=\"Forum\"><URLTask Link=\"https://forum.example/\"/></Task>"
                                        "<Task index=\"1\" name=\"Docs\"><FileTask path=\"a.pdf\" "
                                        "baseKnownFolderID=\"{fdd39ad0-238f-46af-adb4-6c85480369c7}\"/></Task>"));
    std::string install = m_xdg.dir() / "game";
    EXPECT_EQ(S_FALSE, GameExplorerRegister(provider.c_str(), install.c_str(), GIS_CURRENT_USER));
    const std::string root = TaskRoot(UpgradeKeys().at(0));
    EXPECT_EQ((std::set<std::string>{"PlayTasks/0/Play.desktop", "SupportTasks/3/Forum.desktop"}), FilesUnder(root));
    EXPECT_NE(std::string::npos, zarntest::ReadFile(root + "/PlayTasks/0/Play.desktop").find(install + "bin/zarn.exe"));
}

class RefusedTaskName : public Registration, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedTaskName, StaysOutOfTheFileSystem)
{
    std::string provider = Provider(Gdf(PrimaryPlay() + "<Task index=\"1\" name=\"" + GetParam() +
                                        "\"><FileTask path=\"x.exe\"/></Task>", ""));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_NAME),
              GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));
    std::string guid = WideToUtf8(UpgradeKeys().at(0));
    EXPECT_EQ(std::set<std::string>{"Microsoft/Windows/GameExplorer/" + guid + "/PlayTasks/0/Play.desktop"},
              FilesUnder(Data()));
    EXPECT_EQ((std::set<std::string>{"CorvathGameProvider.dll"}), FilesUnder(m_xdg.dir() / "game"));
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedTaskName,
                         ::testing::Values("", ".", "..", "../../../../escape", "sub/dir", "sub\\dir", "C:evil",
                                           "line&#10;break"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return zarntest::ValueName(info.param);
                         });

TEST_F(Registration, AFileWhereTheTaskFolderGoesFailsTheRegistration)
{
    std::string provider = Provider(FullGdf());
    zarntest::MakeDirs(Data());
    zarntest::WriteFile(Data() + "/Microsoft", "in the way");
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
              GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));
    EXPECT_EQ("in the way", zarntest::ReadFile(Data() + "/Microsoft"));
}

TEST_F(Registration, AShortcutThatCannotBeSavedDoesNotStopTheOtherTasks)
{
    std::string provider = Provider(FullGdf());
    ASSERT_EQ(S_OK, GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));
    const std::string root = TaskRoot(UpgradeKeys().at(0));
    for (const char* blocked : {"PlayTasks/0/Play.desktop", "PlayTasks/1/Safe Mode.desktop",
                                "SupportTasks/0/Website.desktop"}) {
        SCOPED_TRACE(blocked);
        ASSERT_EQ(S_OK, RemoveTaskFolders(W(provider).c_str()));
        // A folder stands where the shortcut file must go.
        zarntest::MakeDirs(root + "/" + blocked);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(S_OK, GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));
        const std::string log = ::testing::internal::GetCapturedStderr();
        const std::string name(strrchr(blocked, '/') + 1);
        EXPECT_NE(std::string::npos, log.find(name)) << log;
        std::set<std::string> expected{"PlayTasks/0/Play.desktop", "PlayTasks/1/Safe Mode.desktop",
                                       "SupportTasks/0/Website.desktop", "SupportTasks/1/Manual.desktop"};
        expected.erase(blocked);
        EXPECT_EQ(expected, FilesUnder(root));
    }
}

TEST_F(Registration, ADamagedRegistryIsLeftAlone)
{
    std::string provider = Provider(FullGdf());
    zarntest::MakeDirs(m_xdg.dir() / "registry");
    zarntest::WriteFile(m_xdg.dir() / "registry/HKEY_CURRENT_USER.reg", "damaged");
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BADDB),
              GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));
    EXPECT_EQ("damaged", zarntest::ReadFile(m_xdg.dir() / "registry/HKEY_CURRENT_USER.reg"));
    EXPECT_TRUE(FilesUnder(Data()).empty());
}

TEST_F(Registration, RemovalNeedsAKnownBaseFolder)
{
    std::string provider = Provider(FullGdf());
    ASSERT_EQ(S_OK, GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));
    const std::string root = TaskRoot(UpgradeKeys().at(0));
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    EXPECT_EQ(E_FAIL, RemoveTaskFolders(W(provider).c_str()));
    EXPECT_TRUE(Exists(root + "/PlayTasks/0/Play.desktop"));
}

TEST_F(Registration, PathsAreNeverCut)
{
    std::string provider = Provider(FullGdf());
    std::string longPath = "/" + std::string(300, 'p');
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE),
              GameExplorerRegister(longPath.c_str(), Install().c_str(), GIS_CURRENT_USER));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE),
              GameExplorerRegister(provider.c_str(), longPath.c_str(), GIS_CURRENT_USER));
    EXPECT_TRUE(UpgradeKeys().empty());

    // A task target over MAX_PATH fails that task instead of pointing somewhere else.
    std::string deepTarget = "<Task index=\"1\" name=\"Deep\"><FileTask path=\"" + std::string(255, 'd') + "\"/></Task>";
    provider = Provider(Gdf(PrimaryPlay() + deepTarget, ""));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE),
              GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));
    std::string tooLongAttribute = "<Task index=\"1\" name=\"" + std::string(256, 'n') + "\"><FileTask path=\"x\"/></Task>";
    provider = Provider(Gdf(PrimaryPlay() + tooLongAttribute, ""));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER),
              GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));
}

TEST_F(Registration, AMissingProviderRegistersNothing)
{
    std::string absent = m_xdg.dir() / "game/absent.dll";
    EXPECT_EQ(E_FAIL, GameExplorerRegister(absent.c_str(), Install().c_str(), GIS_CURRENT_USER));
    EXPECT_EQ(E_FAIL, GameExplorerUnregister(absent.c_str()));
    EXPECT_TRUE(UpgradeKeys().empty());
    EXPECT_EQ(E_INVALIDARG, GameExplorerRegister(nullptr, Install().c_str(), GIS_CURRENT_USER));
    EXPECT_EQ(E_INVALIDARG, GameExplorerRegisterWide(L"x", nullptr, GIS_CURRENT_USER));
    EXPECT_EQ(E_INVALIDARG, GameExplorerUnregister(nullptr));
    EXPECT_EQ(E_INVALIDARG, CreateTasksFromGdf(nullptr, L"x", GIS_CURRENT_USER));
    EXPECT_EQ(E_INVALIDARG, RemoveTaskFolders(nullptr));
}

class GameExplorerPaths : public Registration {
protected:
    void SetUp() override
    {
        Registration::SetUp();
        ComSetFactory(&m_factory);
    }
    Recorder m_r;
    FakeFactory m_factory{&m_r};
};

TEST_F(GameExplorerPaths, VersionTwoInstallsThroughTheSecondInterface)
{
    m_r.hasExplorer2 = true;
    m_r.hasExplorer = true;
    std::string provider = Provider(FullGdf());
    EXPECT_EQ(S_OK, GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));
    EXPECT_EQ((std::vector<std::string>{"CreateGameExplorer2", "InstallGame " + provider + " " + Install() + " 2"}),
              m_r.calls);
    EXPECT_TRUE(FilesUnder(Data()).empty()) << "the service makes the tasks";
    EXPECT_TRUE(UpgradeKeys().empty());

    m_r.calls.clear();
    EXPECT_EQ(S_OK, GameExplorerUnregister(provider.c_str()));
    EXPECT_EQ((std::vector<std::string>{"CreateGameExplorer2", "UninstallGame " + provider}), m_r.calls);
}

TEST_F(GameExplorerPaths, VersionOneAddsTheGameAndMakesItsTasks)
{
    m_r.hasExplorer2 = true;
    m_r.hasExplorer = true;
    m_r.wmiInstanceId = W(kGameGuid);
    std::string provider = Provider(Gdf("<Task index=\"0\" name=\"Play\"/>",
                                        "<Task index=\"0\" name=\"Website\"><URLTask Link=\"https://x.example/\"/></Task>"));
    EXPECT_EQ(S_OK, GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_ALL_USERS));
    EXPECT_EQ((std::vector<std::string>{"CreateGameExplorer", "VerifyAccess", "AddGame " + provider + " " + Install() + " 3"}),
              m_r.calls);
    ASSERT_FALSE(m_r.queries.empty());
    EXPECT_EQ(L"WQL|SELECT * FROM GAME WHERE GDFBinaryPath = \"" + W(provider) + L"\"|48|5000|InstanceID",
              m_r.queries[0]);
    // All users: the task folders sit in the shared data folder.
    EXPECT_EQ(std::set<std::string>{"Microsoft/Windows/GameExplorer/" + std::string(kGameGuid) +
                                    "/SupportTasks/0/Website.desktop"},
              FilesUnder(m_xdg.dir() / "common"));
    EXPECT_TRUE(UpgradeKeys().empty());
}

TEST_F(GameExplorerPaths, FallsBackToTheFirstInterfaceAndRemovesThroughIt)
{
    m_r.hasExplorer = true;
    m_r.wmiInstanceId = W(kGameGuid);
    std::string provider = Provider(FullGdf());
    EXPECT_EQ(S_OK, GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));
    EXPECT_EQ((std::vector<std::string>{"CreateGameExplorer2", "CreateGameExplorer", "VerifyAccess",
                                        "AddGame " + provider + " " + Install() + " 2"}),
              m_r.calls);
    const std::string root = TaskRoot(W(kGameGuid));
    EXPECT_EQ(4u, FilesUnder(root).size());

    m_r.calls.clear();
    EXPECT_EQ(S_OK, GameExplorerUnregister(provider.c_str()));
    EXPECT_EQ((std::vector<std::string>{"CreateGameExplorer2", "CreateGameExplorer", "RemoveGame"}), m_r.calls);
    GUID expected;
    ASSERT_EQ(S_OK, GuidFromString(W(kGameGuid).c_str(), &expected));
    EXPECT_TRUE(m_r.removed == expected);
    EXPECT_FALSE(Exists(root));
}

TEST_F(GameExplorerPaths, RefusedAccessSkipsAddingButKeepsTheTasks)
{
    m_r.hasExplorer = true;
    m_r.grantAccess = false;
    m_r.wmiInstanceId = W(kGameGuid);
    std::string provider = Provider(FullGdf());
    EXPECT_EQ(S_OK, GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));
    EXPECT_EQ((std::vector<std::string>{"CreateGameExplorer2", "CreateGameExplorer", "VerifyAccess"}), m_r.calls);
    EXPECT_EQ(4u, FilesUnder(TaskRoot(W(kGameGuid))).size());
}

TEST_F(GameExplorerPaths, AnUnregisteredGameGetsNoTasks)
{
    m_r.hasExplorer = true;
    m_r.grantAccess = false;
    std::string provider = Provider(FullGdf());
    EXPECT_EQ(E_FAIL, GameExplorerRegister(provider.c_str(), Install().c_str(), GIS_CURRENT_USER));
    EXPECT_TRUE(FilesUnder(Data()).empty());
}

TEST(GuidText, ParsesOnlyTheBracedForm)
{
    GUID guid;
    ASSERT_EQ(S_OK, GuidFromString(L"{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3}", &guid));
    EXPECT_EQ(0x0A1B2C3Du, guid.Data1);
    EXPECT_EQ(0x4E5F, guid.Data2);
    EXPECT_EQ(0x4A6B, guid.Data3);
    EXPECT_EQ(0x8C, guid.Data4[0]);
    EXPECT_EQ(0xD3, guid.Data4[7]);
    wchar_t text[39];
    ASSERT_EQ(S_OK, GuidToString(&guid, text, 39));
    EXPECT_STREQ(L"{0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3}", text);
    EXPECT_EQ(E_FAIL, GuidToString(&guid, text, 38));
    EXPECT_STREQ(L"", text);
    ASSERT_EQ(S_OK, GuidFromString(L"{0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3}", &guid)) << "lower case reads too";
    for (const wchar_t* bad : {L"not a guid", L"{0A1B2C3D-4E5F-4A6B}", L"0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3", L""}) {
        EXPECT_EQ(E_FAIL, GuidFromString(bad, &guid)) << WideToUtf8(bad);
        EXPECT_TRUE(guid == GUID_NULL);
    }
}

TEST(KnownFolderIds, MatchExactly)
{
    int csidl = -1;
    EXPECT_EQ(0, KnownFolderToCsidl(L"{905e63b6-c1bf-494e-b29c-65b732d3d21a}", &csidl));
    EXPECT_EQ(38, csidl);
    EXPECT_EQ(0, KnownFolderToCsidl(L"{FDD39AD0-238F-46AF-ADB4-6C85480369C7}", &csidl));
    EXPECT_EQ(5, csidl);
    EXPECT_EQ(1, KnownFolderToCsidl(L"{905E63B6-C1BF-494E-B29C-65B732D3D21A}", &csidl));
    EXPECT_EQ(1, KnownFolderToCsidl(L"", &csidl));
}

} // namespace
