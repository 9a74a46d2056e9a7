#include "base/decimal.h"

namespace HLX {

bool ParseDecimal(const char* text, uint64_t* value, const char** end, DecimalRule rule)
{
    uint64_t v = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        unsigned digit = unsigned(*p - '0');
        if (v > (UINT64_MAX - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    if (p == text && rule == kDecimalNeedsDigit)
        return false;
    *value = v;
    if (end)
        *end = p;
    return true;
}

bool ParseWholeDecimal(const char* text, uint64_t* value)
{
    const char* end;
    return ParseDecimal(text, value, &end) && *end == '\0';
}

} // namespace HLX
