#include "core/ratemeter.h"

#include <climits>
#include <time.h>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace {

class FakeClock : public HLX::SecondsClock {
public:
    uint64_t Now() const override { return now; }
    uint64_t now = 1000;
};

class RateMeter : public ::testing::Test {
protected:
    // Reports bytesDone at the given second.
    void At(uint64_t second, uint64_t bytesDone)
    {
        clock.now = second;
        meter.Update(bytesDone);
    }

    FakeClock clock;
    HLX::TransferRateMeter meter{&clock};
};

TEST_F(RateMeter, UpdatesWithinOneSecondCompleteNoSample)
{
    for (uint64_t i = 1; i <= 10; ++i)
        At(1000, i * 100);
    EXPECT_EQ(meter.GetRate(), 0.0);
    EXPECT_EQ(meter.GetBytesDone(), 0u);
    EXPECT_EQ(meter.GetSampleCount(), 0u);

    At(1001, 1100); // closes second 1000 with its last count
    EXPECT_EQ(meter.GetBytesDone(), 1000u);
    EXPECT_EQ(meter.GetLastSampleTime(), 1000u);
}

TEST_F(RateMeter, RateSpansOldestToNewestSample)
{
    At(1, 0);
    At(2, 1000);
    At(3, 3000);
    At(4, 3500);
    EXPECT_EQ(meter.GetSampleCount(), 3u);
    EXPECT_EQ(meter.GetBytesDone(), 3000u);
    EXPECT_EQ(meter.GetLastSampleTime(), 3u);
    EXPECT_DOUBLE_EQ(meter.GetRate(), 1500.0);
}

struct RemainingCase {
    const char* name;
    uint64_t total;
    uint64_t bytesPerSecond;
    uint64_t done; // bytes done at the newest completed sample
    int expected;
};

class SecondsRemaining : public ::testing::TestWithParam<RemainingCase> {};

TEST_P(SecondsRemaining, FromRateAndTotal)
{
    const RemainingCase& c = GetParam();
    FakeClock clock;
    HLX::TransferRateMeter meter(&clock);
    meter.Reset(c.total);
    uint64_t start = c.done - 2 * c.bytesPerSecond;
    for (uint64_t s = 0; s <= 3; ++s) {
        clock.now = 100 + s;
        meter.Update(start + s * c.bytesPerSecond);
    }
    ASSERT_EQ(meter.GetBytesDone(), c.done);
    EXPECT_EQ(meter.GetSecondsRemaining(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondsRemaining,
    ::testing::Values(RemainingCase{"UnknownTotal", 0, 1500, 3000, 0},
                      RemainingCase{"FractionTruncated", 10000, 1500, 3000, 4}, // 4.67
                      RemainingCase{"Exact", 9000, 1500, 3000, 4},
                      RemainingCase{"Done", 3000, 1500, 3000, 0},
                      RemainingCase{"PastTheTotalNeverNegative", 2000, 1500, 3000, 0},
                      RemainingCase{"NoRate", 10000, 0, 3000, 0},
                      RemainingCase{"BeyondIntClamped", UINT64_MAX / 4, 1, 3000, INT_MAX},
                      RemainingCase{"TotalNegativeWhenSigned", UINT64_MAX, 1500, 3000, 0}),
    [](const ::testing::TestParamInfo<RemainingCase>& info) { return std::string(info.param.name); });

TEST_F(RateMeter, StallCountsFromTheLastChange)
{
    At(1000, 0);
    At(1001, 0);
    clock.now = 5000;
    EXPECT_FALSE(meter.IsStalled(30)); // the count never changed

    At(2000, 10);
    At(2001, 10);
    At(2002, 500);
    clock.now = 2031;
    EXPECT_FALSE(meter.IsStalled(30));
    clock.now = 2032;
    EXPECT_TRUE(meter.IsStalled(30));
}

TEST_F(RateMeter, ClockSteppingBackGivesNoRate)
{
    At(5000, 100);
    At(5001, 200);
    At(4000, 300); // the system time was set back
    At(4000, 400);
    At(4001, 450);
    EXPECT_EQ(meter.GetSampleCount(), 3u);
    EXPECT_EQ(meter.GetRate(), 0.0);
    EXPECT_EQ(meter.GetSecondsRemaining(), 0);
}

TEST_F(RateMeter, WindowIsBounded)
{
    for (uint64_t s = 1; s <= 500; ++s)
        At(s, s * 10);
    EXPECT_LE(meter.GetSampleCount(), 129u);
    // The window covers only the latest seconds: the rate is that of the last stretch.
    At(501, 10000);
    At(502, 10000);
    EXPECT_GT(meter.GetRate(), 10.0);
}

TEST_F(RateMeter, BaseBytesRaiseTheCountButNotTheRate)
{
    meter.Reset(1000000);
    At(10, 0);
    At(11, 1000);
    At(12, 2000);
    At(13, 3000);
    double rate = meter.GetRate();
    meter.AddBaseBytes(500000);
    EXPECT_EQ(meter.GetBytesDone(), 502000u); // the newest completed second, raised
    EXPECT_DOUBLE_EQ(meter.GetRate(), rate);
    At(14, 504000); // closes second 13 at 503000
    EXPECT_EQ(meter.GetBytesDone(), 503000u);
    EXPECT_DOUBLE_EQ(meter.GetRate(), 1000.0);

}

TEST_F(RateMeter, AdvanceAddsUpWithinOneSecond)
{
    clock.now = 50;
    for (int i = 0; i < 10; ++i)
        meter.Advance(100);
    clock.now = 51;
    meter.Advance(100);
    EXPECT_EQ(meter.GetBytesDone(), 1000u);
    clock.now = 52;
    meter.Advance(0);
    EXPECT_EQ(meter.GetBytesDone(), 1100u);
    EXPECT_DOUBLE_EQ(meter.GetRate(), 100.0);
}

TEST_F(RateMeter, ResetForgetsEverything)
{
    At(1, 0);
    At(2, 100);
    At(3, 200);
    meter.Reset(77);
    EXPECT_EQ(meter.GetExpectedTotal(), 77u);
    EXPECT_EQ(meter.GetSampleCount(), 0u);
    EXPECT_EQ(meter.GetBytesDone(), 0u);
    EXPECT_FALSE(meter.IsStalled(0));
}

// Elapsed time comes from the clock that setting the time of day does not move, so a clock set
// forward cannot stall every transfer and one set back cannot switch the stall rule off.
TEST(RateMeterClock, DefaultsToTheClockThatNeverSteps)
{
    HLX::TransferRateMeter meter;
    meter.Update(5);
    EXPECT_FALSE(meter.IsStalled(INT64_MAX));
    struct timespec before, after;
    clock_gettime(CLOCK_MONOTONIC, &before);
    const uint64_t now = HLX::SystemSecondsClock().Now();
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_GE(now, uint64_t(before.tv_sec) + 1);
    EXPECT_LE(now, uint64_t(after.tv_sec) + 1);
}

} // namespace
