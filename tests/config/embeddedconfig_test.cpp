// A program that carries its configuration reads it before any file beside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "quickmendui/config/config.h"
#include "support/tempdir.h"

namespace {
std::string g_embedded;
}

// What a build with a configuration compiled in provides; the test sets the bytes.
extern "C" const char* ZarnEmbeddedConfig(unsigned long* size)
{
    *size = (unsigned long)g_embedded.size();
    return g_embedded.data();
}

TEST(EmbeddedConfig, BuiltInTextComesFirstAndEmptyFallsBackToTheFile)
{
    zarntest::TempDir tmp;
    char buffer[4096];
    std::string old = getcwd(buffer, sizeof(buffer)) ? buffer : "/";
    ASSERT_EQ(chdir(tmp.path().c_str()), 0);
    zarntest::WriteFile(tmp / "zarnpatch.xml", "<Config><Settings><AdUrl>file</AdUrl></Settings></Config>");

    // Bytes without a terminator, as a resource holds them.
    g_embedded = "<Config><Settings><AdUrl>built in</AdUrl></Settings></Config>";
    HLX::LauncherConfig config;
    EXPECT_TRUE(HLX::LoadConfigString(HLX::LoadConfigText().c_str(), config));
    EXPECT_EQ(config.adUrl, "built in");

    g_embedded.clear();
    EXPECT_TRUE(HLX::LoadConfigString(HLX::LoadConfigText().c_str(), config));
    EXPECT_EQ(config.adUrl, "file");
    (void)chdir(old.c_str());
}
