#pragma once
// The content digest of the system and its text form.
//
// The digest is SHA-1 with one difference in the final padding: the length field carries the
// message length in bytes, not bits, and only bits 56-63 and 0-31 of that count. Every stored
// digest is made this way, so it must stay exactly as it is.
#include <stddef.h>
#include <stdint.h>

namespace hlx {

class sha1 {
public:
    sha1() { reset(); }

    void reset();
    // 0 on success; all ones (refused, nothing taken in) for null data, length 0, or a context
    // that is corrupted or already computed. A byte count that wraps corrupts the context.
    uint32_t input(const void* data, size_t length);
    // The 20 digest bytes (null when corrupted); later calls return the same bytes.
    const unsigned char* result();

private:
    enum { kCorrupted = 1, kComputed = 2 };

    uint32_t H[5];          // the chaining words; after result() the 20 digest bytes
    uint64_t count;         // message bytes taken in
    uint32_t index;         // bytes in the pending block
    unsigned char block[64];
    uint32_t flags;
};

// The compression function over whole 64-byte blocks. Chosen once at run time: the processor's
// SHA instructions when it has them, the portable code otherwise.
using sha1_compress_function = void (*)(uint32_t state[5], const unsigned char* blocks, size_t count);

void sha1_compress_portable(uint32_t state[5], const unsigned char* blocks, size_t count);
// Null when this processor (or build) has no SHA instructions.
sha1_compress_function sha1_compress_hardware();
// What every hlx::sha1 uses.
sha1_compress_function sha1_compress_selected();

} // namespace hlx

namespace HLX {

// 0-15 to '0'..'9', 'a'..'f'.
char HexDigitChar(unsigned value);
// '0'..'9' and 'a'..'f' to 0-15; anything else (upper case included) to 0xFF.
unsigned char HexDigitValue(char c);

// 40 lower-case hex characters and a NUL: text holds 41 bytes.
void DigestToText(const unsigned char* digest, char* text);
// Reads pairs of hex characters (at most 40, an odd last one ignored) into digest; bytes beyond
// the text are left as they were. Non-digits are not reported (see HexDigitValue).
void TextToDigest(const char* text, unsigned char* digest);

} // namespace HLX

using HLX::DigestToText;
using HLX::TextToDigest;
