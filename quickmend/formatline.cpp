#include "formatline.h"

#include <string.h>

namespace HLX {

FormatLineResult ReadFormatLine(FILE* in, char* line, unsigned size)
{
    // fgets never writes past its terminator, so in a buffer filled with non-NUL bytes the last
    // NUL is the terminator; a NUL read from the file stands in front of it.
    memset(line, 1, size);
    if (!fgets(line, (int)size, in))
        return kFormatLineEnd;
    size_t n = strlen(line);
    const char* terminator = static_cast<const char*>(memrchr(line, '\0', size));
    if (terminator && (size_t)(terminator - line) != n) {
        // A line holding a NUL is unusable whole: its tail must not read as a line of its own.
        int c = terminator > line ? (unsigned char)terminator[-1] : EOF;
        while (c != '\n' && (c = fgetc(in)) != EOF) {
        }
        line[0] = '\0';
        return kFormatLineTooLong;
    }
    if (n > 0 && line[n - 1] == '\n') {
        line[--n] = '\0';
        if (n > 0 && line[n - 1] == '\r')
            line[--n] = '\0';
        return kFormatLineOk;
    }
    if (n + 1 < size || feof(in))
        return kFormatLineOk; // the last line of the file, without a line break

    // The buffer is full: the line fits only when its break (or the end of the file) comes next.
    int c = fgetc(in);
    if (c == '\r') {
        int after = fgetc(in);
        if (after == '\n' || after == EOF)
            return kFormatLineOk;
        c = after;
    }
    if (c == '\n' || c == EOF) {
        if (line[n - 1] == '\r')
            line[n - 1] = '\0';
        return kFormatLineOk;
    }

    // Longer than the buffer: drop the rest of it too.
    while ((c = fgetc(in)) != EOF && c != '\n') {
    }
    line[0] = '\0';
    return kFormatLineTooLong;
}

bool ParseDecimal(const char* text, unsigned long long* value, const char** end)
{
    unsigned long long v = 0;
    const char* p = text;
    while (*p >= '0' && *p <= '9') {
        unsigned digit = (unsigned)(*p - '0');
        if (v > (~0ull - digit) / 10)
            return false;
        v = v * 10 + digit;
        ++p;
    }
    if (p == text)
        return false;
    *value = v;
    if (end)
        *end = p;
    return true;
}

} // namespace HLX
