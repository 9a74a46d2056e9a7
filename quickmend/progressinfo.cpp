#include "progressinfo.h"

#include <cmath>
#include <cstdint>

namespace HLX {

double ProgressPercent(uint64_t done, uint64_t total)
{
    if (total == 0)
        return 0.0;
    if (done >= total)
        return 100.0;
    return static_cast<double>(done) * 100.0 / static_cast<double>(total);
}

int32_t ClampSecondsLeft(double seconds)
{
    if (!(seconds > 0.0))  // also NaN
        return 0;
    if (seconds >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(seconds);
}

} // namespace HLX
