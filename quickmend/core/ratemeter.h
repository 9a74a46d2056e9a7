#pragma once
// Bytes per second over a sliding window of whole-second samples, seconds remaining and a stall test.
//
// Each second in which an update arrives becomes one sample holding the last count of that second; the
// second still being filled does not count until a later second's update closes it.
#include <cstdint>

#include "core/allocator.h"
#include "core/clock.h"
#include "core/list.h"

namespace HLX {

class TransferRateMeter {
public:
    struct Sample {
        uint64_t time;
        uint64_t bytes;
    };

    // The clock is not owned; null means the real time of day.
    explicit TransferRateMeter(const SecondsClock* clock = nullptr);

    void Reset(uint64_t expectedTotal);
    void Update(uint64_t bytesDone);
    // Adds bytes to the latest reported count.
    void Advance(uint64_t bytes);
    // Counts bytes that were not transferred now (a resumed file's part already on disk): they raise
    // the count without raising the rate.
    void AddBaseBytes(uint64_t bytes);

    uint64_t GetBytesDone() const;
    uint32_t GetLastSampleTime() const;
    double GetRate() const;
    // Whole seconds left at the current rate, 0 when unknown; never negative.
    int GetSecondsRemaining() const;
    bool IsStalled(int64_t seconds) const;

    uint64_t GetExpectedTotal() const { return m_expectedTotal; }
    size_t GetSampleCount() const { return m_samples.size(); }

private:
    uint64_t GetLatestCount() const;

    uint64_t m_currentTime;      // 0 = no sample being filled
    uint64_t m_currentBytes;
    uint64_t m_expectedTotal;    // 0 = unknown
    uint32_t m_maxSamples;
    uint64_t m_lastChangeTime;   // 0 = the count never changed
    hlx::list<Sample, hlx::fixed_size_allocator<hlx::allocator>> m_samples; // oldest first
    const SecondsClock* m_clock;
};

} // namespace HLX
