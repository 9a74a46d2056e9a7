/*
 * Computes SHA-1 digests with a block compression function chosen once per process: the SHA
 * extension instructions on x86 CPUs that report them, otherwise a portable loop. sha1::input
 * buffers a partial block in block, sends whole blocks straight to the compressor and counts bytes
 * in count. result pads and compresses the final block, writes the digest bytes over H and sets
 * kComputed; after that, input refuses more data and result returns the same bytes. The HLX
 * helpers convert a 20-byte digest to and from 40 lowercase hex characters.
 */
#include "core/sha1.h"

#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define HLX_SHA1_X86 1
#endif

namespace hlx {

namespace {

inline uint32_t Rotl(uint32_t x, int n)
{
    // Called only with n of 1, 5 and 30.
    return (x << n) | (x >> (32 - n));
}

inline uint32_t LoadBigEndian(const unsigned char* p)
{
    // The first byte is the most significant: bytes 01 02 03 04 give 0x01020304.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

#ifdef HLX_SHA1_X86

// One group of four rounds: e gets the next message words added to the rotated A of the group
// before the previous one, then four rounds of function F.
#define HLX_SHA1_ROUNDS4(F, W)                  \
    e = _mm_sha1nexte_epu32(prev, W);           \
    prev = abcd;                                \
    abcd = _mm_sha1rnds4_epu32(abcd, e, F);

// The next four message words into Wa from the sixteen before them (Wa oldest, Wd newest).
#define HLX_SHA1_SCHEDULE(Wa, Wb, Wc, Wd) \
    Wa = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(Wa, Wb), Wc), Wd);

// Runs the 80 rounds as twenty groups of four. The first four groups use the loaded words; each
// later group first rebuilds one of m0..m3 from the four before it, so four registers hold the
// whole schedule. The immediate 0 to 3 selects the round function and constant for rounds 0-19,
// 20-39, 40-59 and 60-79.
__attribute__((target("sha,sse4.1"))) void CompressSha(uint32_t state[5], const unsigned char* blocks,
                                                       size_t count)
{
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // The five state words are rearranged into the register layout the SHA instructions use: A..D
    // in one register and E in the top lane of another. The end of the function undoes this.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

    for (; count > 0; --count, blocks += 64) {
        // Saved for the feed-forward addition after the block.
        const __m128i abcdSaved = abcd;
        const __m128i e0Saved = e0;
        const __m128i* in = reinterpret_cast<const __m128i*>(blocks);
        __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(in + 0), byteSwap);
        __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), byteSwap);
        __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), byteSwap);
        __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), byteSwap);
        __m128i e;
        __m128i prev = abcd;

        // The first group adds E to the message words directly, because there is no earlier A to
        // rotate yet.
        e = _mm_add_epi32(e0, m0);
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        HLX_SHA1_ROUNDS4(0, m1)
        HLX_SHA1_ROUNDS4(0, m2)
        HLX_SHA1_ROUNDS4(0, m3)
        HLX_SHA1_SCHEDULE(m0, m1, m2, m3) HLX_SHA1_ROUNDS4(0, m0)
        HLX_SHA1_SCHEDULE(m1, m2, m3, m0) HLX_SHA1_ROUNDS4(1, m1)
        HLX_SHA1_SCHEDULE(m2, m3, m0, m1) HLX_SHA1_ROUNDS4(1, m2)
        HLX_SHA1_SCHEDULE(m3, m0, m1, m2) HLX_SHA1_ROUNDS4(1, m3)
        HLX_SHA1_SCHEDULE(m0, m1, m2, m3) HLX_SHA1_ROUNDS4(1, m0)
        HLX_SHA1_SCHEDULE(m1, m2, m3, m0) HLX_SHA1_ROUNDS4(1, m1)
        HLX_SHA1_SCHEDULE(m2, m3, m0, m1) HLX_SHA1_ROUNDS4(2, m2)
        HLX_SHA1_SCHEDULE(m3, m0, m1, m2) HLX_SHA1_ROUNDS4(2, m3)
        HLX_SHA1_SCHEDULE(m0, m1, m2, m3) HLX_SHA1_ROUNDS4(2, m0)
        HLX_SHA1_SCHEDULE(m1, m2, m3, m0) HLX_SHA1_ROUNDS4(2, m1)
        HLX_SHA1_SCHEDULE(m2, m3, m0, m1) HLX_SHA1_ROUNDS4(2, m2)
        HLX_SHA1_SCHEDULE(m3, m0, m1, m2) HLX_SHA1_ROUNDS4(3, m3)
        HLX_SHA1_SCHEDULE(m0, m1, m2, m3) HLX_SHA1_ROUNDS4(3, m0)
        HLX_SHA1_SCHEDULE(m1, m2, m3, m0) HLX_SHA1_ROUNDS4(3, m1)
        HLX_SHA1_SCHEDULE(m2, m3, m0, m1) HLX_SHA1_ROUNDS4(3, m2)
        HLX_SHA1_SCHEDULE(m3, m0, m1, m2) HLX_SHA1_ROUNDS4(3, m3)

        e0 = _mm_sha1nexte_epu32(prev, e0Saved);
        // Feed-forward: the last group's A and the saved E give the new E, and the saved A..D are
        // added to the new ones, as the portable loop adds a..e into state.
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#undef HLX_SHA1_ROUNDS4
#undef HLX_SHA1_SCHEDULE

// Needs SSSE3 for the byte shuffle, SSE4.1 for the lane extract and the SHA extension itself; a
// missing CPUID leaf counts as no.
bool HasShaInstructions()
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    const bool sha = b & (1u << 29);
    return ssse3 && sse41 && sha;
}

#endif // HLX_SHA1_X86

sha1_compress_function Choose()
{
    sha1_compress_function hardware = sha1_compress_hardware();
    return hardware ? hardware : sha1_compress_portable;
}

} // namespace

void sha1_compress_portable(uint32_t state[5], const unsigned char* blocks, size_t count)
{
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = LoadBigEndian(blocks + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (int t = 0; t < 80; ++t) {
            uint32_t wt;
            if (t < 16) {
                wt = w[t];
            } else {
                // From round 16 on, w is a ring of 16 words: (t+13)&15 holds w[t-3], (t+8)&15
                // holds w[t-8], (t+2)&15 holds w[t-14] and t&15 holds w[t-16], which the new word
                // overwrites. At t=16 this is w[13]^w[8]^w[2]^w[0], stored in w[0].
                wt = Rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
                w[t & 15] = wt;
            }
            uint32_t f, k;
            // The four bands of 20 rounds, each with its own function and constant.
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            uint32_t temp = Rotl(a, 5) + f + e + wt + k;
            e = d;
            d = c;
            c = Rotl(b, 30);
            b = a;
            a = temp;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

sha1_compress_function sha1_compress_hardware()
{
#ifdef HLX_SHA1_X86
    // CPUID is queried once, at the first call; C++ initializes the static only once even when
    // threads race.
    static const bool available = HasShaInstructions();
    return available ? CompressSha : nullptr;
#else
    return nullptr;
#endif
}

sha1_compress_function sha1_compress_selected()
{
    static const sha1_compress_function chosen = Choose();
    return chosen;
}

void sha1::reset()
{
    H[0] = 0x67452301;
    H[1] = 0xEFCDAB89;
    H[2] = 0x98BADCFE;
    H[3] = 0x10325476;
    H[4] = 0xC3D2E1F0;
    count = 0;
    // index is the number of bytes buffered in block.
    index = 0;
    flags = 0;
}

uint32_t sha1::input(const void* data, size_t length)
{
    // Null data, empty data, or a hash that is already corrupted or finished returns UINT32_MAX
    // and changes nothing.
    if (!data || length == 0 || (flags & (kCorrupted | kComputed)))
        return UINT32_MAX;
    // Overflowing the byte count marks the hash corrupted, so result returns null from then on.
    if (length > UINT64_MAX - count) {
        flags |= kCorrupted;
        return UINT32_MAX;
    }
    count += length;

    const sha1_compress_function compress = sha1_compress_selected();
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (index > 0) {
        // For example, index 60 and length 10: 4 bytes complete the block, it is compressed, and 6
        // bytes go on.
        size_t take = 64 - index < length ? 64 - index : length;
        memcpy(block + index, p, take);
        index += static_cast<uint32_t>(take);
        p += take;
        length -= take;
        if (index < 64)
            return 0;
        compress(H, block, 1);
        index = 0;
    }
    // Whole blocks go straight from the caller's buffer.
    if (length >= 64) {
        size_t blocks = length / 64;
        compress(H, p, blocks);
        p += blocks * 64;
        length -= blocks * 64;
    }
    // A tail shorter than 64 bytes waits in block for more input or for result.
    if (length > 0) {
        memcpy(block, p, length);
        index = static_cast<uint32_t>(length);
    }
    return 0;
}

const unsigned char* sha1::result()
{
    if (flags & kCorrupted)
        return nullptr;
    if (!(flags & kComputed)) {
        const sha1_compress_function compress = sha1_compress_selected();
        uint32_t i = index;
        // The 0x80 marker goes right after the last message byte.
        block[i++] = 0x80;
        // If the marker leaves fewer than 8 bytes for the length, the rest of this block is zeroed
        // and compressed, and the length goes into a fresh block. At index 60, bytes 61-63 are
        // zeroed, the block is compressed, and bytes 0-55 of the next block are zeroed.
        if (index >= 56) {
            memset(block + i, 0, 64 - i);
            compress(H, block, 1);
            i = 0;
        }
        memset(block + i, 0, 56 - i);
        // The byte count, not the bit count; bits 32-55 are left out.
        block[56] = static_cast<unsigned char>(count >> 56);
        block[57] = 0;
        block[58] = 0;
        block[59] = 0;
        block[60] = static_cast<unsigned char>(count >> 24);
        block[61] = static_cast<unsigned char>(count >> 16);
        block[62] = static_cast<unsigned char>(count >> 8);
        block[63] = static_cast<unsigned char>(count);
        compress(H, block, 1);
        index = 0;

        // The buffered data and count are cleared once they are used.
        memset(block, 0, sizeof(block));
        count = 0;
        unsigned char digest[20];
        for (int w = 0; w < 5; ++w) {
            digest[4 * w + 0] = static_cast<unsigned char>(H[w] >> 24);
            digest[4 * w + 1] = static_cast<unsigned char>(H[w] >> 16);
            digest[4 * w + 2] = static_cast<unsigned char>(H[w] >> 8);
            digest[4 * w + 3] = static_cast<unsigned char>(H[w]);
        }
        // From here H holds the 20 digest bytes, most significant byte of each word first, not the
        // state words. Because kComputed is set, later calls return these bytes without
        // compressing again.
        memcpy(H, digest, sizeof(digest));
        flags |= kComputed;
    }
    return reinterpret_cast<const unsigned char*>(H);
}

} // namespace hlx

namespace HLX {

char HexDigitChar(unsigned value)
{
    return "0123456789abcdef"[value & 15];
}

unsigned char HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned char>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned char>(c - 'a' + 10);
    // Any other character, uppercase hex included, gives 0xFF.
    return 0xFF;
}

void DigestToText(const unsigned char* digest, char* text)
{
    // High nibble first: 0xA5 becomes "a5". text needs room for 41 characters.
    for (int i = 0; i < 20; ++i) {
        text[2 * i] = HexDigitChar(digest[i] >> 4);
        text[2 * i + 1] = HexDigitChar(digest[i] & 15);
    }
    text[40] = '\0';
}

void TextToDigest(const char* text, unsigned char* digest)
{
    if (!text)
        return;
    // Reads at most 40 characters and drops an odd last one, so "abcde" writes 2 bytes and leaves
    // the rest of digest unchanged.
    size_t n = strnlen(text, 40) & ~size_t(1);
    for (size_t i = 0; i < n; i += 2) {
        unsigned high = (HexDigitValue(text[i]) * 16u) & 0xFFu;
        digest[i / 2] = static_cast<unsigned char>(high | HexDigitValue(text[i + 1]));
    }
}

} // namespace HLX
