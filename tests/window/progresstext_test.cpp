// The progress as the window shows it: sizes, time left, phase names and the throttle of the reports.
#include <QString>
#include <QTime>

#include <gtest/gtest.h>

#include <string>

#include "core/hlxstring.h"
#include "quickmendui/window/progresstext.h"
#include "support/uitestapp.h"

using namespace HLX;

namespace {

std::string Size(int64_t bytes)
{
    hlx::string out;
    FormatSize(bytes, out);
    return out.c_str();
}

} // namespace

TEST(ProgressText, SizesChangeUnitAtEachThreshold)
{
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.0KB"},           {1023, "1.0KB"},          {1048575, "1024.0KB"},     {1048576, "1.00MB"},
        {10485759, "10.00MB"},  {10485760, "10.0MB"},     {1073741823, "1024.0MB"},  {1073741824, "1.00GB"},
        {10737418240LL, "10.0GB"}, {5368709120LL, "5.00GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Size(c.bytes), c.text) << c.bytes;
}

TEST(ProgressText, TimeRemainingByRange)
{
    const struct {
        int seconds;
        const char* text;
    } cases[] = {
        {-5, "Less than 15 seconds remaining"}, {0, "Less than 15 seconds remaining"},
        {14, "Less than 15 seconds remaining"}, {15, "Less than a minute remaining"},
        {59, "Less than a minute remaining"},   {60, "2 minutes remaining"},
        {3599, "60 minutes remaining"},         {3600, "About an hour remaining"},
        {7199, "About an hour remaining"},      {7200, "2 hours remaining"},
        {36000, "10 hours remaining"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatTimeRemaining(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(ProgressText, PhaseNames)
{
    const char* names[] = {"Waiting", "Checking Local Files", "Downloading", "Verifying", "Applying", "Replacing"};
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(PhaseName(p), QString::fromLatin1(names[p]));
    EXPECT_EQ(PhaseName(6), QString());
    EXPECT_EQ(PhaseName(-1), QString());
}

TEST(ProgressText, ThrottleDropsTheSameBarValueWithin200ms)
{
    const QTime t0(10, 0, 0, 0);
    const struct {
        int value;
        int atMs;
        bool passes;
    } steps[] = {
        {150, 0, true},     // the first report of a task always passes
        {150, 150, false},  // same value 150 ms later
        {150, 200, false},  // 200 ms is still within
        {150, 201, true},   // 201 ms is not
        {151, 202, true},   // a new value passes at once
        {10000, 300, true}, // the end
        {10000, 450, false},
    };
    ProgressThrottle throttle;
    for (const auto& s : steps)
        EXPECT_EQ(throttle.Pass(s.value, t0.addMSecs(s.atMs)), s.passes) << s.value << " at " << s.atMs;

    // After PatchFinished the bar value is 10000: a late 100% report soon after is dropped.
    ProgressThrottle finished;
    EXPECT_TRUE(finished.Pass(9000, t0));
    finished.lastBarValue = 10000;
    EXPECT_FALSE(finished.Pass(10000, t0.addMSecs(100)));

    throttle.Reset();
    EXPECT_TRUE(throttle.Pass(10000, t0.addMSecs(460)));
}
