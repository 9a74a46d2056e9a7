#pragma once
// The messages of the patch pipe. Every integer is little-endian; one message is one pipe write.
// The patching process sends PatchPipeMessage kinds, the launcher answers with PatchPipeReply kinds.
#include <stdint.h>

#include <string>

#include "progressinfo.h"

namespace HLX {

class PatchingDirectorCallbacks;

// Size of every message buffer, on both sides.
const uint32_t PIPE_MESSAGE_SIZE = 4096;
// Bytes of the progress record on the pipe.
const uint32_t PIPE_PROGRESS_SIZE = 48;

enum PatchPipeMessage {
    PIPE_MESSAGE_LOG = 1,
    PIPE_MESSAGE_ERROR = 2,
    PIPE_MESSAGE_LOW_DISK_SPACE = 3,
    PIPE_MESSAGE_PROGRESS = 4,
    PIPE_MESSAGE_PHASE = 5,
    PIPE_MESSAGE_FINISHED = 6
};

enum PatchPipeReply {
    PIPE_REPLY_CANCEL = 1,
    PIPE_REPLY_NEW_COOKIE = 2
};

// Writing cursor over the caller's buffer. Fixed-size writes that do not fit are clipped.
class MessageWriter {
public:
    MessageWriter(uint8_t* buffer, uint32_t capacity);

    void WriteInt32(int32_t value);
    void WriteInt64(uint64_t value);
    void WriteProgress(const ProgressInfo& info);
    // Count (i32) and bytes, no terminator; a text longer than the room left is cut.
    void WriteString(const char* text);
    // Count of UTF-16 units (i32) and the units.
    void WriteWideString(const std::u16string& text);
    uint32_t GetPosition() const { return m_position; }

private:
    void WriteBytes(const uint8_t* bytes, uint32_t size);
    uint32_t Remaining() const { return m_capacity - m_position; }

    uint8_t* m_buffer;
    uint32_t m_capacity;
    uint32_t m_position;
};

// Reading cursor over one received message. A failed read leaves the target and the position alone.
class MessageReader {
public:
    MessageReader(const uint8_t* data, uint32_t length);

    bool ReadInt32(int32_t& value);
    bool ReadInt64(uint64_t& value);
    bool ReadProgress(ProgressInfo& info);
    // False for a negative count or one that runs past the message; the text is then unchanged.
    bool ReadString(std::string& text);
    bool ReadWideString(std::u16string& text);
    uint32_t GetPosition() const { return m_position; }

private:
    uint32_t Remaining() const { return m_length - m_position; }

    const uint8_t* m_data;
    uint32_t m_length;
    uint32_t m_position;
};

// Builders of whole messages into a buffer; each returns the bytes to send.
uint32_t BuildTextMessage(uint8_t* buffer, uint32_t capacity, int32_t kind, const char* text);
uint32_t BuildLowDiskSpaceMessage(uint8_t* buffer, uint32_t capacity, uint64_t required, uint64_t available);
uint32_t BuildProgressMessage(uint8_t* buffer, uint32_t capacity, const ProgressInfo& info);
uint32_t BuildValueMessage(uint8_t* buffer, uint32_t capacity, int32_t kind, int32_t value);
uint32_t BuildCancelReply(uint8_t* buffer, uint32_t capacity);
// 0 when the cookie does not fit whole: a cut cookie would be sent as if it were valid.
uint32_t BuildNewCookieReply(uint8_t* buffer, uint32_t capacity, const char* cookie);

// What one message from the patching process was.
struct RelayedMessage {
    int32_t kind = 0;        // 0 when the message had no kind
    bool accepted = false;   // the values were complete and reached the callbacks (when set)
    int32_t result = 0;      // the code of a Finished message
};

// Hands one message to the callbacks (null: nothing is called). A message whose values are missing
// or impossible (a negative count, text past its end) is refused whole; unknown kinds are ignored.
RelayedMessage RelayPipeMessage(const uint8_t* data, uint32_t length, PatchingDirectorCallbacks* callbacks);

} // namespace HLX
