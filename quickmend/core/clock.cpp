#include "core/clock.h"

#include <time.h>

namespace HLX {

namespace {

class SystemClock final : public SecondsClock {
public:
    uint64_t Now() const override
    {
        struct timespec now;
        if (clock_gettime(CLOCK_MONOTONIC, &now) != 0 || now.tv_sec < 0)
            return 1;
        return static_cast<uint64_t>(now.tv_sec) + 1;
    }
};

} // namespace

const SecondsClock& SystemSecondsClock()
{
    static const SystemClock clock;
    return clock;
}

} // namespace HLX
