// Starting child programs with an argument vector, waiting for them and reading their output; the
// detached start of a program that lives on its own; private temporary places.
#include "platform/privatetemp.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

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

// One child of the process module: its output and how it ended.
struct Child {
    int startError = -1;
    std::string output;
    HLX::WaitResult waited = HLX::WAIT_FAILED;
    int exitCode = -2;
};

Child RunChild(const char* const* argv, bool searchPath, const char* workingDir)
{
    Child child;
    HLX::ProcessOptions options;
    options.argv = argv;
    options.searchPath = searchPath;
    options.workingDir = workingDir;
    options.captureOutput = true;
    pid_t pid = -1;
    int fd = -1;
    child.startError = HLX::StartProcess(options, &pid, &fd);
    if (child.startError != 0)
        return child;
    FILE* out = fdopen(fd, "r");
    child.output = ReadAll(out);
    fclose(out);
    child.waited = HLX::WaitProcess(pid, -1, &child.exitCode);
    return child;
}

TEST(Process, ExitOutputFolderAndInput)
{
    zarntest::TempDir dir;
    const char* exitCode[] = {"/bin/sh", "-c", "echo out; exit 3", nullptr};
    const char* folder[] = {"pwd", nullptr};
    // Standard input reads /dev/null: a reader sees its end at once instead of waiting for us.
    const char* input[] = {"sh", "-c", "cat; echo end", nullptr};
    const char* signalled[] = {"sh", "-c", "kill -9 $$", nullptr};
    const struct {
        const char* what;
        const char* const* argv;
        bool searchPath;
        const char* workingDir;
        std::string output;
        int exitCode;
    } cases[] = {
        {"exit code and output", exitCode, false, nullptr, "out\n", 3},
        {"working folder", folder, true, dir.path().c_str(), dir.path() + "\n", 0},
        {"input at its end", input, true, nullptr, "end\n", 0},
        {"ended by a signal", signalled, true, nullptr, "", -1},
    };
    for (const auto& c : cases) {
        Child child = RunChild(c.argv, c.searchPath, c.workingDir);
        ASSERT_EQ(0, child.startError) << c.what;
        EXPECT_EQ(c.output, child.output) << c.what;
        EXPECT_EQ(HLX::WAIT_ENDED, child.waited) << c.what;
        EXPECT_EQ(c.exitCode, child.exitCode) << c.what;
    }
}

TEST(Process, AKeptDescriptorReachesTheChildOnly)
{
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"/bin/bash", "-c", "echo kept >&$1", "bash", fd.c_str(), nullptr};
    HLX::ProcessOptions options;
    options.argv = argv;
    options.keepFd = fds[1];
    pid_t pid = -1;
    ASSERT_EQ(0, HLX::StartProcess(options, &pid, nullptr));
    close(fds[1]);
    int exitCode = -1;
    EXPECT_EQ(HLX::WAIT_ENDED, HLX::WaitProcess(pid, -1, &exitCode));
    EXPECT_EQ(0, exitCode);
    FILE* in = fdopen(fds[0], "r");
    ASSERT_NE(nullptr, in);
    EXPECT_EQ("kept\n", ReadAll(in));
    fclose(in);
}

TEST(Process, StartFailuresAreTheirErrno)
{
    zarntest::TempDir dir;
    const char* missing[] = {"zarn-no-such-program-here", nullptr};
    const char* relative[] = {"sh", nullptr};
    const char* sh[] = {"/bin/sh", "-c", "exit 0", nullptr};
    EXPECT_EQ(ENOENT, RunChild(missing, true, nullptr).startError);
    // Without the PATH search a bare name is a path from the working folder.
    EXPECT_EQ(ENOENT, RunChild(relative, false, dir.path().c_str()).startError);
    EXPECT_EQ(ENOENT, RunChild(sh, false, (dir / "absent").c_str()).startError);
    HLX::ProcessOptions none;
    pid_t pid = -1;
    EXPECT_EQ(EINVAL, HLX::StartProcess(none, &pid, nullptr));
}

TEST(Process, WaitWithATimeLimit)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    // The child ends when we close the write end of the pipe it reads; it inherits only the read end.
    ASSERT_EQ(0, fcntl(fds[1], F_SETFD, FD_CLOEXEC));
    std::string script = "read line <&" + std::to_string(fds[0]) + "; exit 4";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    HLX::ProcessOptions options;
    options.argv = argv;
    pid_t pid = -1;
    int err = HLX::StartProcess(options, &pid, nullptr);
    close(fds[0]);
    ASSERT_EQ(0, err);
    int code = -2;
    EXPECT_EQ(HLX::WAIT_RUNNING, HLX::WaitProcess(pid, 0, &code));
    EXPECT_EQ(HLX::WAIT_RUNNING, HLX::WaitProcess(pid, 20, &code));
    EXPECT_EQ(-2, code);
    close(fds[1]);
    EXPECT_EQ(HLX::WAIT_ENDED, HLX::WaitProcess(pid, 60000, &code));
    EXPECT_EQ(4, code);
    EXPECT_EQ(HLX::WAIT_FAILED, HLX::WaitProcess(pid, 0, &code));
}

std::string Script(const zarntest::TempDir& dir, const std::string& body)
{
    std::string path = dir / "script.sh";
    zarntest::WriteFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
}

TEST(DetachedStart, ArgumentsAndFolderArriveExactly)
{
    zarntest::TempDir dir;
    zarntest::MakeDirs(dir / "work");
    std::string script = Script(dir, "{ pwd -P; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > ../out.tmp\n"
                                         "mv ../out.tmp ../out\nexec sleep 300");
    const std::string folder = dir / "work";
    const char* argv[] = {script.c_str(), "", "a b", "\"q\"", "$HOME", "*", nullptr};
    HLX::ProcessOptions options;
    options.argv = argv;
    options.workingDir = folder.c_str();
    pid_t pid = 0;
    ASSERT_EQ(0, HLX::StartDetachedProcess(options, &pid));
    EXPECT_GT(pid, 0);
    ASSERT_TRUE(zarntest::WaitUntil([&] { return zarntest::Exists(dir / "out"); }));
    EXPECT_EQ(std::filesystem::canonical(folder).string() + "\n[]\n[a b]\n[\"q\"]\n[$HOME]\n[*]\n",
              zarntest::ReadFile(dir / "out"));
    // In a session of its own; collected once it ends, so no zombie stays behind.
    EXPECT_EQ(pid, getsid(pid));
    kill(pid, SIGKILL);
    EXPECT_TRUE(zarntest::WaitUntil([&] { return !zarntest::Exists("/proc/" + std::to_string(pid)); }));
}

TEST(DetachedStart, AFailedStartReportsItsErrnoAndRunsNothing)
{
    zarntest::TempDir dir;
    zarntest::WriteFile(dir / "data", "data");
    chmod((dir / "data").c_str(), 0644);
    std::string script = Script(dir, "touch ran");
    struct Case {
        std::string program;
        std::string folder;
        int error;
    } cases[] = {
        {dir / "absent", dir.path(), ENOENT},
        {dir / "data", dir.path(), EACCES},
        {script, dir / "absent", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " in " + c.folder);
        const char* argv[] = {c.program.c_str(), nullptr};
        HLX::ProcessOptions options;
        options.argv = argv;
        options.workingDir = c.folder.c_str();
        pid_t pid = 0;
        EXPECT_EQ(c.error, HLX::StartDetachedProcess(options, &pid));
    }
    EXPECT_FALSE(zarntest::Exists(dir / "ran"));
}

struct RuntimeCase {
    const char* name;
    const char* runtime;  // what $XDG_RUNTIME_DIR names, below the test folder (null: unset)
    bool used;            // the file goes straight into it
};

void PrintTo(const RuntimeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PrivateTempFile : public ::testing::TestWithParam<RuntimeCase> {
protected:
    void SetUp() override
    {
        zarntest::MakeDirs(dir / "tmp");
        zarntest::MakeDirs(dir / "run");
        chmod((dir / "run").c_str(), 0700);
        zarntest::MakeDirs(dir / "open");
        chmod((dir / "open").c_str(), 0755);
        ASSERT_EQ(0, symlink((dir / "run").c_str(), (dir / "link").c_str()));
        zarntest::WriteFile(dir / "file", "");
    }
    zarntest::TempDir dir;
};

// Someone else who can see the name, or enter the folder, could read the token or place a link
// where it is written: the file never lies directly in the shared temporary folder.
TEST_P(PrivateTempFile, LiesInAFolderOnlyThisUserMayEnter)
{
    const RuntimeCase& c = GetParam();
    zarntest::ScopedEnv tmp("TMPDIR", (dir / "tmp").c_str());
    const std::string runtime = c.runtime && *c.runtime == '/' ? dir.path() + c.runtime : (c.runtime ? c.runtime : "");
    zarntest::ScopedEnv env("XDG_RUNTIME_DIR", c.runtime ? runtime.c_str() : nullptr);
    char path[4096];
    char made[4096];
    int fd = HLX::MakePrivateTempFile("tkt", path, sizeof path, made, sizeof made);
    ASSERT_GE(fd, 0);
    const std::filesystem::path file(path);
    EXPECT_EQ(0u, file.filename().string().rfind("tkt", 0));
    struct stat st;
    ASSERT_EQ(0, fstat(fd, &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(0, st.st_size);
    EXPECT_NE(0, fcntl(fd, F_GETFD) & FD_CLOEXEC);
    close(fd);
    if (c.used) {
        EXPECT_EQ(runtime, file.parent_path().string());
        EXPECT_STREQ("", made);
    } else {
        // A folder of its own, made for it, in the temporary folder.
        EXPECT_EQ(std::string(made), file.parent_path().string());
        EXPECT_EQ(dir / "tmp", file.parent_path().parent_path().string());
        ASSERT_EQ(0, lstat(made, &st));
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(0700u, st.st_mode & 07777);
    }

    EXPECT_TRUE(HLX::RemovePrivateTempFile(path, made));
    EXPECT_FALSE(zarntest::Exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "run"));
}

INSTANTIATE_TEST_SUITE_P(Table, PrivateTempFile,
    ::testing::Values(RuntimeCase{"PrivateRuntimeFolder", "/run", true},
                      RuntimeCase{"NoRuntimeFolder", nullptr, false},
                      RuntimeCase{"EmptyRuntimeFolder", "", false},
                      RuntimeCase{"OthersMayEnterTheRuntimeFolder", "/open", false},
                      RuntimeCase{"RuntimeFolderIsALink", "/link", false},
                      RuntimeCase{"RuntimeFolderIsAFile", "/file", false},
                      RuntimeCase{"RuntimeFolderIsMissing", "/missing", false},
                      RuntimeCase{"RelativeRuntimeFolder", "run", false}),
    [](const ::testing::TestParamInfo<RuntimeCase>& info) { return std::string(info.param.name); });

TEST(PrivateTempFileNames, AreNewAndNeverCut)
{
    zarntest::TempDir dir;
    zarntest::ScopedEnv tmp("TMPDIR", dir.path().c_str());
    zarntest::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    char path[4096];
    char second[4096];
    char made[4096];
    int fd = HLX::MakePrivateTempFile("tkt", path, sizeof path, made, sizeof made);
    int fd2 = HLX::MakePrivateTempFile("tkt", second, sizeof second, made, sizeof made);
    ASSERT_GE(fd, 0);
    ASSERT_GE(fd2, 0);
    EXPECT_NE(std::string(path), std::string(second));
    close(fd);
    close(fd2);

    // A path that does not fit is never cut, and nothing is left behind for it.
    zarntest::ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    const std::string fits = dir.path() + "/tktXXXXXX";
    std::vector<char> small(fits.size() + 1);
    EXPECT_EQ(-1, HLX::MakePrivateTempFile("tkt", small.data(), unsigned(small.size()), made, sizeof made));
    EXPECT_STREQ("", small.data());
    EXPECT_STREQ("", made);
    char tiny[8];
    EXPECT_EQ(-1, HLX::MakePrivateTempFile("tkt", path, sizeof path, tiny, sizeof tiny));
    EXPECT_STREQ("", tiny);
    EXPECT_EQ(2u, std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

} // namespace
