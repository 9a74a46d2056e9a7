#include "core/sha1.h"

#include <gtest/gtest.h>
// SHA1_Transform is deprecated in OpenSSL 3 but is the block function the reference below needs.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string DigestText(const unsigned char* digest)
{
    char text[41];
    HLX::DigestToText(digest, text);
    return text;
}

std::string Hash(const std::string& message)
{
    hlx::sha1 ctx;
    if (!message.empty()) {
        EXPECT_EQ(0u, ctx.input(message.data(), message.size()));
    }
    const unsigned char* digest = ctx.result();
    EXPECT_NE(nullptr, digest);
    return digest ? DigestText(digest) : std::string();
}

// The digest written out block by block with the given compression, padding included: a second,
// independent account of the byte-count length field.
std::string ReferenceDigest(hlx::sha1_compress_function compress, const std::vector<unsigned char>& message)
{
    uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::vector<unsigned char> padded(message);
    padded.push_back(0x80);
    while (padded.size() % 64 != 56)
        padded.push_back(0);
    const uint64_t n = message.size();
    for (int shift = 56; shift >= 0; shift -= 8)
        padded.push_back(static_cast<unsigned char>(n >> shift));
    compress(state, padded.data(), padded.size() / 64);
    unsigned char digest[20];
    for (int w = 0; w < 5; ++w)
        for (int b = 0; b < 4; ++b)
            digest[4 * w + b] = static_cast<unsigned char>(state[w] >> (24 - 8 * b));
    return DigestText(digest);
}

// The digest from OpenSSL's block function with the variant's padding written out here, apart from
// the project's own compression and padding: the byte count, its bits 32-55 left out, big-endian.
std::string OpenSslVariantDigest(const std::string& message)
{
    SHA_CTX ctx;
    SHA1_Init(&ctx);
    std::string padded = message + '\x80';
    while (padded.size() % 64 != 56)
        padded.push_back('\0');
    const uint64_t n = message.size();
    const unsigned char length[8] = {static_cast<unsigned char>(n >> 56), 0, 0, 0,
                                      static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
                                      static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
    padded.append(reinterpret_cast<const char*>(length), sizeof length);
    for (size_t at = 0; at < padded.size(); at += 64)
        SHA1_Transform(&ctx, reinterpret_cast<const unsigned char*>(padded.data() + at));
    unsigned char digest[20];
    const uint32_t state[5] = {ctx.h0, ctx.h1, ctx.h2, ctx.h3, ctx.h4};
    for (int w = 0; w < 5; ++w)
        for (int b = 0; b < 4; ++b)
            digest[4 * w + b] = static_cast<unsigned char>(state[w] >> (24 - 8 * b));
    return DigestText(digest);
}

TEST(Sha1Variant, KnownDigests)
{
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "ffc36030cd405c2dfd8be8ab34e4ded35c034af8"},
        {std::string(55, 'a'), "cd8009947f52063b54d3cb78962892dcdab67551"},
        {std::string(56, 'a'), "155dea90bc29bd9310c1470567b0e0a6657d65dc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.digest, Hash(c.message)) << c.message.size() << " bytes";
}

TEST(Sha1Variant, DiffersFromStandardForNonEmptyInput)
{
    // Standard SHA-1 of "abc" puts the bit count 0x18 in the length field.
    EXPECT_NE("a9993e364706816aba3e25717850c26c9cd0d89d", Hash("abc"));
}

TEST(Sha1Variant, SplitInputGivesTheSameDigest)
{
    std::mt19937 rng(7);
    std::string message(1000, '\0');
    for (char& c : message)
        c = static_cast<char>(rng());
    const std::string whole = Hash(message);

    for (size_t piece : {1u, 3u, 63u, 64u, 65u, 127u, 500u}) {
        hlx::sha1 ctx;
        for (size_t at = 0; at < message.size(); at += piece) {
            size_t n = std::min(piece, message.size() - at);
            ASSERT_EQ(0u, ctx.input(message.data() + at, n));
        }
        EXPECT_EQ(whole, DigestText(ctx.result())) << "pieces of " << piece;
    }
}

TEST(Sha1Variant, MatchesBlockwiseReferenceOverManyLengths)
{
    std::mt19937 rng(11);
    for (size_t len = 0; len <= 300; ++len) {
        std::vector<unsigned char> message(len);
        for (auto& b : message)
            b = static_cast<unsigned char>(rng());
        EXPECT_EQ(ReferenceDigest(hlx::sha1_compress_portable, message),
                  Hash(std::string(message.begin(), message.end())))
            << len << " bytes";
    }
}

TEST(Sha1Variant, MatchesOpenSslForLargeInputs)
{
    // Lengths from 64 KiB up whose length-field bytes all differ, so that any byte of the count put
    // in the wrong place changes the digest; one also needs a second padding block.
    std::mt19937 rng(3);
    for (size_t len : {size_t(0x10000), size_t(0x10000 + 57), size_t(0x0102A3), size_t(0x01020304)}) {
        std::string message(len, '\0');
        for (char& c : message)
            c = static_cast<char>(rng());
        EXPECT_EQ(OpenSslVariantDigest(message), Hash(message)) << len << " bytes";
    }
}

TEST(Sha1Variant, HardwareCompressionMatchesPortable)
{
    hlx::sha1_compress_function hardware = hlx::sha1_compress_hardware();
    if (!hardware)
        GTEST_SKIP() << "no SHA instructions on this processor";
    EXPECT_EQ(hardware, hlx::sha1_compress_selected());

    std::mt19937 rng(5);
    std::vector<unsigned char> data(64 * 40);
    for (auto& b : data)
        b = static_cast<unsigned char>(rng());
    for (size_t blocks = 1; blocks <= 40; ++blocks) {
        uint32_t a[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
        uint32_t b[5];
        for (int i = 0; i < 5; ++i)
            a[i] ^= static_cast<uint32_t>(rng());
        std::memcpy(b, a, sizeof(a));
        hlx::sha1_compress_portable(a, data.data() + 7, blocks - 1); // also an unaligned start
        hardware(b, data.data() + 7, blocks - 1);
        hlx::sha1_compress_portable(a, data.data(), blocks);
        hardware(b, data.data(), blocks);
        EXPECT_EQ(0, std::memcmp(a, b, sizeof(a))) << blocks << " blocks";
    }
    for (size_t len = 0; len <= 1100; len += 13) {
        std::vector<unsigned char> message(data.begin(), data.begin() + len);
        EXPECT_EQ(ReferenceDigest(hlx::sha1_compress_portable, message), ReferenceDigest(hardware, message));
    }
}

TEST(Sha1Variant, RefusalsLeaveTheContextAlone)
{
    hlx::sha1 ctx;
    ASSERT_EQ(0u, ctx.input("ab", 2));
    EXPECT_EQ(UINT32_MAX, ctx.input("x", 0));
    EXPECT_EQ(UINT32_MAX, ctx.input(nullptr, 5));
    ASSERT_EQ(0u, ctx.input("c", 1));
    const unsigned char* first = ctx.result();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("ffc36030cd405c2dfd8be8ab34e4ded35c034af8", DigestText(first));

    // Input after the result is refused; the result stays the same bytes.
    EXPECT_EQ(UINT32_MAX, ctx.input("d", 1));
    const unsigned char* second = ctx.result();
    EXPECT_EQ(first, second);
    EXPECT_EQ("ffc36030cd405c2dfd8be8ab34e4ded35c034af8", DigestText(second));

    ctx.reset();
    EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", DigestText(ctx.result()));
}

TEST(DigestText, HexDigits)
{
    for (unsigned v = 0; v < 16; ++v) {
        char c = HLX::HexDigitChar(v);
        EXPECT_EQ("0123456789abcdef"[v], c);
        EXPECT_EQ(v, HLX::HexDigitValue(c));
    }
    for (char c : std::string("ABCDEFgG /:@`\0", 14))
        EXPECT_EQ(0xFF, HLX::HexDigitValue(c)) << int(c);
}

TEST(DigestText, RoundTrip)
{
    unsigned char digest[20];
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<unsigned char>(i * 13 + 0xA0);
    char text[41];
    std::memset(text, 'x', sizeof(text));
    HLX::DigestToText(digest, text);
    EXPECT_EQ(40u, std::strlen(text));
    unsigned char back[20] = {};
    HLX::TextToDigest(text, back);
    EXPECT_EQ(0, std::memcmp(digest, back, 20));
}

TEST(DigestText, TextToDigestEdgeCases)
{
    struct Case {
        const char* text;
        std::vector<unsigned char> expected; // the 20 bytes after reading into a buffer of 0x11
    } cases[] = {
        // Upper case is not a digit: (0xFF * 16) mod 256 | 0xFF.
        {"ABCD", {0xFF, 0xFF}},
        {"a", {}},
        {"", {}},
        {"0fz1", {0x0F, 0xF1}},
        {"g0", {0xF0}},
        {"123", {0x12}},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> digest(20, 0x11);
        HLX::TextToDigest(c.text, digest.data());
        std::vector<unsigned char> expected(c.expected);
        expected.resize(20, 0x11);
        EXPECT_EQ(expected, digest) << '"' << c.text << '"';
    }

    // 39 characters: 19 bytes written; longer texts: only the first 40 characters read.
    std::vector<unsigned char> digest(21, 0x11);
    HLX::TextToDigest(std::string(39, 'e').c_str(), digest.data());
    EXPECT_EQ(0xEE, digest[18]);
    EXPECT_EQ(0x11, digest[19]);
    std::fill(digest.begin(), digest.end(), 0x11);
    HLX::TextToDigest(std::string(60, '7').c_str(), digest.data());
    EXPECT_EQ(0x77, digest[19]);
    EXPECT_EQ(0x11, digest[20]);
}

} // namespace
