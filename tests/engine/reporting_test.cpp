// The progress record's wire layout, the number guards used to fill it, and the mapping from a failed
// download to a result code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "progressinfo.h"
#include "resultcodes.h"

namespace {

TEST(ProgressInfo, LayoutIsTheWireFormat)
{
    HLX::ProgressInfo info;
    info.percent = 12.5;
    info.rate = 1024.0;
    info.secondsLeft = -2;
    info.bytesDone = 0x0102030405060708ull;
    info.bytesTotal = 0x1112131415161718ull;
    info.cancel = 1;

    unsigned char bytes[48];
    std::memcpy(bytes, &info, sizeof(bytes));
    double d;
    std::memcpy(&d, bytes + 0, 8);
    EXPECT_EQ(d, 12.5);
    std::memcpy(&d, bytes + 8, 8);
    EXPECT_EQ(d, 1024.0);
    int32_t s;
    std::memcpy(&s, bytes + 16, 4);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(bytes[24], 0x08);  // little-endian
    EXPECT_EQ(bytes[31], 0x01);
    EXPECT_EQ(bytes[32], 0x18);
    EXPECT_EQ(bytes[40], 1);
    // Padding goes out as zero.
    for (int i : {20, 21, 22, 23, 41, 42, 43, 44, 45, 46, 47})
        EXPECT_EQ(bytes[i], 0) << "offset " << i;

    HLX::ProgressInfo back;
    std::memcpy(&back, bytes, sizeof(bytes));
    EXPECT_EQ(std::memcmp(&back, &info, sizeof(info)), 0);
}

TEST(ProgressInfo, NewRecordIsAllZero)
{
    HLX::ProgressInfo info;
    unsigned char zero[48] = {};
    EXPECT_EQ(std::memcmp(&info, zero, sizeof(zero)), 0);
}

TEST(ProgressInfo, PercentNeverDividesByZero)
{
    struct Case {
        uint64_t done, total;
        double percent;
    } cases[] = {
        {0, 0, 0.0}, {500, 0, 0.0}, {0, 1000, 0.0}, {250, 1000, 25.0}, {1000, 1000, 100.0}, {2000, 1000, 100.0},
    };
    for (const Case& c : cases) {
        double p = HLX::ProgressPercent(c.done, c.total);
        EXPECT_FALSE(std::isnan(p));
        EXPECT_DOUBLE_EQ(p, c.percent) << c.done << " of " << c.total;
    }
}

TEST(ProgressInfo, SecondsLeftIsClamped)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        int32_t expected;
    } cases[] = {
        {-5.0, 0}, {0.0, 0}, {std::nan(""), 0}, {12.9, 12}, {3e12, INT32_MAX}, {inf, INT32_MAX}, {-inf, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HLX::ClampSecondsLeft(c.seconds), c.expected) << c.seconds;
}

TEST(ResultCodes, FailedDownloadMapsToItsCode)
{
    struct Case {
        int kind;
        bool notFound;
        int stepCode;
        int expected;
    } cases[] = {
        {HLX::FAILURE_HOST_NOT_RESOLVED, false, 104, HLX::RESULT_HOST_NOT_RESOLVED},
        {HLX::FAILURE_HOST_NOT_RESOLVED, true, 103, 111},
        {HLX::FAILURE_CONNECT, false, 107, HLX::RESULT_CONNECT_FAILED},
        {HLX::FAILURE_OTHER, true, 104, HLX::RESULT_NOT_FOUND},
        {HLX::FAILURE_OTHER, false, 104, 104},
        {HLX::FAILURE_OTHER, false, 114, 114},
        {HLX::FAILURE_NONE, true, 104, 0},
        {0, false, 103, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HLX::MapDownloadFailure(c.kind, c.notFound, c.stepCode), c.expected)
            << "kind " << c.kind << " notFound " << c.notFound;
    EXPECT_TRUE(HLX::IsFailureResult(100));
    EXPECT_TRUE(HLX::IsFailureResult(114));
    EXPECT_FALSE(HLX::IsFailureResult(11));
    EXPECT_FALSE(HLX::IsFailureResult(200));
}

} // namespace
