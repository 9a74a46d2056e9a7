// The file-backed registry store.
#include "platform/registrystore.h"

#include "platform/hresult.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

using namespace HLX;

namespace {

// Each test gets a fresh TempDir, and SetUp points the store at a "registry" folder inside it.
// TearDown passes "" so the store goes back to its default root, which DefaultsToTheXdgDataFolder
// shows is taken from XDG_DATA_HOME; later tests then do not write into a folder that is already
// removed.
class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override { RegStoreSetRoot(m_dir / "registry"); }
    void TearDown() override { RegStoreSetRoot(""); }

    // The buffer is prefilled with '?', so an untouched buffer would come back as size question
    // marks. An empty result therefore shows the store wrote a terminator at the start. The
    // wstring holds its own NUL after size characters, so c_str() stays bounded even if nothing is
    // written.
    std::wstring Get(RegHive hive, const wchar_t* key, const wchar_t* name, long* result, size_t size = 260)
    {
        std::wstring buffer(size, L'?');
        *result = RegStoreGetString(hive, key, name, buffer.data(), size);
        // Cut at the first NUL, so only what the store wrote up to its terminator is compared.
        return std::wstring(buffer.c_str());
    }

    zarntest::TempDir m_dir;
};

TEST_F(RegistryStoreTest, KeysAndValuesSurviveInTheHiveFile)
{
    const wchar_t* key = L"Software\\Zarn\\Games\\{AB}";
    ASSERT_EQ(ERROR_SUCCESS, RegStoreCreateKey(RegHiveCurrentUser, key));
    // The value holds a backslash, '=', a newline, '%' and a non-ASCII letter, all of which a
    // line-based hive file must store and read back unchanged.
    ASSERT_EQ(ERROR_SUCCESS, RegStoreSetString(RegHiveCurrentUser, key, L"GDFBinaryPath", L"C:\\x=y\n%20 \u00e9"));
    ASSERT_EQ(ERROR_SUCCESS, RegStoreSetString(RegHiveCurrentUser, key, L"Empty", L""));
    long result;
    // Key and value name are both given in a different case from the one used when they were set.
    EXPECT_EQ(L"C:\\x=y\n%20 \u00e9", Get(RegHiveCurrentUser, L"software\\ZARN\\games\\{ab}", L"gdfbinarypath", &result))
        << "names compare without regard to case";
    EXPECT_EQ(ERROR_SUCCESS, result);
    EXPECT_EQ(L"", Get(RegHiveCurrentUser, key, L"Empty", &result));
    EXPECT_EQ(ERROR_SUCCESS, result);
    // Only the deepest key was created; its parent "Software\Zarn" must exist anyway.
    EXPECT_EQ(ERROR_SUCCESS, RegStoreOpenKey(RegHiveCurrentUser, L"Software\\Zarn")) << "parents are created";
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegStoreOpenKey(RegHiveLocalMachine, key)) << "hives are separate";
    // Setting a name that differs only in case overwrites the value and does not add a second one.
    EXPECT_EQ(ERROR_SUCCESS, RegStoreSetString(RegHiveCurrentUser, key, L"GDFBINARYPATH", L"second"));
    EXPECT_EQ(L"second", Get(RegHiveCurrentUser, key, L"GDFBinaryPath", &result)) << "a set replaces";
    std::string text = zarntest::ReadFile(m_dir / "registry/HKEY_CURRENT_USER.reg");
    // find returning 0 means the file begins with this header line.
    EXPECT_EQ(0u, text.find("zarnpatch-registry 1\n")) << text;
    // The key is written with the case it was created with, not the case used to look it up.
    EXPECT_NE(std::string::npos, text.find("key Software\\Zarn\\Games\\{AB}\n")) << text;
}

TEST_F(RegistryStoreTest, MissingThingsAndShortBuffers)
{
    long result;
    Get(RegHiveCurrentUser, L"Nowhere", L"Value", &result);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, result) << "no hive file yet";
    // Setting a value does not create its key, so this fails before any hive file exists.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegStoreSetString(RegHiveCurrentUser, L"Nowhere", L"Value", L"x"));
    ASSERT_EQ(ERROR_SUCCESS, RegStoreCreateKey(RegHiveCurrentUser, L"Here"));
    Get(RegHiveCurrentUser, L"Here", L"Value", &result);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, result);
    ASSERT_EQ(ERROR_SUCCESS, RegStoreSetString(RegHiveCurrentUser, L"Here", L"Value", L"12345"));
    // Five characters hold "1234" plus a terminator, but "12345" needs 6. The store writes an
    // empty string and ERROR_MORE_DATA instead of a shortened value; with 6 the value fits
    // exactly.
    EXPECT_EQ(L"", Get(RegHiveCurrentUser, L"Here", L"Value", &result, 5)) << "never cut";
    EXPECT_EQ(ERROR_MORE_DATA, result);
    EXPECT_EQ(L"12345", Get(RegHiveCurrentUser, L"Here", L"Value", &result, 6));
    // Empty path, leading backslash, trailing backslash and an empty component between two
    // backslashes.
    for (const wchar_t* bad : {L"", L"\\Lead", L"Trail\\", L"Two\\\\Slashes"})
        EXPECT_EQ(ERROR_INVALID_PARAMETER, RegStoreCreateKey(RegHiveCurrentUser, bad)) << bad;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, RegStoreCreateKey(RegHiveCurrentUser, std::wstring(256, L'k').c_str()));
}

TEST_F(RegistryStoreTest, EnumeratesDirectSubkeysAndDeletesWholeTrees)
{
    // "Games2" and "GamesX" share the text "Games" with the real parent but are other keys.
    for (const wchar_t* key : {L"Games\\{A}", L"Games\\{B}\\Deep", L"Games2\\{C}", L"GamesX"})
        ASSERT_EQ(ERROR_SUCCESS, RegStoreCreateKey(RegHiveLocalMachine, key));
    ASSERT_EQ(ERROR_SUCCESS, RegStoreSetString(RegHiveLocalMachine, L"Games\\{B}\\Deep", L"V", L"1"));
    std::vector<std::wstring> names;
    // Only direct children of "games" are listed: "Deep" sits one level lower, and Games2 and
    // GamesX are siblings.
    ASSERT_EQ(ERROR_SUCCESS, RegStoreEnumSubKeys(RegHiveLocalMachine, L"games", &names));
    EXPECT_EQ((std::vector<std::wstring>{L"{A}", L"{B}"}), names);
    // Removes {B}, its subkey Deep and the value V, with the path given in another case.
    EXPECT_EQ(ERROR_SUCCESS, RegStoreDeleteTree(RegHiveLocalMachine, L"GAMES\\{b}"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegStoreOpenKey(RegHiveLocalMachine, L"Games\\{B}\\Deep"));
    EXPECT_EQ(ERROR_SUCCESS, RegStoreOpenKey(RegHiveLocalMachine, L"Games\\{A}"));
    EXPECT_EQ(ERROR_SUCCESS, RegStoreOpenKey(RegHiveLocalMachine, L"Games2\\{C}")) << "a longer name is no child";
    // A second delete of the same tree finds nothing.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegStoreDeleteTree(RegHiveLocalMachine, L"Games\\{B}"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegStoreEnumSubKeys(RegHiveLocalMachine, L"Absent", &names));
}

TEST_F(RegistryStoreTest, ADamagedHiveIsReportedAndNeverOverwritten)
{
    zarntest::MakeDirs(m_dir / "registry");
    // A wrong header, a last line without its newline, a value before any key, and a key name with
    // "%ZZ".
    const std::string damaged[] = {
        "not a hive\n",
        "zarnpatch-registry 1\nkey Software\nvalue cut without newline",
        "zarnpatch-registry 1\nvalue BeforeAnyKey=1\n",
        "zarnpatch-registry 1\nkey Bad%ZZ\n",
    };
    for (const std::string& content : damaged) {
        zarntest::WriteFile(m_dir / "registry/HKEY_CURRENT_USER.reg", content);
        EXPECT_EQ(ERROR_BADDB, RegStoreCreateKey(RegHiveCurrentUser, L"Software\\New")) << content;
        EXPECT_EQ(ERROR_BADDB, RegStoreOpenKey(RegHiveCurrentUser, L"Software")) << content;
        // The damaged file stays byte for byte as it was, so a parse failure never leads to a
        // rewrite.
        EXPECT_EQ(content, zarntest::ReadFile(m_dir / "registry/HKEY_CURRENT_USER.reg"));
    }
}

TEST_F(RegistryStoreTest, AFileWhereTheRootMustBeFails)
{
    zarntest::WriteFile(m_dir / "file", "x");
    // The root lies below a regular file, and below that the root is the file itself; both give
    // ERROR_PATH_NOT_FOUND.
    RegStoreSetRoot(m_dir / "file/registry");
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, RegStoreCreateKey(RegHiveCurrentUser, L"Software"));
    RegStoreSetRoot(m_dir / "file");
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, RegStoreCreateKey(RegHiveCurrentUser, L"Software"));
}

// The store's own folders below the data folder are the player's alone, also when an earlier version
// made them open; the data folder itself is the user's.
TEST(RegistryStoreRoot, TheDefaultFoldersAreThePlayersAlone)
{
    zarntest::TempDir tmp;
    zarntest::ScopedEnv data("XDG_DATA_HOME", tmp.path().c_str());
    // "" selects the default root, built from XDG_DATA_HOME as set just above.
    RegStoreSetRoot("");
    // The data folder is made 0755 so the last check can show the store leaves its mode alone.
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
    for (bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "folders an earlier version made 0755" : "a first run");
        // Clears the previous pass so each pass starts from its own layout.
        std::filesystem::remove_all(tmp / "zarnpatch");
        if (earlier) {
            zarntest::MakeDirs(tmp / "zarnpatch/registry");
            ASSERT_EQ(chmod((tmp / "zarnpatch").c_str(), 0755), 0);
            ASSERT_EQ(chmod((tmp / "zarnpatch/registry").c_str(), 0755), 0);
        }
        EXPECT_EQ(ERROR_SUCCESS, RegStoreCreateKey(RegHiveCurrentUser, L"Software\\Zarn"));
        // On both passes the store's folders end up 0700, so existing open folders are tightened
        // and not just left as found.
        EXPECT_EQ(zarntest::ModeOf(tmp / "zarnpatch"), 0700u);
        EXPECT_EQ(zarntest::ModeOf(tmp / "zarnpatch/registry"), 0700u);
        EXPECT_EQ(zarntest::ModeOf(tmp.path()), 0755u);
    }
}

TEST(RegistryStoreRoot, DefaultsToTheXdgDataFolder)
{
    const char* saved = getenv("XDG_DATA_HOME");
    // Copied at once, because a later setenv may overwrite the string that getenv pointed to.
    std::string keep = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    RegStoreSetRoot("");
    // The default root is the data folder plus "zarnpatch/registry".
    EXPECT_EQ("/xdg/data/zarnpatch/registry", RegStoreRoot());
    RegStoreSetRoot("/elsewhere");
    EXPECT_EQ("/elsewhere", RegStoreRoot());
    // Back to the default before the variable is restored.
    RegStoreSetRoot("");
    if (saved)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace
