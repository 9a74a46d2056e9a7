#include "formatline.h"

#include <string.h>

namespace HLX {

namespace {

void SkipRestOfLine(FILE* in)
{
    int c;
    while ((c = getc(in)) != EOF && c != '\n') {
    }
}

FormatLineResult Unusable(char* line, FormatLineResult result)
{
    line[0] = '\0';
    return result;
}

FormatLineResult ReadOneLine(FILE* in, char* line, unsigned size, unsigned rules)
{
    const bool keepsCr = (rules & kFormatLineKeepsCr) != 0;
    // fgets never writes past its terminator, so in a buffer filled with non-NUL bytes the last NUL
    // is the terminator; a NUL read from the file stands in front of it.
    memset(line, 1, size);
    if (!fgets(line, int(size), in))
        return kFormatLineEnd;
    size_t n = strlen(line);
    bool broke = n > 0 && line[n - 1] == '\n';
    bool crTaken = false; // the '\r' of the break had no room in the buffer
    if (broke) {
        --n;
    } else {
        // No break where the text stops: a NUL inside, the end of the file, or a full buffer.
        size_t read = size_t(static_cast<const char*>(memrchr(line, '\0', size)) - line);
        if (read != n) {
            if (line[read - 1] != '\n')
                SkipRestOfLine(in);
            return Unusable(line, kFormatLineTooLong);
        }
        if (n + 1 == size) {
            // A full buffer still takes the line when its break comes next.
            int c = getc(in);
            if (c == '\r' && !keepsCr) {
                c = getc(in);
                crTaken = c == '\n' || c == EOF;
                if (!crTaken) {
                    SkipRestOfLine(in);
                    return Unusable(line, kFormatLineTooLong);
                }
            }
            if (c != '\n' && c != EOF) {
                SkipRestOfLine(in);
                return Unusable(line, kFormatLineTooLong);
            }
            broke = c == '\n';
        }
    }
    if (!broke && (rules & kFormatLineNeedsBreak))
        return Unusable(line, kFormatLineCut);
    if (!keepsCr && !crTaken && n > 0 && line[n - 1] == '\r')
        --n;
    line[n] = '\0';
    return kFormatLineOk;
}

} // namespace

FormatLineResult ReadFormatLine(FILE* in, char* line, unsigned size, unsigned rules)
{
    FormatLineResult result;
    do {
        result = ReadOneLine(in, line, size, rules);
    } while (result == kFormatLineTooLong && (rules & kFormatLineSkipsTooLong));
    return result;
}

} // namespace HLX
