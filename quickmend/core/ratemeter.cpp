/*
 * Turns cumulative byte counts into whole-second samples and derives the rate, the seconds
 * remaining and the stall state from them. Update keeps one open sample (m_currentTime,
 * m_currentBytes) for the current clock second and pushes it onto the list only when an update
 * arrives in a later second. Advance and AddBaseBytes both go through Update. The rate and
 * GetBytesDone read only closed samples.
 */
#include "core/ratemeter.h"

#include <climits>
#include <cmath>

namespace HLX {

namespace {
const uint32_t k_max_samples = 128;
}

TransferRateMeter::TransferRateMeter(const SecondsClock* clock)
    : m_currentTime(0),
      m_currentBytes(0),
      m_expectedTotal(0),
      m_maxSamples(k_max_samples),
      m_lastChangeTime(0),
      m_samples(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator")),
      m_clock(clock ? clock : &SystemSecondsClock())
{
}

void TransferRateMeter::Reset(uint64_t expectedTotal)
{
    m_expectedTotal = expectedTotal;
    m_currentTime = 0;
    m_currentBytes = 0;
    m_lastChangeTime = 0;
    m_samples.clear();
}

void TransferRateMeter::Update(uint64_t bytesDone)
{
    // Trims before a push, so right after a push the list can hold m_maxSamples + 1 samples, for
    // example 129.
    while (m_samples.size() > m_maxSamples)
        m_samples.pop_front();

    uint64_t now = m_clock->Now();
    // Compares with the newest closed sample, not with the open one.
    if (bytesDone != GetBytesDone())
        m_lastChangeTime = now;

    // A second update in the same second only replaces the open count.
    if (m_currentTime == now) {
        m_currentBytes = bytesDone;
        return;
    }
    // A zero time means nothing is open yet, so the first update only opens a sample.
    if (m_currentTime != 0)
        m_samples.push_back(Sample{m_currentTime, m_currentBytes});
    m_currentTime = now;
    m_currentBytes = bytesDone;
}

// Counts on from the latest reported count, including the second still being filled: counting on from
// the last completed second would drop every earlier step of the current second.
uint64_t TransferRateMeter::GetLatestCount() const
{
    return m_currentTime != 0 ? m_currentBytes : GetBytesDone();
}

void TransferRateMeter::Advance(uint64_t bytes)
{
    Update(GetLatestCount() + bytes);
}

void TransferRateMeter::AddBaseBytes(uint64_t bytes)
{
    Update(GetLatestCount() + bytes);
    // Raising every sample by the same amount leaves newest minus oldest unchanged: samples of 100
    // and 300 bytes two seconds apart become 1100 and 1300, still 100 bytes per second.
    for (Sample& s : m_samples)
        s.bytes += bytes;
}

uint64_t TransferRateMeter::GetBytesDone() const
{
    return m_samples.empty() ? 0 : m_samples.back().bytes;
}

uint32_t TransferRateMeter::GetLastSampleTime() const
{
    return m_samples.empty() ? 0 : static_cast<uint32_t>(m_samples.back().time);
}

double TransferRateMeter::GetRate() const
{
    if (m_samples.size() < 2)
        return 0.0;
    const Sample& oldest = m_samples.front();
    const Sample& newest = m_samples.back();
    int64_t bytes = static_cast<int64_t>(newest.bytes - oldest.bytes);
    int64_t seconds = static_cast<int64_t>(newest.time - oldest.time);
    // A clock that stood still or stepped back gives no rate rather than a division by zero.
    if (seconds <= 0)
        return 0.0;
    // For example, oldest (10 s, 0 bytes) and newest (14 s, 400 bytes) give 100 bytes per second.
    return static_cast<double>(bytes) / static_cast<double>(seconds);
}

int TransferRateMeter::GetSecondsRemaining() const
{
    double rate = GetRate();
    int64_t total = static_cast<int64_t>(m_expectedTotal);
    if (!(rate > 0.0) || total <= 0)
        return 0;
    uint64_t done = GetBytesDone();
    if (done >= m_expectedTotal)
        return 0;
    // For example, a total of 1000, 400 done and a rate of 100 give 6 seconds; the fraction is
    // truncated.
    double seconds = static_cast<double>(m_expectedTotal - done) / rate;
    if (!std::isfinite(seconds) || seconds >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(seconds);
}

bool TransferRateMeter::IsStalled(int64_t seconds) const
{
    // Nothing is stalled before the count has ever changed.
    if (m_lastChangeTime == 0)
        return false;
    int64_t idle = static_cast<int64_t>(m_clock->Now() - m_lastChangeTime);
    return idle >= seconds;
}

} // namespace HLX
