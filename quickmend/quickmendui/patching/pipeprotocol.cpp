#include "quickmendui/patching/pipeprotocol.h"

#include <string.h>

#include "callbacks.h"

namespace HLX {

namespace {

void PutU32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

void PutU64(uint8_t* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint32_t GetU32(const uint8_t* in)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(in[i]) << (8 * i);
    return value;
}

uint64_t GetU64(const uint8_t* in)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= uint64_t(in[i]) << (8 * i);
    return value;
}

uint64_t DoubleBits(double value)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

double BitsDouble(uint64_t bits)
{
    double value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

MessageWriter::MessageWriter(uint8_t* buffer, uint32_t capacity)
    : m_buffer(buffer), m_capacity(buffer ? capacity : 0), m_position(0)
{
}

void MessageWriter::WriteBytes(const uint8_t* bytes, uint32_t size)
{
    uint32_t n = size < Remaining() ? size : Remaining();
    if (n > 0)
        memcpy(m_buffer + m_position, bytes, n);
    m_position += n;
}

void MessageWriter::WriteInt32(int32_t value)
{
    uint8_t bytes[4];
    PutU32(bytes, uint32_t(value));
    WriteBytes(bytes, sizeof(bytes));
}

void MessageWriter::WriteInt64(uint64_t value)
{
    uint8_t bytes[8];
    PutU64(bytes, value);
    WriteBytes(bytes, sizeof(bytes));
}

void MessageWriter::WriteProgress(const ProgressInfo& info)
{
    uint8_t bytes[PIPE_PROGRESS_SIZE];
    memset(bytes, 0, sizeof(bytes));
    PutU64(bytes + 0, DoubleBits(info.percent));
    PutU64(bytes + 8, DoubleBits(info.rate));
    PutU32(bytes + 16, uint32_t(info.secondsLeft));
    PutU64(bytes + 24, info.bytesDone);
    PutU64(bytes + 32, info.bytesTotal);
    bytes[40] = info.cancel ? 1 : 0;
    WriteBytes(bytes, sizeof(bytes));
}

void MessageWriter::WriteString(const char* text)
{
    if (Remaining() < 4)
        return;
    size_t length = text ? strlen(text) : 0;
    uint32_t room = Remaining() - 4;
    uint32_t n = length < room ? uint32_t(length) : room;
    WriteInt32(int32_t(n));
    WriteBytes(reinterpret_cast<const uint8_t*>(text), n);
}

void MessageWriter::WriteWideString(const std::u16string& text)
{
    if (Remaining() < 4)
        return;
    uint32_t room = (Remaining() - 4) / 2;
    uint32_t n = text.size() < room ? uint32_t(text.size()) : room;
    WriteInt32(int32_t(n));
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t unit[2] = {uint8_t(text[i]), uint8_t(text[i] >> 8)};
        WriteBytes(unit, 2);
    }
}

MessageReader::MessageReader(const uint8_t* data, uint32_t length)
    : m_data(data), m_length(data ? length : 0), m_position(0)
{
}

bool MessageReader::ReadInt32(int32_t& value)
{
    if (Remaining() < 4)
        return false;
    value = int32_t(GetU32(m_data + m_position));
    m_position += 4;
    return true;
}

bool MessageReader::ReadInt64(uint64_t& value)
{
    if (Remaining() < 8)
        return false;
    value = GetU64(m_data + m_position);
    m_position += 8;
    return true;
}

bool MessageReader::ReadProgress(ProgressInfo& info)
{
    if (Remaining() < PIPE_PROGRESS_SIZE)
        return false;
    const uint8_t* in = m_data + m_position;
    ProgressInfo read;
    read.percent = BitsDouble(GetU64(in + 0));
    read.rate = BitsDouble(GetU64(in + 8));
    read.secondsLeft = int32_t(GetU32(in + 16));
    read.bytesDone = GetU64(in + 24);
    read.bytesTotal = GetU64(in + 32);
    read.cancel = in[40] ? 1 : 0;
    info = read;
    m_position += PIPE_PROGRESS_SIZE;
    return true;
}

bool MessageReader::ReadString(std::string& text)
{
    uint32_t start = m_position;
    int32_t n;
    if (!ReadInt32(n))
        return false;
    if (n < 0 || uint32_t(n) > Remaining()) {
        m_position = start;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(m_data + m_position), uint32_t(n));
    m_position += uint32_t(n);
    return true;
}

bool MessageReader::ReadWideString(std::u16string& text)
{
    uint32_t start = m_position;
    int32_t n;
    if (!ReadInt32(n))
        return false;
    if (n < 0 || uint32_t(n) > Remaining() / 2) {
        m_position = start;
        return false;
    }
    std::u16string read;
    read.reserve(uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* unit = m_data + m_position + 2 * uint32_t(i);
        read.push_back(char16_t(unit[0] | (unit[1] << 8)));
    }
    text.swap(read);
    m_position += 2 * uint32_t(n);
    return true;
}

uint32_t BuildTextMessage(uint8_t* buffer, uint32_t capacity, int32_t kind, const char* text)
{
    MessageWriter writer(buffer, capacity);
    writer.WriteInt32(kind);
    writer.WriteString(text);
    return writer.GetPosition();
}

uint32_t BuildLowDiskSpaceMessage(uint8_t* buffer, uint32_t capacity, uint64_t required, uint64_t available)
{
    MessageWriter writer(buffer, capacity);
    writer.WriteInt32(PIPE_MESSAGE_LOW_DISK_SPACE);
    writer.WriteInt64(required);
    writer.WriteInt64(available);
    return writer.GetPosition();
}

uint32_t BuildProgressMessage(uint8_t* buffer, uint32_t capacity, const ProgressInfo& info)
{
    MessageWriter writer(buffer, capacity);
    writer.WriteInt32(PIPE_MESSAGE_PROGRESS);
    writer.WriteProgress(info);
    return writer.GetPosition();
}

uint32_t BuildValueMessage(uint8_t* buffer, uint32_t capacity, int32_t kind, int32_t value)
{
    MessageWriter writer(buffer, capacity);
    writer.WriteInt32(kind);
    writer.WriteInt32(value);
    return writer.GetPosition();
}

uint32_t BuildCancelReply(uint8_t* buffer, uint32_t capacity)
{
    MessageWriter writer(buffer, capacity);
    writer.WriteInt32(PIPE_REPLY_CANCEL);
    return writer.GetPosition();
}

uint32_t BuildNewCookieReply(uint8_t* buffer, uint32_t capacity, const char* cookie)
{
    size_t length = cookie ? strlen(cookie) : 0;
    if (capacity < 8 || length > capacity - 8)
        return 0;
    MessageWriter writer(buffer, capacity);
    writer.WriteInt32(PIPE_REPLY_NEW_COOKIE);
    writer.WriteString(cookie);
    return writer.GetPosition();
}

RelayedMessage RelayPipeMessage(const uint8_t* data, uint32_t length, PatchingDirectorCallbacks* callbacks)
{
    RelayedMessage relayed;
    MessageReader reader(data, length);
    int32_t kind = 0;
    if (!reader.ReadInt32(kind))
        return relayed;
    relayed.kind = kind;
    switch (kind) {
    case PIPE_MESSAGE_LOG:
    case PIPE_MESSAGE_ERROR: {
        std::string text;
        if (!reader.ReadString(text))
            return relayed;
        relayed.accepted = true;
        if (callbacks) {
            // The text may hold a NUL byte; the receiver sees it up to there, as a C text.
            if (kind == PIPE_MESSAGE_LOG)
                callbacks->AddLog(text.c_str());
            else
                callbacks->AddError(text.c_str());
        }
        break;
    }
    case PIPE_MESSAGE_LOW_DISK_SPACE: {
        uint64_t required = 0, available = 0;
        if (!reader.ReadInt64(required) || !reader.ReadInt64(available))
            return relayed;
        relayed.accepted = true;
        if (callbacks)
            callbacks->LowDiskSpace(required, available);
        break;
    }
    case PIPE_MESSAGE_PROGRESS: {
        ProgressInfo info;
        if (!reader.ReadProgress(info))
            return relayed;
        relayed.accepted = true;
        if (callbacks)
            callbacks->SetProgress(info); // the answer travels back as a Cancel reply, not here
        break;
    }
    case PIPE_MESSAGE_PHASE: {
        int32_t phase = 0;
        if (!reader.ReadInt32(phase))
            return relayed;
        relayed.accepted = true;
        if (callbacks)
            callbacks->SetPhase(phase);
        break;
    }
    case PIPE_MESSAGE_FINISHED: {
        int32_t code = 0;
        if (!reader.ReadInt32(code))
            return relayed;
        relayed.accepted = true;
        relayed.result = code;
        if (callbacks)
            callbacks->PatchFinished(code);
        break;
    }
    default:
        break;
    }
    return relayed;
}

} // namespace HLX
