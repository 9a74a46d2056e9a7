// The patch pipe's messages, byte for byte, both ways.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "quickmendui/patching/pipeprotocol.h"
#include "support/recordingcallbacks.h"

using namespace HLX;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

std::vector<uint8_t> Built(const uint8_t* buffer, uint32_t length)
{
    return std::vector<uint8_t>(buffer, buffer + length);
}

ProgressInfo SampleProgress()
{
    ProgressInfo info;
    info.percent = 42.5;
    info.rate = 1048576.25;
    info.secondsLeft = -2;
    info.bytesDone = 0x0102030405060708ull;
    info.bytesTotal = 0xF0E0D0C0B0A09080ull;
    info.cancel = 1;
    return info;
}

} // namespace

TEST(PipeProtocol, LogAndErrorMessagesAreKindCountAndBytes)
{
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    uint32_t n = BuildTextMessage(buffer, sizeof(buffer), PIPE_MESSAGE_LOG, "hi!");
    EXPECT_EQ(Built(buffer, n), Bytes({1, 0, 0, 0, 3, 0, 0, 0, 'h', 'i', '!'}));
    n = BuildTextMessage(buffer, sizeof(buffer), PIPE_MESSAGE_ERROR, "");
    EXPECT_EQ(Built(buffer, n), Bytes({2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PipeProtocol, TextLongerThanTheBufferIsCutTo4088Bytes)
{
    std::string text(5000, 'x');
    text[4087] = 'L';
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    uint32_t n = BuildTextMessage(buffer, sizeof(buffer), PIPE_MESSAGE_LOG, text.c_str());
    ASSERT_EQ(n, 4096u);
    EXPECT_EQ(Built(buffer, 8), Bytes({1, 0, 0, 0, 0xF8, 0x0F, 0, 0}));

    zarntest::RecordingCallbacks callbacks;
    RelayedMessage relayed = RelayPipeMessage(buffer, n, &callbacks);
    EXPECT_TRUE(relayed.accepted);
    ASSERT_EQ(callbacks.Logs().size(), 1u);
    EXPECT_EQ(callbacks.Logs()[0], text.substr(0, 4088));
}

TEST(PipeProtocol, LowDiskSpaceCarriesTwo64BitSizes)
{
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    uint32_t n = BuildLowDiskSpaceMessage(buffer, sizeof(buffer), 0x1122334455667788ull, 5);
    EXPECT_EQ(Built(buffer, n), Bytes({3, 0, 0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 5, 0, 0, 0, 0, 0, 0, 0}));
    zarntest::RecordingCallbacks callbacks;
    RelayPipeMessage(buffer, n, &callbacks);
    ASSERT_EQ(callbacks.LowDiskSpaceCalls().size(), 1u);
    EXPECT_EQ(callbacks.LowDiskSpaceCalls()[0].first, 0x1122334455667788ull);
    EXPECT_EQ(callbacks.LowDiskSpaceCalls()[0].second, 5u);
}

TEST(PipeProtocol, ProgressRecordIs48BytesWithCancelAtOffset40)
{
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    memset(buffer, 0xAA, sizeof(buffer));
    ProgressInfo info = SampleProgress();
    info.padding0 = 0x12345678; // padding is written as zero whatever the record holds
    uint32_t n = BuildProgressMessage(buffer, sizeof(buffer), info);
    ASSERT_EQ(n, 52u);
    const uint8_t* record = buffer + 4;
    EXPECT_EQ(Built(buffer, 4), Bytes({4, 0, 0, 0}));
    // 42.5 = 0x4045400000000000, little-endian
    EXPECT_EQ(Built(record, 8), Bytes({0, 0, 0, 0, 0, 0x40, 0x45, 0x40}));
    // 1048576.25 = 0x4130000040000000
    EXPECT_EQ(Built(record + 8, 8), Bytes({0, 0, 0, 0x40, 0, 0, 0x30, 0x41}));
    EXPECT_EQ(Built(record + 16, 4), Bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Built(record + 20, 4), Bytes({0, 0, 0, 0}));
    EXPECT_EQ(Built(record + 24, 8), Bytes({8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(Built(record + 32, 8), Bytes({0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0}));
    EXPECT_EQ(record[40], 1);
    EXPECT_EQ(Built(record + 41, 7), Bytes({0, 0, 0, 0, 0, 0, 0}));

    zarntest::RecordingCallbacks callbacks;
    RelayPipeMessage(buffer, n, &callbacks);
    ASSERT_EQ(callbacks.Progress().size(), 1u);
    ProgressInfo back = callbacks.Progress()[0];
    EXPECT_EQ(back.percent, info.percent);
    EXPECT_EQ(back.rate, info.rate);
    EXPECT_EQ(back.secondsLeft, info.secondsLeft);
    EXPECT_EQ(back.bytesDone, info.bytesDone);
    EXPECT_EQ(back.bytesTotal, info.bytesTotal);
    EXPECT_EQ(back.cancel, 1);
}

TEST(PipeProtocol, PhaseAndFinishedCarryOneInt32)
{
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    uint32_t n = BuildValueMessage(buffer, sizeof(buffer), PIPE_MESSAGE_PHASE, 3);
    EXPECT_EQ(Built(buffer, n), Bytes({5, 0, 0, 0, 3, 0, 0, 0}));
    zarntest::RecordingCallbacks callbacks;
    RelayedMessage relayed = RelayPipeMessage(buffer, n, &callbacks);
    EXPECT_EQ(relayed.kind, PIPE_MESSAGE_PHASE);
    EXPECT_EQ(callbacks.Phases(), std::vector<int32_t>{3});

    n = BuildValueMessage(buffer, sizeof(buffer), PIPE_MESSAGE_FINISHED, 204);
    EXPECT_EQ(Built(buffer, n), Bytes({6, 0, 0, 0, 0xCC, 0, 0, 0}));
    relayed = RelayPipeMessage(buffer, n, &callbacks);
    EXPECT_TRUE(relayed.accepted);
    EXPECT_EQ(relayed.result, 204);
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{204});
}

TEST(PipeProtocol, RepliesCancelAndNewCookie)
{
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    uint32_t n = BuildCancelReply(buffer, sizeof(buffer));
    EXPECT_EQ(Built(buffer, n), Bytes({1, 0, 0, 0}));
    n = BuildNewCookieReply(buffer, sizeof(buffer), "c=1");
    EXPECT_EQ(Built(buffer, n), Bytes({2, 0, 0, 0, 3, 0, 0, 0, 'c', '=', '1'}));

    MessageReader reader(buffer, n);
    int32_t kind = 0;
    std::string cookie;
    ASSERT_TRUE(reader.ReadInt32(kind));
    ASSERT_TRUE(reader.ReadString(cookie));
    EXPECT_EQ(kind, PIPE_REPLY_NEW_COOKIE);
    EXPECT_EQ(cookie, "c=1");
}

TEST(PipeProtocol, CookieThatDoesNotFitWholeIsNotBuilt)
{
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    std::string fits(PIPE_MESSAGE_SIZE - 8, 'c');
    EXPECT_EQ(BuildNewCookieReply(buffer, sizeof(buffer), fits.c_str()), PIPE_MESSAGE_SIZE);
    std::string tooLong(PIPE_MESSAGE_SIZE - 7, 'c');
    EXPECT_EQ(BuildNewCookieReply(buffer, sizeof(buffer), tooLong.c_str()), 0u);
}

TEST(PipeProtocol, FixedWritesClipAtTheEndOfTheBuffer)
{
    uint8_t buffer[6] = {0, 0, 0, 0, 0, 0};
    MessageWriter writer(buffer, sizeof(buffer));
    writer.WriteInt32(0x04030201);
    writer.WriteInt32(0x08070605);
    EXPECT_EQ(writer.GetPosition(), 6u);
    EXPECT_EQ(Built(buffer, 6), Bytes({1, 2, 3, 4, 5, 6}));
    writer.WriteString("abc"); // fewer than 4 bytes left: nothing
    EXPECT_EQ(writer.GetPosition(), 6u);
}

TEST(PipeProtocol, FailedReadsLeaveTargetAndPositionAlone)
{
    const uint8_t data[] = {7, 0, 0, 0, 1, 2};
    MessageReader reader(data, sizeof(data));
    int32_t kind = 0;
    ASSERT_TRUE(reader.ReadInt32(kind));
    uint64_t wide = 99;
    EXPECT_FALSE(reader.ReadInt64(wide));
    EXPECT_EQ(wide, 99u);
    ProgressInfo info = SampleProgress();
    EXPECT_FALSE(reader.ReadProgress(info));
    EXPECT_EQ(info.bytesDone, SampleProgress().bytesDone);
    EXPECT_EQ(reader.GetPosition(), 4u);
}

TEST(PipeProtocol, WideStringsRoundTrip)
{
    uint8_t buffer[64];
    MessageWriter writer(buffer, sizeof(buffer));
    writer.WriteWideString(u"\u00e9A");
    EXPECT_EQ(Built(buffer, writer.GetPosition()), Bytes({2, 0, 0, 0, 0xE9, 0, 'A', 0}));
    MessageReader reader(buffer, writer.GetPosition());
    std::u16string text;
    ASSERT_TRUE(reader.ReadWideString(text));
    EXPECT_EQ(text, u"\u00e9A");
}

// Messages whose counts cannot be true are refused whole: nothing reaches the callbacks.
TEST(PipeProtocol, ImpossibleMessagesAreRefused)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"negative text count", Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 'a'})},
        {"text count past the end", Bytes({2, 0, 0, 0, 5, 0, 0, 0, 'a', 'b'})},
        {"log without a count", Bytes({1, 0, 0, 0, 1})},
        {"short low disk space", Bytes({3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2})},
        {"short progress", Bytes({4, 0, 0, 0, 0, 0, 0, 0})},
        {"phase without value", Bytes({5, 0, 0, 0})},
        {"finished without value", Bytes({6, 0, 0, 0, 10, 0})},
        {"no kind", Bytes({6, 0})},
        {"unknown kind", Bytes({9, 0, 0, 0, 1, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zarntest::RecordingCallbacks callbacks;
        RelayedMessage relayed = RelayPipeMessage(c.bytes.data(), uint32_t(c.bytes.size()), &callbacks);
        EXPECT_FALSE(relayed.accepted);
        EXPECT_TRUE(callbacks.Calls().empty());
    }
}

TEST(PipeProtocol, RelayWithoutCallbacksStillReadsTheResult)
{
    uint8_t buffer[16];
    uint32_t n = BuildValueMessage(buffer, sizeof(buffer), PIPE_MESSAGE_FINISHED, 10);
    RelayedMessage relayed = RelayPipeMessage(buffer, n, nullptr);
    EXPECT_TRUE(relayed.accepted);
    EXPECT_EQ(relayed.result, 10);
}
