#pragma once
// Line reading and decimal numbers for the engine's text formats (manifests, patch information,
// delta instructions, the xdelta3 listing, versions lists, the move journal). One reader serves
// them all; each format passes the rules it reads by. Their numbers go through base/decimal.h.
#include <stdio.h>

#include "base/decimal.h"

namespace HLX {

// Buffer size for one line of a text format, terminator included: at most 1023 characters.
constexpr unsigned kFormatLineSize = 1024;

enum FormatLineResult {
    kFormatLineEnd = 0,     // nothing more to read
    kFormatLineOk = 1,      // line holds one line, its break removed
    kFormatLineTooLong = 2, // a line longer than the buffer (or holding a NUL): consumed whole, line holds nothing
    kFormatLineCut = 3      // kFormatLineNeedsBreak: the last line lacks its break, line holds nothing
};

// How a format reads its lines (bits; 0: "\n" or "\r\n" ends a line, the last line may lack it).
enum FormatLineRule : unsigned {
    // Only "\n" ends a line: a '\r' before it stays part of the line and counts toward its length.
    kFormatLineKeepsCr = 1u << 0,
    // A last line without its "\n" was cut short while it was written.
    kFormatLineNeedsBreak = 1u << 1,
    // Over-long lines are passed over: the reader returns the next line that fits.
    kFormatLineSkipsTooLong = 1u << 2
};

// Reads the next line into line (size bytes) by rules. An over-long line is never split into
// pieces that could each read as a line of their own; a line holding a NUL byte is refused whole
// the same way. A '\r' that ends the text, after a line's last character, goes with the break.
FormatLineResult ReadFormatLine(FILE* in, char* line, unsigned size, unsigned rules = 0);

} // namespace HLX
