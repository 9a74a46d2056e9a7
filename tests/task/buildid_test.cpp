// The build identity text.
#include <gtest/gtest.h>

#include <QString>

#include <string>

#include "quickmendui/task/buildid.h"
#include "quickmendui/task/buildversiontext.h"

namespace {

TEST(BuildIdentity, TextOfThisBuild)
{
    EXPECT_EQ(HLX::GetBuildVersionString(), L"21-14a (main@330953)");
    EXPECT_EQ(HLX::GetBuildVersionText(), QStringLiteral("21-14a (main@330953)"));
    EXPECT_EQ(&HLX::GetBuildVersionString(), &HLX::GetBuildVersionString());
}

TEST(BuildIdentity, ServerTextComparesTrimmed)
{
    const QString build = HLX::GetBuildVersionText().trimmed();
    EXPECT_EQ(QStringLiteral("21-14a (main@330953)\r\n").trimmed(), build);
    EXPECT_NE(QStringLiteral("21-14A (main@330953)").trimmed(), build);
}

TEST(BuildIdentity, FormatTakesWideTextsAndCutsLongOutput)
{
    EXPECT_EQ(hlx::format_wstring(L"%d-%d%s (%s@%s) %c %ls %5.2s %%s", 1, -2, L"x", L"br", L"7", L'w', L"ls", L"abc"),
              L"1--2x (br@7) w ls    ab %s");
    std::wstring longText(3000, L'q');
    std::wstring cut = hlx::format_wstring(L"<%s>", longText.c_str());
    EXPECT_EQ(cut.size(), 2047u);
    EXPECT_EQ(cut, L"<" + std::wstring(2046, L'q'));
    EXPECT_EQ(hlx::format_wstring(nullptr), L"");
}

} // namespace
