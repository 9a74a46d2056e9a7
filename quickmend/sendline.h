#pragma once
// Hands one report line, formatted printf-style, to a slot of one of the engine's reporting
// interfaces. Lines are formatted into 1024 characters, so a longer text is cut at 1023.
#include <stdarg.h>
#include <stdio.h>

namespace HLX {

constexpr unsigned kReportLineSize = 1024;

// Nothing is formatted or sent when receiver is null.
template <class Receiver, class Interface>
__attribute__((format(printf, 3, 4))) void SendLine(Receiver* receiver, void (Interface::*slot)(const char*),
                                                     const char* format, ...)
{
    if (!receiver)
        return;
    char line[kReportLineSize];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    (receiver->*slot)(line);
}

} // namespace HLX
