// Starting helper programs with an argument vector and reading their output.
#include "platform/privatetemp.h"
#include "platform/spawn.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <string>
#include <sys/stat.h>

namespace {

std::string ReadAll(FILE* in)
{
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), in)) > 0)
        text.append(buffer, n);
    return text;
}

TEST(Spawn, ArgumentsReachTheProgramUnchanged)
{
    // Quotes, blanks and shell characters must arrive as written: no shell runs in between.
    const char* argv[] = {"printf", "%s|", "a b", "\"q\"", "$HOME", "`x`;y", nullptr};
    HLX::SpawnedProcess process;
    ASSERT_EQ(0, process.Start(argv, true));
    ASSERT_NE(nullptr, process.Output());
    EXPECT_EQ("a b|\"q\"|$HOME|`x`;y|", ReadAll(process.Output()));
    int status = -1;
    EXPECT_TRUE(process.Wait(&status));
    EXPECT_EQ(0, status);
    EXPECT_FALSE(process.IsRunning());
}

TEST(Spawn, ExitStatusIsReported)
{
    const char* argv[] = {"sh", "-c", "exit 3", nullptr};
    int status = 0, startError = -1;
    EXPECT_FALSE(HLX::RunProgram(argv, &status, &startError));
    EXPECT_EQ(3, status);
    EXPECT_EQ(0, startError);

    const char* ok[] = {"true", nullptr};
    EXPECT_TRUE(HLX::RunProgram(ok, &status, &startError));
    EXPECT_EQ(0, status);
}

TEST(Spawn, KilledProgramIsNotANormalExit)
{
    const char* argv[] = {"sh", "-c", "kill -9 $$", nullptr};
    int status = 0;
    EXPECT_FALSE(HLX::RunProgram(argv, &status, nullptr));
    EXPECT_EQ(-1, status);
}

TEST(Spawn, MissingProgramFailsToStart)
{
    const char* argv[] = {"zarn-no-such-program-here", nullptr};
    int status = 0, startError = 0;
    EXPECT_FALSE(HLX::RunProgram(argv, &status, &startError));
    EXPECT_EQ(ENOENT, startError);
    EXPECT_EQ(-1, status);

    HLX::SpawnedProcess process;
    EXPECT_EQ(ENOENT, process.Start(argv, true));
    EXPECT_EQ(nullptr, process.Output());
    EXPECT_FALSE(process.IsRunning());
}

TEST(Spawn, UnreadOutputDoesNotHangTheDestructor)
{
    // The program writes more than a pipe holds; closing our end lets it end.
    const char* argv[] = {"sh", "-c", "head -c 1000000 /dev/zero", nullptr};
    HLX::SpawnedProcess process;
    ASSERT_EQ(0, process.Start(argv, true));
}

TEST(PrivateTempDir, IsPrivateAndRemovedWithItsFiles)
{
    zarntest::TempDir base;
    setenv("TMPDIR", base.path().c_str(), 1);
    char dir[1024];
    bool made = HLX::MakePrivateTempDir("zarnxd.", dir, sizeof(dir));
    unsetenv("TMPDIR");
    ASSERT_TRUE(made);
    EXPECT_EQ(0u, std::string(dir).find(base.path() + "/zarnxd."));
    struct stat st;
    ASSERT_EQ(0, stat(dir, &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);

    zarntest::WriteFile(std::string(dir) + "/delta", "x");
    const char* names[] = {"delta", "never-made", nullptr};
    EXPECT_TRUE(HLX::RemovePrivateTempDir(dir, names));
    EXPECT_NE(0, stat(dir, &st));
}

TEST(PrivateTempDir, PathThatDoesNotFitFails)
{
    char dir[8];
    EXPECT_FALSE(HLX::MakePrivateTempDir("a-rather-long-prefix.", dir, sizeof(dir)));
    EXPECT_EQ('\0', dir[0]);
}

} // namespace
