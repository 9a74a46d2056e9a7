#pragma once
// Line reading for the engine's text formats: lines of at most 1023 characters.
#include <stdio.h>

namespace HLX {

// Buffer size for one line of a text format, terminator included.
constexpr unsigned kFormatLineSize = 1024;

enum FormatLineResult {
    kFormatLineEnd = 0,  // nothing more to read
    kFormatLineOk = 1,   // line holds one line, line break removed
    kFormatLineTooLong = 2 // a line longer than the buffer (or holding a NUL): consumed whole, line holds nothing
};

// Reads the next line into line (size bytes). An over-long line is never split into pieces that
// could each read as a line of their own; a line holding a NUL byte is refused whole the same way.
FormatLineResult ReadFormatLine(FILE* in, char* line, unsigned size);

// Parses an unsigned decimal number (digits only; leading zeros stay decimal). *end gets the
// first character after the digits. False when there is no digit or the value overflows.
bool ParseDecimal(const char* text, unsigned long long* value, const char** end);

} // namespace HLX
