#include "core/hlxstring.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/casename.h"

namespace {

TEST(FixedString, ShortTextStaysInline)
{
    hlx::fixed_string s;
    EXPECT_EQ(s.size(), 0u);
    EXPECT_EQ(s.capacity(), 32u);
    EXPECT_TRUE(s.get_allocator().is_inline(s.c_str()));
    EXPECT_STREQ(s.c_str(), "");

    s = std::string(31, 'a').c_str();
    EXPECT_EQ(s.capacity(), 32u);
    EXPECT_TRUE(s.get_allocator().is_inline(s.c_str()));

    s = std::string(32, 'b').c_str();
    EXPECT_EQ(s.capacity(), 33u);
    EXPECT_FALSE(s.get_allocator().is_inline(s.c_str()));
    EXPECT_TRUE(s.get_allocator().inline_available());
    EXPECT_EQ(s, std::string(32, 'b').c_str());
}

TEST(FixedString, CopyUsesItsOwnInlineBuffer)
{
    hlx::fixed_string a("depot");
    hlx::fixed_string b(a);
    EXPECT_EQ(b, "depot");
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_TRUE(b.get_allocator().is_inline(b.c_str()));

    hlx::fixed_string longText(std::string(50, 'z').c_str());
    hlx::fixed_string longCopy(longText);
    EXPECT_EQ(longCopy, longText);
    EXPECT_EQ(longCopy.capacity(), 51u);
}

TEST(String, CopyIsExactAndKeepsMissingBuffer)
{
    hlx::string none;
    hlx::string noneCopy(none);
    EXPECT_EQ(noneCopy.c_str(), nullptr);
    EXPECT_EQ(noneCopy.capacity(), 0u);
    EXPECT_EQ(none, noneCopy);
    EXPECT_TRUE(none == "");

    hlx::string abc("abc");
    abc.reserve(99);
    EXPECT_EQ(abc.capacity(), 100u);
    hlx::string copy(abc);
    EXPECT_EQ(copy.capacity(), 4u);
    EXPECT_EQ(copy, "abc");
}

TEST(String, LengthLimitedConstructorReadsNoFurther)
{
    const char unterminated[3] = {'a', 'b', 'c'};
    hlx::string s(unterminated, 3);
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(s.capacity(), 4u);
    hlx::string shorter("abcdef", 2);
    EXPECT_EQ(shorter, "ab");
    hlx::fixed_string f(unterminated, 2);
    EXPECT_EQ(f, "ab");
    EXPECT_EQ(f.capacity(), 32u);
}

struct AppendCase {
    uint32_t capacityBefore;
    const char* added;
    uint32_t capacityAfter;
};

class StringAppend : public ::testing::TestWithParam<AppendCase> {};

TEST_P(StringAppend, GrowsOnlyWhenTheTerminatorWouldNotFit)
{
    hlx::string s("abc");
    s.reserve(GetParam().capacityBefore - 1);
    ASSERT_EQ(s.capacity(), GetParam().capacityBefore);
    s.append(GetParam().added);
    EXPECT_EQ(s.capacity(), GetParam().capacityAfter);
    EXPECT_EQ(s, (std::string("abc") + GetParam().added).c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, StringAppend,
                         ::testing::Values(AppendCase{5, "de", 6}, AppendCase{5, "d", 5}, AppendCase{4, "", 4},
                                           AppendCase{4, "0123456789", 14}),
                         [](const ::testing::TestParamInfo<AppendCase>& info) {
                             return "Capacity" + std::to_string(info.param.capacityBefore) + "Plus" +
                                    std::to_string(strlen(info.param.added));
                         });

TEST(String, PushBackAndClearKeepTheBuffer)
{
    hlx::string s;
    for (char c : std::string("hello"))
        s.push_back(c);
    EXPECT_EQ(s, "hello");
    uint32_t capacity = s.capacity();
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.capacity(), capacity);
    EXPECT_STREQ(s.c_str(), "");
}

TEST(String, AssignAndAppendFromItsOwnBuffer)
{
    hlx::string s("hello world");
    s.assign(s.c_str() + 6, 5);
    EXPECT_EQ(s, "world");

    s.append(s.c_str(), s.size()); // grows: the source is the buffer being replaced
    EXPECT_EQ(s, "worldworld");

    hlx::string grow("ab");
    grow.assign(grow.c_str(), 2);
    EXPECT_EQ(grow, "ab");
    hlx::fixed_string f("xyz");
    f = f;
    EXPECT_EQ(f, "xyz");
}

struct ResizeCase {
    size_t size;
    const char* expected;
};

class StringResize : public ::testing::TestWithParam<ResizeCase> {};

TEST_P(StringResize, PadsOrCuts)
{
    hlx::string s("ab");
    s.resize(GetParam().size, 'x');
    EXPECT_EQ(s.size(), GetParam().size);
    EXPECT_EQ(s, GetParam().expected);
    EXPECT_EQ(s.c_str()[s.size()], '\0');
}

INSTANTIATE_TEST_SUITE_P(Cases, StringResize,
                         ::testing::Values(ResizeCase{5, "abxxx"}, ResizeCase{1, "a"}, ResizeCase{0, ""},
                                           ResizeCase{2, "ab"}),
                         [](const ::testing::TestParamInfo<ResizeCase>& info) {
                             return "To" + std::to_string(info.param.size);
                         });

TEST(String, SizesBeyondThirtyTwoBitsAreRefused)
{
    hlx::string s("keep");
    EXPECT_FALSE(s.reserve(UINT32_MAX));
    EXPECT_FALSE(s.reserve(size_t(1) << 33));
    // The length is checked before a single byte of the text is read.
    s.append("x", UINT32_MAX);
    s.append("x", SIZE_MAX);
    s.assign("x", size_t(UINT32_MAX) + 5);
    s.resize(size_t(1) << 32, 'y');
    EXPECT_EQ(s, "keep");
    EXPECT_EQ(s.capacity(), 5u);
}

struct FormatCase {
    size_t hint;
    size_t outputLength;
    size_t expectedLength;
};

class StringFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StringFormat, CutsAtTheBuffer)
{
    const FormatCase& c = GetParam();
    std::string output(c.outputLength, 'q');
    output[0] = 'Q';
    hlx::string s;
    s.format(c.hint, "%s", output.c_str());
    EXPECT_EQ(s.size(), c.expectedLength);
    EXPECT_EQ(std::string(s.c_str()), output.substr(0, c.expectedLength));
}

INSTANTIATE_TEST_SUITE_P(Cases, StringFormat,
                         ::testing::Values(FormatCase{1024, 2000, 1023}, FormatCase{1024, 1023, 1023},
                                           FormatCase{1024, 1024, 1023}, FormatCase{1024, 10, 10},
                                           FormatCase{16, 15, 15}, FormatCase{16, 16, 15},
                                           FormatCase{4096, 3000, 3000}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             return "Hint" + std::to_string(info.param.hint) + "Output" +
                                    std::to_string(info.param.outputLength);
                         });

TEST(String, FormatKeepsALargerBufferAndFormatsNumbers)
{
    hlx::string s;
    s.reserve(2047);
    s.format(1024, "%s", std::string(1500, 'a').c_str());
    EXPECT_EQ(s.size(), 1500u); // the existing buffer is the limit, not the hint
    s.format(1024, "%d files, %llu bytes, %0.2lf%%", 3, 12345678901ULL, 99.5);
    EXPECT_EQ(s, "3 files, 12345678901 bytes, 99.50%");
}

TEST(String, FormatArgumentMayBeTheStringItself)
{
    hlx::string path("C:");
    path.format(1024, "%s\\%s", path.c_str(), "folder");
    EXPECT_EQ(path, "C:\\folder");
    hlx::fixed_string f("game");
    f.format(64, "%s/%s/%s", f.c_str(), f.c_str(), "client.exe");
    EXPECT_EQ(f, "game/game/client.exe");
}

struct CompareCase {
    std::string a;
    std::string b;
    int sign;
};

class StringCompare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(StringCompare, ByteOrderThenShorterFirst)
{
    const CompareCase& c = GetParam();
    hlx::string a;
    a.assign(c.a.data(), c.a.size());
    hlx::fixed_string b;
    b.assign(c.b.data(), c.b.size());
    int r = hlx::compare(a, b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    EXPECT_EQ(a < b, c.sign < 0);
    EXPECT_EQ(b < a, c.sign > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringCompare,
    ::testing::Values(CompareCase{"ab", "abc", -1}, CompareCase{"abc", "abb", 1}, CompareCase{"", "", 0},
                      CompareCase{"a", "A", 1}, CompareCase{"Z", "a", -1}, CompareCase{"\xe9", "z", 1},
                      CompareCase{"a\\b", "a/b", 1}, CompareCase{"same", "same", 0},
                      // An embedded NUL ends the byte comparison; the length decides.
                      CompareCase{std::string("a\0z", 3), std::string("a\0b", 3), 0},
                      CompareCase{std::string("a\0z", 3), std::string("a\0bc", 4), -1}),
    [](const ::testing::TestParamInfo<CompareCase>& info) {
        return zarntest::ValueName(info.param.a) + "_vs_" + zarntest::ValueName(info.param.b);
    });

TEST(String, EqualityWithTextAndOtherStrings)
{
    hlx::string a("Depot");
    hlx::fixed_string b("Depot");
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == "Depot");
    EXPECT_TRUE("Depot" == b);
    EXPECT_TRUE(a != "depot");
    EXPECT_TRUE("Depo" != a);
    EXPECT_TRUE(a != hlx::string("Depot2"));
    std::string withNul("ab\0c", 4);
    hlx::string n(withNul.c_str(), 4);
    EXPECT_EQ(n.size(), 2u); // the length-limited constructor still stops at the text's end
    n.assign(withNul.data(), 4);
    EXPECT_FALSE(n == "ab");
}

TEST(WString, CountsCharacters)
{
    hlx::wstring w(L"Zarn \u00e9t\u00e9");
    EXPECT_EQ(w.size(), 8u);
    EXPECT_EQ(w.capacity(), 9u);
    EXPECT_TRUE(w == L"Zarn \u00e9t\u00e9");
    w.append(L"!", 1);
    EXPECT_EQ(w.c_str()[8], L'!');
    hlx::wstring copy(w);
    EXPECT_EQ(copy, w);
    EXPECT_TRUE(hlx::wstring(L"ab") < hlx::wstring(L"abc"));
}

} // namespace
