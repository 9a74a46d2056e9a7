// Wide texts and Windows-style paths at the boundary to the file system.
#include "platform/widepath.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <climits>

using namespace HLX;

namespace {

TEST(WidePath, Utf8RoundTripsAndMarksBrokenInput)
{
    std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x8E\xB2";
    std::wstring wide;
    EXPECT_TRUE(Utf8ToWide(text.data(), text.size(), &wide));
    EXPECT_EQ(L"a\u00e4\u20ac\U0001F3B2", wide);
    EXPECT_EQ(text, WideToUtf8(wide));
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
        EXPECT_FALSE(Utf8ToWide(bad, strlen(bad), &wide)) << bad;
        EXPECT_EQ(std::wstring::npos, wide.find_first_not_of(L'\uFFFD')) << "replaced, never passed through";
    }
    EXPECT_EQ("/games/zarn/bin/zarn.exe", WidePathToNative(L"/games/zarn\\bin\\zarn.exe"));
}

TEST(WidePath, FullPathNameResolvesByText)
{
    std::wstring full;
    size_t filePart = 0;
    ASSERT_TRUE(FullPathName(L"/games/./zarn/../zarn\\bin//zarn.exe", &full, &filePart));
    EXPECT_EQ(L"\\games\\zarn\\bin\\zarn.exe", full);
    EXPECT_EQ(L"zarn.exe", full.substr(filePart));
    ASSERT_TRUE(FullPathName(L"/../..", &full, &filePart));
    EXPECT_EQ(L"\\", full);
    char cwd[PATH_MAX];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_TRUE(FullPathName(L"rel\\file", &full, nullptr));
    EXPECT_EQ(std::string(cwd) + "/rel/file", WidePathToNative(full.c_str()));
    EXPECT_FALSE(FullPathName(L"", &full, nullptr));
}

TEST(WidePath, WideToIntReadsLikeTheRuntime)
{
    struct Case {
        const wchar_t* text;
        int value;
    } cases[] = {{L"42", 42},          {L"  -7x", -7},         {L"+3", 3},
                 {L"", 0},             {L"abc", 0},            {L"99999999999", INT_MAX},
                 {L"-99999999999", INT_MIN}, {L"2147483647", INT_MAX}, {L"-2147483648", INT_MIN}};
    for (const Case& c : cases)
        EXPECT_EQ(c.value, WideToInt(c.text)) << WideToUtf8(c.text);
    EXPECT_EQ(0, WideToInt(nullptr));
}

TEST(WidePath, CopyWideNeverCuts)
{
    wchar_t buffer[4] = L"zz";
    EXPECT_FALSE(CopyWide(buffer, 4, L"abcd"));
    EXPECT_STREQ(L"", buffer);
    EXPECT_TRUE(CopyWide(buffer, 4, L"abc"));
    EXPECT_STREQ(L"abc", buffer);
}

} // namespace
