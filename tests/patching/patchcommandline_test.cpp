// The patching process's command line: built as an argument vector, read back whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quickmendui/patching/patchcommandline.h"

using namespace HLX;

namespace {

PatchOptions Parse(const std::vector<std::string>& args)
{
    std::vector<const char*> argv;
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    PatchOptions options;
    ParsePatchCommandLine(int(argv.size()), argv.data(), options);
    return options;
}

} // namespace

TEST(PatchCommandLine, Table)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string pipe, depot, username, password, cookie, version, folder;
        bool fullRepair;
        bool complete;
    };
    const Case cases[] = {
        {"all options",
         {"zarnpatch", "-patch", "-pipe", "p", "-depot", "d", "-username", "u", "-password", "t", "-cookie", "c",
          "-version", "2", "-remoteversionfolder", "f"},
         "p", "d", "u", "t", "c", "2", "f", false, true},
        {"any order and full repair",
         {"zarnpatch", "-patch", "-fullrepair", "-depot", "d", "-version", "7", "-pipe", "p"},
         "p", "d", "", "", "", "7", "", true, true},
        {"pipe last without value, later depot", {"zarnpatch", "-patch", "-depot", "d", "-pipe"},
         "", "d", "", "", "", "", "", false, false},
        {"depot missing", {"zarnpatch", "-patch", "-pipe", "p"}, "p", "", "", "", "", "", "", false, false},
        {"empty pipe value", {"zarnpatch", "-patch", "-pipe", "", "-depot", "d"}, "", "d", "", "", "", "", "", false,
         false},
        {"later occurrence wins", {"zarnpatch", "-patch", "-pipe", "a", "-pipe", "b", "-depot", "d"},
         "b", "d", "", "", "", "", "", false, true},
        {"unknown options skipped", {"zarnpatch", "-patch", "-debug", "-pipe", "p", "-Depot", "x", "-depot", "d"},
         "p", "d", "", "", "", "", "", false, true},
        {"an option name taken as a value", {"zarnpatch", "-patch", "-pipe", "-depot", "d"},
         "-depot", "", "", "", "", "", "", false, false},
        {"nothing", {"zarnpatch", "-patch"}, "", "", "", "", "", "", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PatchOptions o = Parse(c.args);
        EXPECT_EQ(o.pipe, c.pipe);
        EXPECT_EQ(o.depot, c.depot);
        EXPECT_EQ(o.username, c.username);
        EXPECT_EQ(o.password, c.password);
        EXPECT_EQ(o.cookie, c.cookie);
        EXPECT_EQ(o.version, c.version);
        EXPECT_EQ(o.remoteVersionFolder, c.folder);
        EXPECT_EQ(o.fullRepair, c.fullRepair);
        EXPECT_EQ(HasRequiredPatchOptions(o), c.complete);
    }
}

// Values holding quotes, blanks, "%1"-like text or a whole login reply arrive unchanged.
TEST(PatchCommandLine, BuiltArgumentsReadBackWhole)
{
    PatchOptions sent;
    sent.pipe = "\\\\.\\pipe\\ZarnPatcher";
    sent.depot = "Depot %1 \"quoted\"";
    sent.username = "user %2%3 name@example.com";
    sent.password = "OK\n<authInfo a=\"1\"><ticket expirationDate=\"2030-01-01T00:00:00\"/></authInfo>";
    sent.cookie = "sid=\"x y\"; expires=1700000000";
    sent.version = "%8";
    sent.remoteVersionFolder = "-fullrepair";
    sent.fullRepair = false;

    std::vector<std::string> args = BuildPatchArguments("/opt/zarn/zarnpatch", sent);
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[0], "/opt/zarn/zarnpatch");
    EXPECT_EQ(args[1], "-patch");
    EXPECT_EQ(args.size(), 11u);
    // Any local user can read a command line: the account name, the token and the cookie travel on
    // standard input.
    for (const std::string& a : args) {
        EXPECT_EQ(a.find("name@example.com"), std::string::npos) << a;
        EXPECT_NE(a, "-username");
        EXPECT_EQ(a.find("authInfo"), std::string::npos) << a;
        EXPECT_EQ(a.find("sid="), std::string::npos) << a;
    }

    PatchOptions back = Parse(args);
    EXPECT_TRUE(back.credentialsFromInput);
    ASSERT_TRUE(ParsePatchCredentials(BuildPatchCredentials(sent), back));
    EXPECT_EQ(back.pipe, sent.pipe);
    EXPECT_EQ(back.depot, sent.depot);
    EXPECT_EQ(back.username, sent.username);
    EXPECT_EQ(back.password, sent.password);
    EXPECT_EQ(back.cookie, sent.cookie);
    EXPECT_EQ(back.version, sent.version);
    EXPECT_EQ(back.remoteVersionFolder, sent.remoteVersionFolder);
    EXPECT_FALSE(back.fullRepair); // a value that looks like the flag stays a value

    sent.fullRepair = true;
    args = BuildPatchArguments("/opt/zarn/zarnpatch", sent);
    EXPECT_EQ(args.back(), "-fullrepair");
    EXPECT_TRUE(Parse(args).fullRepair);
}

TEST(PatchCommandLine, EmptyValuesStayInPlace)
{
    PatchOptions sent;
    // Whole strings: assigning a literal into a fresh string draws a false -Wrestrict from GCC 12 at -O2.
    sent.pipe = std::string("p");
    sent.depot = std::string("d");
    std::vector<std::string> args = BuildPatchArguments("/z", sent);
    PatchOptions back = Parse(args);
    EXPECT_EQ(back.pipe, "p");
    EXPECT_EQ(back.depot, "d");
    EXPECT_EQ(back.username, "");
    EXPECT_EQ(back.version, "");
}

TEST(PatchCommandLine, CredentialsBlockIsReadWholeOrNotAtAll)
{
    PatchOptions sent;
    sent.password = std::string("tok\nen 5\ncookie 3\n") + '\0'; // looks like the block itself
    sent.cookie = "";
    std::string block = BuildPatchCredentials(sent);
    PatchOptions back;
    ASSERT_TRUE(ParsePatchCredentials(block, back));
    EXPECT_EQ(back.password, sent.password);
    EXPECT_EQ(back.cookie, "");

    PatchOptions kept;
    kept.password = "from the command line";
    const std::string bad[] = {
        "",
        "password 2\nab\n",                          // no cookie
        "password 2\nab\ncookie 1\nc\nmore",           // trailing bytes
        "password 3\nab\ncookie 1\nc\n",              // length beyond the value
        "password 99999999999999999999\nab\n",       // length overflow
        "password -1\nab\ncookie 1\nc\n",
        "cookie 1\nc\npassword 2\nab\n",              // order
        "password 2\nabcookie 1\nc\n",                // value not ended
        std::string("password 1\0\na\ncookie 1\nc\n", 25), // a NUL after the length's digits
    };
    for (const std::string& b : bad) {
        EXPECT_FALSE(ParsePatchCredentials(b, kept)) << b;
        EXPECT_EQ(kept.password, "from the command line"); // a bad block changes nothing
    }

    PatchOptions huge;
    huge.password = std::string(PATCH_CREDENTIALS_MAX_BYTES, 'x');
    EXPECT_EQ(BuildPatchCredentials(huge), "");
}

// The standard-input block against what the command line already gave: what it holds replaces that,
// the account name may be missing (a caller that passes "-username"), and anything else that is
// missing, cut short or too long refuses the whole block.
TEST(PatchCommandLine, CredentialsBlockTable)
{
    struct Case {
        const char* what;
        std::string block;
        bool read;
        const char* username; // after the block (the command line gave "from-args")
        const char* password;
        const char* cookie;
    };
    const Case cases[] = {
        {"name, token and cookie", "username 17\nplayer@example.io\npassword 2\nab\ncookie 1\nc\n", true,
         "player@example.io", "ab", "c"},
        {"no name: the command line's stays", "password 2\nab\ncookie 1\nc\n", true, "from-args", "ab", "c"},
        {"an empty name replaces the command line's", "username 0\n\npassword 0\n\ncookie 0\n\n", true, "", "", ""},
        {"a name that looks like the fields", "username 11\npassword 1\n\npassword 1\nx\ncookie 1\nc\n", true,
         "password 1\n", "x", "c"},
        {"name only", "username 1\nu\n", false, "from-args", "", ""},
        {"no token", "username 1\nu\ncookie 1\nc\n", false, "from-args", "", ""},
        {"no cookie", "username 1\nu\npassword 1\nt\n", false, "from-args", "", ""},
        {"the name after the others", "password 1\nt\ncookie 1\nc\nusername 1\nu\n", false, "from-args", "", ""},
        {"the name twice", "username 1\nu\nusername 1\nv\npassword 1\nt\ncookie 1\nc\n", false, "from-args", "",
         ""},
        {"the name longer than the block", "username 99\nu\npassword 1\nt\ncookie 1\nc\n", false, "from-args", "",
         ""},
        {"the name's length beyond nine digits", "username 1234567890\nu\npassword 1\nt\ncookie 1\nc\n", false,
         "from-args", "", ""},
        {"the name not ended", "username 1\nuvpassword 1\nt\ncookie 1\nc\n", false, "from-args", "", ""},
        {"a field of another case", "Username 1\nu\npassword 1\nt\ncookie 1\nc\n", false, "from-args", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PatchOptions options;
        options.username = "from-args";
        EXPECT_EQ(ParsePatchCredentials(c.block, options), c.read);
        EXPECT_EQ(options.username, c.username);
        EXPECT_EQ(options.password, c.password);
        EXPECT_EQ(options.cookie, c.cookie);
    }

    // What the launcher builds reads back, and a name too large for the block builds nothing.
    PatchOptions sent;
    sent.username = "player\n@example.com";
    sent.password = "t";
    sent.cookie = "c";
    PatchOptions back;
    ASSERT_TRUE(ParsePatchCredentials(BuildPatchCredentials(sent), back));
    EXPECT_EQ(back.username, sent.username);
    sent.username = std::string(PATCH_CREDENTIALS_MAX_BYTES, 'n');
    EXPECT_EQ(BuildPatchCredentials(sent), "");
}

// Elevated, the process's caller chose every argument: what the launcher never passes is refused,
// where a player's own process skips it.
TEST(PatchCommandLine, StrictRefusesWhatTheLauncherNeverPasses)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* refused; // in the reason; null: accepted
    };
    const Case cases[] = {
        {"what the launcher passes",
         {"zarnpatch", "-patch", "-pipe", "p", "-depot", "d", "-username", "u", "-version", "2", "-remoteversionfolder",
          "f", PATCH_CREDENTIALS_OPTION, "-fullrepair"},
         nullptr},
        {"a value that looks like an option", {"zarnpatch", "-patch", "-pipe", "-x", "-depot", "d"}, nullptr},
        {"an unknown option", {"zarnpatch", "-patch", "-pipe", "p", "-debug", "-depot", "d"}, "\"-debug\""},
        {"an option of the toolkit's",
         {"zarnpatch", "-patch", "-platformpluginpath", "/tmp/x"},
         "\"-platformpluginpath\""},
        {"another case", {"zarnpatch", "-patch", "-Depot", "d"}, "\"-Depot\""},
        {"a bare value", {"zarnpatch", "-patch", "-depot", "d", "extra"}, "\"extra\""},
        {"an empty argument", {"zarnpatch", "-patch", "", "-depot", "d"}, "\"\""},
        {"\"-patch\" twice", {"zarnpatch", "-patch", "-depot", "d", "-patch"}, "\"-patch\""},
        {"an option without its value", {"zarnpatch", "-patch", "-pipe", "p", "-depot"}, "\"-depot\" needs a value"},
        {"not started as the patching process", {"zarnpatch", "-pipe", "p", "-depot", "d"}, "\"-patch\""},
        {"no arguments at all", {"zarnpatch"}, "\"-patch\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const char*> argv;
        for (const std::string& a : c.args)
            argv.push_back(a.c_str());
        PatchOptions options;
        std::string refused;
        const bool accepted = ParsePatchCommandLine(int(argv.size()), argv.data(), options, true, &refused);
        if (!c.refused) {
            EXPECT_TRUE(accepted) << refused;
            EXPECT_TRUE(HasRequiredPatchOptions(options));
            continue;
        }
        EXPECT_FALSE(accepted);
        EXPECT_NE(refused.find(c.refused), std::string::npos) << refused;
        // Not strict, the same command line is read as before.
        EXPECT_TRUE(ParsePatchCommandLine(int(argv.size()), argv.data(), options));
    }
}

// The refusal comes before the credentials are waited for: nothing is read from standard input.
TEST(PatchCommandLine, StrictRefusalComesBeforeTheCredentials)
{
    const char* argv[] = {"zarnpatch", "-patch", "-pipe", "p", "-depot", "d", PATCH_CREDENTIALS_OPTION, "-x"};
    PatchOptions options;
    std::string refused;
    EXPECT_FALSE(ReadPatchOptions(8, argv, options, true, &refused));
    EXPECT_NE(refused.find("\"-x\""), std::string::npos) << refused;
}
