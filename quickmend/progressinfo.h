#pragma once
// One progress sample. The patching process copies the record byte for byte into its pipe message,
// so the layout below is fixed: 48 bytes, little-endian, padding written as zero.
#include <cstddef>
#include <cstdint>

namespace HLX {

struct ProgressInfo {
    double percent = 0.0;      // share done, 0.0 to 100.0
    double rate = 0.0;         // bytes per second
    int32_t secondsLeft = 0;   // estimate, never negative
    uint32_t padding0 = 0;
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;
    uint8_t cancel = 0;        // the receiver sets 1 to ask for a stop
    uint8_t padding1[7] = {};
};

static_assert(sizeof(ProgressInfo) == 48, "the progress record is a 48-byte wire format");
static_assert(offsetof(ProgressInfo, percent) == 0);
static_assert(offsetof(ProgressInfo, rate) == 8);
static_assert(offsetof(ProgressInfo, secondsLeft) == 16);
static_assert(offsetof(ProgressInfo, bytesDone) == 24);
static_assert(offsetof(ProgressInfo, bytesTotal) == 32);
static_assert(offsetof(ProgressInfo, cancel) == 40);

// Percent of done over total without dividing by zero; clamped to 0..100.
double ProgressPercent(uint64_t done, uint64_t total);

// Seconds left as the record carries them: a negative, NaN or too large estimate becomes 0 or INT32_MAX.
int32_t ClampSecondsLeft(double seconds);

} // namespace HLX
