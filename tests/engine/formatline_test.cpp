#include "formatline.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

namespace {

using HLX::kFormatLineKeepsCr;
using HLX::kFormatLineNeedsBreak;
using HLX::kFormatLineSkipsTooLong;

// Every result of reading text with rules into a buffer of size bytes: "line" for a line, "long"
// for an over-long one, "cut" for a cut one, up to the end.
std::string ReadAll(const std::string& text, unsigned rules, unsigned size = HLX::kFormatLineSize)
{
    std::string copy = text;
    FILE* in = fmemopen(copy.empty() ? nullptr : &copy[0], copy.size(), "r");
    if (!in)
        return "(no stream)";
    std::string out;
    std::string line(size, '\0');
    for (int i = 0; i < 20; ++i) {
        HLX::FormatLineResult r = HLX::ReadFormatLine(in, &line[0], size, rules);
        if (r == HLX::kFormatLineEnd)
            break;
        if (r == HLX::kFormatLineOk) {
            out.append(1, '[').append(line.c_str()).append(1, ']');
            continue;
        }
        out += r == HLX::kFormatLineTooLong ? "long" : "cut";
        EXPECT_EQ('\0', line[0]) << "an unusable line leaves the buffer empty";
    }
    fclose(in);
    return out;
}

struct LineCase {
    const char* what;
    std::string text;
    unsigned rules;
    std::string read;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.what;
}

class FormatLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(FormatLineTest, ReadsByItsRules)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(c.read, ReadAll(c.text, c.rules));
}

const std::string k1023(1023, 'x');

INSTANTIATE_TEST_SUITE_P(Texts, FormatLineTest, testing::Values(
    LineCase{"breaks", "a\r\nb\nc", 0, "[a][b][c]"},
    LineCase{"empty lines", "\n\r\n", 0, "[][]"},
    LineCase{"one cr goes with the break", "a\r\r\n", 0, "[a\r]"},
    LineCase{"cr at the end of the text", "a\r", 0, "[a]"},
    LineCase{"cr inside stays", "a\rb\n", 0, "[a\rb]"},
    LineCase{"cr kept", "a\r\nb", kFormatLineKeepsCr, "[a\r][b]"},
    LineCase{"longest line", k1023 + "\ny", 0, "[" + k1023 + "][y]"},
    LineCase{"longest line with crlf", k1023 + "\r\ny", 0, "[" + k1023 + "][y]"},
    LineCase{"longest line with cr at the end", k1023 + "\r", 0, "[" + k1023 + "]"},
    LineCase{"kept cr counts", k1023 + "\r\ny", kFormatLineKeepsCr, "long[y]"},
    LineCase{"one character more", k1023 + "x\ny", 0, "long[y]"},
    LineCase{"cr then more", k1023 + "\rx\ny", 0, "long[y]"},
    LineCase{"tail is no line", std::string(1500, 'x') + "tail\nnext\n", 0, "long[next]"},
    LineCase{"nul refuses the line", std::string("a\0b\nc\n", 6), 0, "long[c]"},
    LineCase{"nul at the start", std::string("\0\nc", 3), kFormatLineKeepsCr, "long[c]"},
    LineCase{"nul after a full buffer", k1023 + std::string("\0\nc", 3), 0, "long[c]"},
    LineCase{"over-long skipped", "a\n" + std::string(2000, 'z') + "\nb\n", kFormatLineSkipsTooLong, "[a][b]"},
    LineCase{"nul skipped", std::string("\0\nb", 3), kFormatLineSkipsTooLong, "[b]"},
    LineCase{"last line without break", "a\nb", kFormatLineNeedsBreak, "[a]cut"},
    LineCase{"every line with its break", "a\nb\n", kFormatLineNeedsBreak, "[a][b]"},
    LineCase{"nothing", "", 0, ""}),
    [](const testing::TestParamInfo<LineCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            name += (*p == ' ' || *p == '-') ? '_' : *p;
        return name;
    });

TEST(FormatLine, TheBufferSizeSetsTheLongestLine)
{
    EXPECT_EQ("[abc]long[d]", ReadAll("abc\nabcd\nd", 0, 4));
}

} // namespace
