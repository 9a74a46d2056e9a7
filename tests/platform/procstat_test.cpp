#include "platform/procstat.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/tempdir.h"

namespace {

struct StatCase {
    const char* name;
    const char* text;
    bool ok;
    char state;
    unsigned long flags;
};

class ProcStatParse : public testing::TestWithParam<StatCase> {};

TEST_P(ProcStatParse, ReadsTheFieldsAfterTheCommandName)
{
    const StatCase& c = GetParam();
    HLX::ProcStat stat;
    ASSERT_EQ(c.ok, HLX::ParseProcStat(c.text, &stat)) << c.text;
    if (c.ok) {
        EXPECT_EQ(c.state, stat.state);
        EXPECT_EQ(c.flags, stat.flags);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcStatParse,
    testing::Values(StatCase{"plain", "1234 (bash) S 1 1234 1234 34816 1234 4194560 100 0", true, 'S', 4194560},
                    StatCase{"spaces_and_parens", "77 (a b) c) R 1 2 3 4 5 4 0", true, 'R', 4},
                    // A name that looks like the fields, as a program may name itself.
                    StatCase{"name_posing_as_fields", "9 (x) Z 1 2 3 4 5) S 1 2 3 4 5 64 0", true, 'S', 64},
                    StatCase{"no_name_end", "9 (x S 1 2 3 4 5 6", false, 0, 0},
                    StatCase{"fields_missing", "9 (x) S 1 2", false, 0, 0},
                    StatCase{"no_blank_after_name", "9 (x)S 1 2 3 4 5 6", false, 0, 0},
                    StatCase{"empty", "", false, 0, 0}),
    [](const testing::TestParamInfo<StatCase>& info) { return std::string(info.param.name); });

char StateOf(pid_t pid)
{
    HLX::ProcStat stat;
    return HLX::ReadProcStat(pid, &stat) ? stat.state : 0;
}

// A child whose command name poses as the fields is read by its real state: asleep, ended, gone.
TEST(ProcStat, ReadsAProcessThroughAHostileName)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[1]);
        prctl(PR_SET_NAME, "x) R 1 2 3 4 5", 0, 0, 0);
        char byte;
        _exit(read(fds[0], &byte, 1) == 0 ? 0 : 1);
    }
    close(fds[0]);
    EXPECT_TRUE(zarntest::WaitUntil([&] { return StateOf(child) == 'S'; })) << StateOf(child);
    close(fds[1]);
    EXPECT_TRUE(zarntest::WaitUntil([&] { return StateOf(child) == 'Z'; })) << StateOf(child);
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_EQ(0, StateOf(child));

    HLX::ProcStat self;
    ASSERT_TRUE(HLX::ReadProcStat(getpid(), &self));
    EXPECT_EQ('R', self.state);
    EXPECT_EQ(0u, self.flags & 0x4) << "not exiting";
}

} // namespace
