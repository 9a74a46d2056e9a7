#include "base/decimal.h"

#include <gtest/gtest.h>

#include <stddef.h>

namespace {

struct DecimalCase {
    const char* text;
    HLX::DecimalRule rule;
    bool ok;
    uint64_t value;
    size_t used;
};

TEST(FormatDecimal, ParsesLeadingDigits)
{
    const DecimalCase cases[] = {
        {"42abc", HLX::kDecimalNeedsDigit, true, 42, 2},
        {"007", HLX::kDecimalNeedsDigit, true, 7, 3},
        {"18446744073709551615", HLX::kDecimalNeedsDigit, true, UINT64_MAX, 20},
        {"18446744073709551616", HLX::kDecimalNeedsDigit, false, 0, 0},
        {"99999999999999999999999", HLX::kDecimalEmptyIsZero, false, 0, 0},
        {"", HLX::kDecimalNeedsDigit, false, 0, 0},
        {"-1", HLX::kDecimalNeedsDigit, false, 0, 0},
        {" 1", HLX::kDecimalNeedsDigit, false, 0, 0},
        {"", HLX::kDecimalEmptyIsZero, true, 0, 0},
        {"x", HLX::kDecimalEmptyIsZero, true, 0, 0},
    };
    for (const DecimalCase& c : cases) {
        uint64_t value = 12345;
        const char* end = nullptr;
        EXPECT_EQ(c.ok, HLX::ParseDecimal(c.text, &value, &end, c.rule)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.value, value) << c.text;
            EXPECT_EQ(c.text + c.used, end) << c.text;
        }
    }
    uint64_t value = 0;
    EXPECT_TRUE(HLX::ParseWholeDecimal("123", &value));
    EXPECT_EQ(123u, value);
    EXPECT_FALSE(HLX::ParseWholeDecimal("123 ", &value));
    EXPECT_FALSE(HLX::ParseWholeDecimal("", &value));
}

} // namespace
