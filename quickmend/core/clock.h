#pragma once
// Whole-second time source for everything that measures elapsed time, so that tests can drive time.
#include <cstdint>

namespace HLX {

class SecondsClock {
public:
    virtual ~SecondsClock() = default;
    // Seconds since the epoch.
    virtual uint64_t Now() const = 0;
};

// The real time of day; one shared instance.
const SecondsClock& SystemSecondsClock();

} // namespace HLX
