#include "base/wholefile.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "base/filehandle.h"
#include "support/tempdir.h"

namespace {

using HLX::kWholeFileSizedFirst;
using HLX::ReadWholeFile;

// Collects what the reader hands over; refuses once it would hold more than room bytes.
struct Collected {
    std::string bytes;
    size_t room = SIZE_MAX;
    int calls = 0;
};

bool Collect(void* context, const char* bytes, size_t size)
{
    Collected* c = static_cast<Collected*>(context);
    ++c->calls;
    if (size > c->room - c->bytes.size())
        return false;
    c->bytes.append(bytes, size);
    return true;
}

struct WholeFileCase {
    const char* name;
    std::string content;
    long startAt; // where the position stands before the read
    size_t limit;
    unsigned rules;
    size_t room;
    int result;
    std::string read; // what the sink holds afterwards
};

class WholeFileRead : public testing::TestWithParam<WholeFileCase> {};

TEST_P(WholeFileRead, HandsOverTheBytesWithinTheLimit)
{
    const WholeFileCase& c = GetParam();
    zarntest::TempDir dir;
    zarntest::WriteFile(dir / "f", c.content);
    HLX::FileHandle file(fopen((dir / "f").c_str(), "rb"));
    ASSERT_TRUE(file);
    ASSERT_EQ(0, fseek(file.Get(), c.startAt, SEEK_SET));
    Collected got;
    got.room = c.room;
    EXPECT_EQ(c.result, ReadWholeFile(file.Get(), c.limit, c.rules, Collect, &got));
    EXPECT_EQ(c.read, got.bytes);
}

const std::string kLarge = [] {
    std::string text(20000, 'x');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    return text;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeFileRead,
    testing::Values(
        WholeFileCase{"more_than_one_block", kLarge, 0, SIZE_MAX, 0, SIZE_MAX, 0, kLarge},
        WholeFileCase{"sized_more_than_one_block", kLarge, 0, SIZE_MAX, kWholeFileSizedFirst, SIZE_MAX, 0, kLarge},
        WholeFileCase{"nul_bytes_kept", std::string("a\0b", 3), 0, SIZE_MAX, 0, SIZE_MAX, 0, std::string("a\0b", 3)},
        WholeFileCase{"empty", "", 0, SIZE_MAX, 0, SIZE_MAX, 0, ""},
        WholeFileCase{"sized_empty", "", 0, SIZE_MAX, kWholeFileSizedFirst, SIZE_MAX, 0, ""},
        WholeFileCase{"at_the_limit", "0123456789", 0, 10, 0, SIZE_MAX, 0, "0123456789"},
        WholeFileCase{"past_the_limit", "0123456789x", 0, 10, 0, SIZE_MAX, EFBIG, ""},
        WholeFileCase{"sized_at_the_limit", "0123456789", 0, 10, kWholeFileSizedFirst, SIZE_MAX, 0, "0123456789"},
        WholeFileCase{"sized_one_past_the_limit_reads_nothing", "0123456789x", 0, 10, kWholeFileSizedFirst, SIZE_MAX,
                      EFBIG, ""},
        WholeFileCase{"past_a_limit_beyond_the_first_block", kLarge, 0, 9000, 0, SIZE_MAX, EFBIG,
                      kLarge.substr(0, 8192)},
        WholeFileCase{"sized_past_the_limit_reads_nothing", kLarge, 0, 9000, kWholeFileSizedFirst, SIZE_MAX, EFBIG,
                      ""},
        WholeFileCase{"from_the_position", "skip:rest", 5, SIZE_MAX, 0, SIZE_MAX, 0, "rest"},
        WholeFileCase{"sized_from_the_start", "skip:rest", 5, SIZE_MAX, kWholeFileSizedFirst, SIZE_MAX, 0,
                      "skip:rest"},
        WholeFileCase{"sink_refuses", kLarge, 0, SIZE_MAX, 0, 100, ENOMEM, ""}),
    [](const testing::TestParamInfo<WholeFileCase>& info) { return std::string(info.param.name); });

// A pipe cannot be sized: the sized read refuses it before it reads (and so never waits on it).
TEST(WholeFile, APipeReadsOnlyUnsized)
{
    for (unsigned rules : {0u, unsigned(kWholeFileSizedFirst)}) {
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        ASSERT_EQ(5, write(fds[1], "piped", 5));
        close(fds[1]);
        HLX::FileHandle in(fdopen(fds[0], "rb"));
        ASSERT_TRUE(in);
        Collected got;
        int result = ReadWholeFile(in.Get(), SIZE_MAX, rules, Collect, &got);
        if (rules == 0) {
            EXPECT_EQ(0, result);
            EXPECT_EQ("piped", got.bytes);
        } else {
            EXPECT_EQ(ESPIPE, result);
            EXPECT_EQ(0, got.calls);
        }
    }
}

TEST(WholeFile, AFolderIsAFailedRead)
{
    zarntest::TempDir dir;
    for (unsigned rules : {0u, unsigned(kWholeFileSizedFirst)}) {
        HLX::FileHandle folder(fopen(dir.path().c_str(), "rb"));
        ASSERT_TRUE(folder);
        Collected got;
        EXPECT_NE(0, ReadWholeFile(folder.Get(), SIZE_MAX, rules, Collect, &got)) << rules;
        EXPECT_EQ("", got.bytes);
    }
}

// A stream that says it holds more than it gives: a file cut while it is read.
struct CutStream {
    off_t claimed;
    off_t given;
    off_t at = 0;
};

ssize_t CutRead(void* cookie, char* buffer, size_t size)
{
    CutStream* s = static_cast<CutStream*>(cookie);
    size_t left = size_t(s->given > s->at ? s->given - s->at : 0);
    size_t n = size < left ? size : left;
    memset(buffer, 'c', n);
    s->at += off_t(n);
    return ssize_t(n);
}

int CutSeek(void* cookie, off64_t* offset, int whence)
{
    CutStream* s = static_cast<CutStream*>(cookie);
    s->at = whence == SEEK_END ? s->claimed + *offset : whence == SEEK_CUR ? s->at + *offset : *offset;
    *offset = s->at;
    return 0;
}

TEST(WholeFile, ASizedFileCutShortIsAFailedRead)
{
    CutStream stream{100, 40};
    cookie_io_functions_t io = {CutRead, nullptr, CutSeek, nullptr};
    HLX::FileHandle file(fopencookie(&stream, "rb", io));
    ASSERT_TRUE(file);
    Collected got;
    EXPECT_EQ(EIO, ReadWholeFile(file.Get(), SIZE_MAX, kWholeFileSizedFirst, Collect, &got));
    EXPECT_EQ(std::string(40, 'c'), got.bytes);
}

TEST(WholeFile, AReadErrorIsItsErrno)
{
    cookie_io_functions_t io = {};
    io.read = [](void*, char*, size_t) -> ssize_t {
        errno = ENXIO;
        return -1;
    };
    HLX::FileHandle file(fopencookie(nullptr, "rb", io));
    ASSERT_TRUE(file);
    Collected got;
    EXPECT_EQ(ENXIO, ReadWholeFile(file.Get(), SIZE_MAX, 0, Collect, &got));
}

} // namespace
