#include "core/clock.h"

#include <ctime>

namespace HLX {

namespace {

class SystemClock final : public SecondsClock {
public:
    uint64_t Now() const override
    {
        time_t now = time(nullptr);
        return now > 0 ? static_cast<uint64_t>(now) : 0;
    }
};

} // namespace

const SecondsClock& SystemSecondsClock()
{
    static const SystemClock clock;
    return clock;
}

} // namespace HLX
