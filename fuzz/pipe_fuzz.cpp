// The patch pipe's messages in both directions. The first byte chooses what the rest is: a message
// from the patching process, a reply from the launcher, or the values of messages that are built,
// relayed and compared with what went in.
#include <string.h>

#include <string>
#include <vector>

#include "callbacks.h"
#include "fuzzsupport.h"
#include "httpdownloader.h"
#include "quickmendui/patching/patchtask.h"
#include "quickmendui/patching/pipeprotocol.h"

namespace {

class Recorder : public HLX::PatchingDirectorCallbacks {
public:
    void AddLog(const char* text) override { Note(HLX::PIPE_MESSAGE_LOG, text); }
    void AddError(const char* text) override { Note(HLX::PIPE_MESSAGE_ERROR, text); }
    void SetProgress(HLX::ProgressInfo& info) override
    {
        progress = info;
        Note(HLX::PIPE_MESSAGE_PROGRESS, "");
    }
    void LowDiskSpace(uint64_t r, uint64_t a) override
    {
        required = r;
        available = a;
        Note(HLX::PIPE_MESSAGE_LOW_DISK_SPACE, "");
    }
    void SetPhase(int32_t p) override
    {
        value = p;
        Note(HLX::PIPE_MESSAGE_PHASE, "");
    }
    void PatchFinished(int32_t code) override
    {
        value = code;
        Note(HLX::PIPE_MESSAGE_FINISHED, "");
    }
    void ClearVersions() override { calls++; }
    void AddVersion(const char*, const char*, const char*, const char*) override { calls++; }
    void NewVersions(int32_t) override { calls++; }

    void Note(int32_t k, const char* t)
    {
        kind = k;
        text = t;
        calls++;
    }

    int calls = 0;
    int32_t kind = 0;
    std::string text;
    HLX::ProgressInfo progress;
    uint64_t required = 0, available = 0;
    int32_t value = 0;
};

uint64_t Take(const uint8_t*& data, size_t& size, size_t bytes)
{
    uint64_t v = 0;
    for (size_t i = 0; i < bytes && size > 0; i++, data++, size--)
        v |= uint64_t(*data) << (8 * i);
    return v;
}

void RelayRaw(const uint8_t* data, size_t size)
{
    Recorder recorder;
    HLX::RelayedMessage relayed = HLX::RelayPipeMessage(data, uint32_t(size), &recorder);
    HLX::RelayedMessage silent = HLX::RelayPipeMessage(data, uint32_t(size), nullptr);
    FUZZ_CHECK(relayed.kind == silent.kind && relayed.accepted == silent.accepted && relayed.result == silent.result);
    if (!relayed.accepted) {
        FUZZ_CHECK(recorder.calls == 0);
        return;
    }
    FUZZ_CHECK(recorder.calls == 1 && recorder.kind == relayed.kind);
    FUZZ_CHECK(recorder.text.size() + 8 <= size);
}

void HandleRawReply(const uint8_t* data, size_t size)
{
    HLX::PatchTask task("depot", "pipe", "", "", "old", "", "", false);
    task.HandleReply(data, uint32_t(size));
    FUZZ_CHECK(strcmp(task.GetCookie(), "old") == 0 || strlen(task.GetCookie()) + 8 <= size);
    FUZZ_CHECK(HLX::IsCleanCookie(task.GetCookie()));
}

void RoundTrip(const uint8_t* data, size_t size)
{
    uint32_t capacity = uint32_t(Take(data, size, 2) % (HLX::PIPE_MESSAGE_SIZE + 1));
    int32_t number = int32_t(Take(data, size, 4));
    uint64_t big = Take(data, size, 8);
    HLX::ProgressInfo info;
    if (size >= HLX::PIPE_PROGRESS_SIZE) {
        memcpy(&info.percent, data, 8);
        memcpy(&info.rate, data + 8, 8);
        memcpy(&info.secondsLeft, data + 16, 4);
        memcpy(&info.bytesDone, data + 24, 8);
        memcpy(&info.bytesTotal, data + 32, 8);
        info.cancel = data[40] & 1;
    }
    std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));

    // Exactly the capacity, so that a write past it is caught.
    std::vector<uint8_t> buffer(capacity ? capacity : 1);
    Recorder recorder;
    uint32_t n = HLX::BuildTextMessage(buffer.data(), capacity, HLX::PIPE_MESSAGE_ERROR, text.c_str());
    FUZZ_CHECK(n <= capacity);
    HLX::RelayedMessage relayed = HLX::RelayPipeMessage(buffer.data(), n, &recorder);
    FUZZ_CHECK(relayed.accepted == (capacity >= 8));
    if (relayed.accepted)
        FUZZ_CHECK(recorder.text == text.substr(0, capacity - 8));

    n = HLX::BuildNewCookieReply(buffer.data(), capacity, text.c_str());
    FUZZ_CHECK(n <= capacity);
    HLX::PatchTask task("depot", "pipe", "", "", "old", "", "", false);
    if (n == 0) {
        FUZZ_CHECK(capacity < 8 || text.size() > capacity - 8);
    } else {
        task.HandleReply(buffer.data(), n);
        // A cookie holding a control character is refused, and the one before it kept.
        FUZZ_CHECK(task.GetCookie() == (HLX::IsCleanCookie(text.c_str()) ? text : std::string("old")));
    }

    uint8_t full[HLX::PIPE_MESSAGE_SIZE];
    Recorder values;
    n = HLX::BuildValueMessage(full, sizeof full, HLX::PIPE_MESSAGE_FINISHED, number);
    relayed = HLX::RelayPipeMessage(full, n, &values);
    FUZZ_CHECK(relayed.accepted && relayed.result == number && values.value == number);
    n = HLX::BuildLowDiskSpaceMessage(full, sizeof full, big, ~big);
    FUZZ_CHECK(HLX::RelayPipeMessage(full, n, &values).accepted);
    FUZZ_CHECK(values.required == big && values.available == ~big);
    n = HLX::BuildProgressMessage(full, sizeof full, info);
    FUZZ_CHECK(HLX::RelayPipeMessage(full, n, &values).accepted);
    FUZZ_CHECK(memcmp(&values.progress, &info, sizeof info) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    uint8_t mode = data[0] % 3;
    if (size - 1 > HLX::PIPE_MESSAGE_SIZE)
        return 0; // one pipe message is never longer
    if (mode == 0)
        RelayRaw(data + 1, size - 1);
    else if (mode == 1)
        HandleRawReply(data + 1, size - 1);
    else
        RoundTrip(data + 1, size - 1);
    return 0;
}
