#include "safename.h"

#include <gtest/gtest.h>

#include <string>

#include "support/casename.h"

namespace {

struct NameCase {
    const char* name;
    bool safe;
};

class SafeNameTest : public testing::TestWithParam<NameCase> {};

// Each case named by its name, byte for byte.
std::string CaseNameOf(const testing::TestParamInfo<NameCase>& info)
{
    return zarntest::ValueName(info.param.name);
}

TEST_P(SafeNameTest, ClassifiesName)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(HLX::IsSafeRelativeName(c.name), c.safe) << "name: '" << c.name << "'";
}

INSTANTIATE_TEST_SUITE_P(Names, SafeNameTest, testing::Values(
    // Ordinary stored names.
    NameCase{"zarn.exe", true},
    NameCase{"data\\maps\\k1.dat", true},
    NameCase{"data/maps/k1.dat", true},
    NameCase{"..data\\x..y\\.hidden", true},
    NameCase{"a", true},
    NameCase{"...", true},
    NameCase{"1:x", true},
    // Empty and absolute.
    NameCase{"", false},
    NameCase{"\\windows\\x", false},
    NameCase{"/etc/passwd", false},
    NameCase{"\\\\server\\share\\x", false},
    // Drive letters.
    NameCase{"C:\\x", false},
    NameCase{"c:x", false},
    NameCase{"z:", false},
    // Empty, "." and ".." components, with either separator.
    NameCase{"a\\\\b", false},
    NameCase{"a//b", false},
    NameCase{"a\\", false},
    NameCase{"a/", false},
    NameCase{".", false},
    NameCase{"..", false},
    NameCase{"a\\.\\b", false},
    NameCase{"..\\x", false},
    NameCase{"a\\..\\..\\x", false},
    NameCase{"a/../b", false},
    NameCase{"a\\..", false},
    NameCase{"a\\b/..\\c", false}),
    CaseNameOf);

TEST(SafeName, NullIsUnsafe)
{
    EXPECT_FALSE(HLX::IsSafeRelativeName(nullptr));
}

} // namespace
