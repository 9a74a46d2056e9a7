#pragma once
// Whole-second time source for everything that measures elapsed time, so that tests can drive time.
#include <cstdint>

namespace HLX {

class SecondsClock {
public:
    virtual ~SecondsClock() = default;
    // Whole seconds from a fixed start; never 0, so 0 can stand for "not yet".
    virtual uint64_t Now() const = 0;
};

// A clock that never steps: setting the time of day (by hand or by a time service) must not make
// a transfer look stalled or a rate go wrong. One shared instance.
const SecondsClock& SystemSecondsClock();

} // namespace HLX
