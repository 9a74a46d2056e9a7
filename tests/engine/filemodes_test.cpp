// Permission bits of the files a move puts in place.
#include "filemodes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "librarycallbacks.h"
#include "manifest.h"
#include "platform/fs.h"
#include "support/tempdir.h"

namespace {

using zarntest::TempDir;

unsigned BitsOf(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xffffffffu;
}

unsigned NewBits(unsigned permissions)
{
    mode_t mask = umask(022);
    umask(mask);
    return permissions & ~unsigned(mask);
}

class Messages : public HLX::MoveFilesCallback {
public:
    void Moved(const char*, const char*) override {}
    void MoveFailed(const char*, const char*) override {}
    void Message(const char* text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

TEST(FileModes, ProgramsAreKnownByTheirFirstBytes)
{
    TempDir tmp;
    const struct {
        std::string bytes;
        bool program;
    } cases[] = {
        {std::string("\x7f" "ELF\x02\x01\x01", 7), true},
        {"\x7f" "ELF", true},
        {"#!/bin/sh\n", true},
        {"#!", true},
        {"\x7f" "EL", false},
        {"#", false},
        {"# !/bin/sh\n", false},
        {std::string("\0ELF", 4), false},
        {"", false},
        {"MZ\x90\x00", false},
    };
    for (const auto& c : cases) {
        zarntest::WriteFile(tmp / "f", c.bytes);
        EXPECT_EQ(c.program, HLX::LooksLikeProgram((tmp / "f").c_str())) << c.bytes;
    }
    EXPECT_FALSE(HLX::LooksLikeProgram((tmp / "missing").c_str()));
}

TEST(FileModes, ExecutableIsNamedRelativeToTheLocalFolder)
{
    char cwd[HLX::fs::kSystemPathMax];
    ASSERT_EQ(0, HLX::fs::ResolvePath(".", cwd, sizeof cwd));
    const std::string here = cwd;
    const struct {
        std::string local;
        std::string executable;
        const char* name; // null: not below the local folder
    } cases[] = {
        {".\\", ".\\zarn.exe", "zarn.exe"}, // the built-in depot's form
        {".", "zarn.exe", "zarn.exe"},
        {"game", "game\\bin\\zarn", "bin\\zarn"},
        {"./game/", "game/./bin/../zarn.exe", "zarn.exe"},
        {here + "/game", "game/zarn.exe", "zarn.exe"},
        {"game", here + "\\game\\zarn.exe", "zarn.exe"},
        {"/games/zarn", "/games/zarn\\bin\\run.sh", "bin\\run.sh"},
        {"/games//zarn/", "/games/zarn//x", "x"},
        {"/", "/x/y", "x\\y"},
        {"/games/zarn", "/games/zarn2/x", nullptr},
        {"/games/zarn", "/games/zarn", nullptr},
        {"/games/zarn", "/games/zarn/", nullptr},
        {"/games/zarn", "/games/zarn/../x", nullptr},
        {"/games/zarn", "/games/other/../zarn/x", "x"},
        {"/games/zarn", "", nullptr},
        {"", "/games/zarn/x", nullptr},
    };
    for (const auto& c : cases) {
        char out[HLX::kMaxPathLength];
        bool found = HLX::ExecutableNameIn(c.local.c_str(), c.executable.c_str(), out, sizeof out);
        EXPECT_EQ(c.name != nullptr, found) << c.local << " | " << c.executable;
        if (c.name && found) {
            EXPECT_STREQ(c.name, out) << c.local << " | " << c.executable;
        }
    }
    char small[4];
    EXPECT_FALSE(HLX::ExecutableNameIn("/g", "/g/zarn.exe", small, sizeof small));
    EXPECT_TRUE(HLX::ExecutableNameIn("/g", "/g/abc", small, sizeof small));
    EXPECT_FALSE(HLX::ExecutableNameIn(nullptr, "/g/abc", small, sizeof small));
}

// <dir>/<stored name> with '/' between folders.
std::string SlashPath(const std::string& dir, std::string name)
{
    for (char& c : name)
        c = c == '\\' ? '/' : c;
    return dir + "/" + name;
}

HLX::Manifest Names(const std::vector<const char*>& names)
{
    HLX::Manifest manifest;
    for (const char* name : names) {
        HLX::ManifestEntry entry;
        entry.m_name = name;
        manifest.SetEntry(entry);
    }
    return manifest;
}

TEST(FileModes, IncomingFilesTakeTheReplacedBitsOrTheirKinds)
{
    TempDir tmp;
    const std::string local = tmp / "game";
    const std::string from = tmp / "New";
    // Replaced files: their bits go over whatever the incoming file has; set-id bits never do.
    zarntest::MakeDirs(local + "/data");
    zarntest::WriteFile(local + "/data/level.dat", "old");
    zarntest::WriteFile(local + "/game.bin", "old");
    zarntest::WriteFile(local + "/setid", "old");
    ASSERT_EQ(0, chmod((local + "/data/level.dat").c_str(), 0640));
    ASSERT_EQ(0, chmod((local + "/game.bin").c_str(), 0750));
    ASSERT_EQ(0, chmod((local + "/setid").c_str(), 06755));
    // A folder or a link in the way is no file to take bits from.
    zarntest::MakeDirs(local + "/folder");
    ASSERT_EQ(0, symlink("data/level.dat", (local + "/link").c_str()));
    const struct {
        const char* name;
        std::string bytes;
        unsigned expected;
    } files[] = {
        {"data\\level.dat", "#!/bin/sh\nnew\n", 0640},
        {"game.bin", "new data", 0750},
        {"setid", "new", 0755},
        {"folder", "#!/bin/sh\n", NewBits(0755)},
        {"link", "data", NewBits(0644)},
        {"zarn.exe", "not marked", NewBits(0755)},
        {"bin\\tool", "\x7f" "ELF....", NewBits(0755)},
        {"bin\\run.sh", "#!/bin/sh\n", NewBits(0755)},
        {"data\\new.dat", "data", NewBits(0644)},
    };
    std::vector<const char*> names;
    for (const auto& f : files) {
        std::string path = SlashPath(from, f.name);
        zarntest::MakeDirs(path.substr(0, path.rfind('/')));
        zarntest::WriteFile(path, f.bytes);
        ASSERT_EQ(0, chmod(path.c_str(), 0600));
        names.push_back(f.name);
    }
    names.push_back("missing\\in\\from"); // left for the move to report
    Messages messages;
    ASSERT_TRUE(HLX::CarryPermissions(Names(names), from.c_str(), local.c_str(), "zarn.exe", &messages));
    EXPECT_TRUE(messages.lines.empty());
    for (const auto& f : files) {
        EXPECT_EQ(f.expected, BitsOf(SlashPath(from, f.name))) << std::oct << f.name;
    }
    // The files in the local folder are never changed.
    EXPECT_EQ(0640u, BitsOf(local + "/data/level.dat"));
    EXPECT_EQ(06755u, BitsOf(local + "/setid"));

    // Without an executable name, zarn.exe is data like any other.
    ASSERT_EQ(0, chmod((from + "/zarn.exe").c_str(), 0600));
    ASSERT_TRUE(HLX::CarryPermissions(Names({"zarn.exe"}), from.c_str(), local.c_str(), nullptr, nullptr));
    EXPECT_EQ(NewBits(0644), BitsOf(from + "/zarn.exe"));
}

TEST(FileModes, AnIncomingLinkFailsAndItsTargetKeepsItsBits)
{
    TempDir tmp;
    zarntest::WriteFile(tmp / "outside", "x");
    ASSERT_EQ(0, chmod((tmp / "outside").c_str(), 0600));
    zarntest::MakeDirs(tmp / "New");
    ASSERT_EQ(0, symlink((tmp / "outside").c_str(), (tmp / "New/a.sh").c_str()));
    Messages messages;
    EXPECT_FALSE(HLX::CarryPermissions(Names({"a.sh"}), (tmp / "New").c_str(), (tmp / "game").c_str(), nullptr,
                                       &messages));
    ASSERT_EQ(1u, messages.lines.size());
    EXPECT_NE(std::string::npos, messages.lines[0].find("Unable to set the permissions of"));
    EXPECT_EQ(0600u, BitsOf(tmp / "outside"));
}

} // namespace
