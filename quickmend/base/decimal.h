#pragma once
// Unsigned decimal numbers in text: the one parser of the engine's text formats, the patch
// credentials, process ids and user ids. Digits only, so no sign, blank or base prefix slips in.
#include <stdint.h>

namespace HLX {

enum DecimalRule {
    kDecimalNeedsDigit,  // no digit at all is no number
    kDecimalEmptyIsZero  // no digit at all reads as 0 (the manifest's size field)
};

// Parses the unsigned decimal number at the start of text (digits only: no sign or blank; leading
// zeros stay decimal). *end (optional) gets the first character after the digits. False when the
// value overflows, or by rule when there is no digit.
bool ParseDecimal(const char* text, uint64_t* value, const char** end, DecimalRule rule = kDecimalNeedsDigit);
// The whole of text is one such number.
bool ParseWholeDecimal(const char* text, uint64_t* value);

} // namespace HLX
