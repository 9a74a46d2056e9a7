#include "core/tokenizer.h"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/casename.h"

namespace {

TEST(Tokenizer, RunsOfDelimitersGiveNoEmptyTokens)
{
    HLX::Tokenizer tok("  \t alpha \t  beta\r\n");
    EXPECT_EQ(tok.GetTokenCount(), 2u);
    hlx::fixed_string a, b, c;
    tok >> a >> b;
    EXPECT_TRUE(tok.IsOk());
    EXPECT_EQ(a, "alpha");
    EXPECT_EQ(b, "beta");
    tok >> c;
    EXPECT_FALSE(tok.IsOk());
    EXPECT_TRUE(c.empty());
}

TEST(Tokenizer, CustomDelimitersAndEmbeddedNul)
{
    HLX::Tokenizer tok;
    tok.SetDelimiters("|");
    tok.SetText("|Live||Live Server|live| ");
    EXPECT_EQ(tok.GetTokenCount(), 4u);
    EXPECT_STREQ(tok.NextToken(), "Live");
    EXPECT_STREQ(tok.NextToken(), "Live Server");
    EXPECT_STREQ(tok.NextToken(), "live");
    EXPECT_STREQ(tok.NextToken(), " ");
    EXPECT_EQ(tok.NextToken(), nullptr);

    hlx::fixed_string withNul;
    withNul.assign("one\0two", 7);
    tok.SetDelimiters(nullptr); // back to the default set
    tok.SetText(withNul);
    EXPECT_EQ(tok.GetTokenCount(), 2u);
    EXPECT_STREQ(tok.NextToken(), "one");
    EXPECT_STREQ(tok.NextToken(), "two");
}

// Each case named by its token, byte for byte.
struct ByToken {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return "Token_" + zarntest::ValueName(info.param.token);
    }
};

struct U64Case {
    const char* token;
    uint64_t value;
    bool ok;
};

class TokenizerU64 : public ::testing::TestWithParam<U64Case> {};

TEST_P(TokenizerU64, ParsesWholeTokensOnly)
{
    HLX::Tokenizer tok(GetParam().token);
    uint64_t v = 777;
    tok >> v;
    EXPECT_EQ(tok.IsOk(), GetParam().ok);
    EXPECT_EQ(v, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenizerU64,
                         ::testing::Values(U64Case{"12", 12, true}, U64Case{"12x", 12, false},
                                           U64Case{"0", 0, true}, U64Case{"x", 0, false},
                                           U64Case{"18446744073709551615", UINT64_MAX, true},
                                           U64Case{"18446744073709551616", UINT64_MAX, false},
                                           U64Case{"-5", uint64_t(-5), false}, U64Case{"+7", 7, true},
                                           U64Case{"0x10", 0, false}, U64Case{"", 777, false}),
                         ByToken());

struct LongCase {
    const char* token;
    long value;
    bool ok;
};

class TokenizerLong : public ::testing::TestWithParam<LongCase> {};

TEST_P(TokenizerLong, ParsesWholeTokensOnly)
{
    HLX::Tokenizer tok(GetParam().token);
    long v = 777;
    tok >> v;
    EXPECT_EQ(tok.IsOk(), GetParam().ok);
    EXPECT_EQ(v, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenizerLong,
                         ::testing::Values(LongCase{"-42", -42, true}, LongCase{"42", 42, true},
                                           LongCase{"4.5", 4, false}, LongCase{"abc", 0, false},
                                           LongCase{"99999999999999999999", LONG_MAX, false}),
                         ByToken());

struct FloatCase {
    const char* token;
    float value;
    bool ok;
};

class TokenizerFloat : public ::testing::TestWithParam<FloatCase> {};

TEST_P(TokenizerFloat, RefusesWhatAFloatCannotHold)
{
    HLX::Tokenizer tok(GetParam().token);
    float v = 777.0f;
    tok >> v;
    EXPECT_EQ(tok.IsOk(), GetParam().ok);
    EXPECT_FLOAT_EQ(v, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, TokenizerFloat,
                         ::testing::Values(FloatCase{"1.5", 1.5f, true}, FloatCase{"-0.25", -0.25f, true},
                                           FloatCase{"2.5kb", 2.5f, false}, FloatCase{"nan", 0.0f, false},
                                           FloatCase{"inf", 0.0f, false}, FloatCase{"1e300", FLT_MAX, false},
                                           FloatCase{"-1e300", -FLT_MAX, false}, FloatCase{"1e-300", 0.0f, true}),
                         ByToken());

TEST(Tokenizer, FailureSticksAcrossChainedExtractions)
{
    HLX::Tokenizer tok("file.dat 12x 34 5");
    hlx::string name;
    uint64_t size = 0, next = 0;
    tok >> name >> size >> next;
    EXPECT_FALSE(tok.IsOk());
    EXPECT_EQ(name, "file.dat");
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(next, 34u);
    tok >> HLX::Tokenizer::skip;
    EXPECT_FALSE(tok.IsOk());

    tok.Rewind();
    EXPECT_TRUE(tok.IsOk());
    long last = 0;
    tok >> HLX::Tokenizer::skip >> HLX::Tokenizer::skip >> HLX::Tokenizer::skip >> last;
    EXPECT_TRUE(tok.IsOk());
    EXPECT_EQ(last, 5);
}

TEST(Tokenizer, ManyAndLongTokens)
{
    std::string line;
    for (int i = 0; i < 40; ++i)
        line += "token_number_" + std::to_string(i) + "_with_a_long_tail ";
    HLX::Tokenizer tok(line.c_str());
    ASSERT_EQ(tok.GetTokenCount(), 40u);
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(std::string(tok.NextToken()), "token_number_" + std::to_string(i) + "_with_a_long_tail");
    EXPECT_TRUE(tok.IsOk());
}

TEST(Tokenizer, CopyReadsItsOwnBuffer)
{
    auto original = std::make_unique<HLX::Tokenizer>("patch 1.0.1 1.0.2 and more words to read");
    original->NextToken();
    HLX::Tokenizer copy(*original);
    HLX::Tokenizer assigned;
    assigned = *original;
    original.reset(); // a copy pointing into the original would now read freed memory

    hlx::fixed_string from, to;
    copy >> from >> to;
    EXPECT_TRUE(copy.IsOk());
    EXPECT_EQ(from, "1.0.1");
    EXPECT_EQ(to, "1.0.2");
    EXPECT_STREQ(assigned.NextToken(), "1.0.1");
    EXPECT_EQ(assigned.GetTokenCount(), 8u);

    assigned = assigned;
    EXPECT_STREQ(assigned.NextToken(), "1.0.2");
}

TEST(Tokenizer, CopyKeepsTheTokensOfItsOwnSplit)
{
    HLX::Tokenizer tok;
    tok.SetDelimiters(",");
    tok.SetText("a b,c");
    tok.SetDelimiters(" "); // applies from the next split only
    HLX::Tokenizer copy(tok);
    EXPECT_STREQ(copy.NextToken(), "a b");
    EXPECT_STREQ(copy.NextToken(), "c");
    copy.Rewind();
    EXPECT_STREQ(copy.NextToken(), "a");
}

} // namespace
