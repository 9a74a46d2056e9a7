// Digest throughput: the engine's digest against OpenSSL's SHA-1 over the same buffer, fed in
// the same input sizes. The two digests differ by design (the length field), so only time is
// compared; the engine's two compression functions are checked to agree on the same data.
#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "benchutil.h"
#include "core/sha1.h"

namespace zarnbench {

namespace {

const size_t kInputSize = 64 * 1024;

double TimeEngine(const unsigned char* data, size_t size, unsigned char* digest)
{
    double start = Now();
    hlx::sha1 context;
    for (size_t at = 0; at < size; at += kInputSize)
        context.input(data + at, size - at < kInputSize ? size - at : kInputSize);
    const unsigned char* result = context.result();
    double seconds = Now() - start;
    memcpy(digest, result ? result : reinterpret_cast<const unsigned char*>("????????????????????"), 20);
    return seconds;
}

double TimeOpenSsl(const unsigned char* data, size_t size, unsigned char* digest)
{
    double start = Now();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
    for (size_t at = 0; at < size; at += kInputSize)
        EVP_DigestUpdate(context, data + at, size - at < kInputSize ? size - at : kInputSize);
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    return Now() - start;
}

// The hardware and portable compressions over the same blocks give the same chaining words.
bool CompressionsAgree(const unsigned char* data, size_t blocks)
{
    hlx::sha1_compress_function hardware = hlx::sha1_compress_hardware();
    if (!hardware)
        return true;
    uint32_t a[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    uint32_t b[5];
    memcpy(b, a, sizeof a);
    hardware(a, data, blocks);
    hlx::sha1_compress_portable(b, data, blocks);
    return memcmp(a, b, sizeof a) == 0;
}

} // namespace

// digest [MiB] [rounds]: best of the rounds for each side, run alternately.
int RunDigest(int argc, char** argv)
{
    size_t mib = argc > 0 ? size_t(atol(argv[0])) : 256;
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    if (mib == 0 || rounds <= 0) {
        fprintf(stderr, "usage: digest [MiB] [rounds]\n");
        return 2;
    }
    size_t size = mib * 1024 * 1024;
    std::vector<unsigned char> buffer(size);
    Random random(1);
    random.Fill(buffer.data(), size);

    double bestEngine = 1e9, bestOpenSsl = 1e9;
    unsigned char digest[64];
    unsigned sink = 0;
    for (int i = 0; i < rounds; ++i) {
        double e = TimeEngine(buffer.data(), size, digest);
        sink += digest[0];
        double o = TimeOpenSsl(buffer.data(), size, digest);
        sink += digest[0];
        if (e < bestEngine)
            bestEngine = e;
        if (o < bestOpenSsl)
            bestOpenSsl = o;
    }
    Report("compress", hlx::sha1_compress_hardware() && hlx::sha1_compress_selected() == hlx::sha1_compress_hardware()
                           ? "hardware"
                           : "portable");
    Report("compress_agree", CompressionsAgree(buffer.data(), 16384) ? "yes" : "NO");
    Report("bytes", uint64_t(size));
    Report("engine_seconds", bestEngine);
    Report("openssl_seconds", bestOpenSsl);
    Report("sink", uint64_t(sink));
    return 0;
}

} // namespace zarnbench
