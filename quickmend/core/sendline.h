#pragma once
// Hands one report line, formatted printf-style, to a slot of one of the engine's reporting
// interfaces. Lines are formatted into 1024 characters, so a longer text is cut at 1023.
#include <stdarg.h>
#include <stdio.h>

namespace HLX {

constexpr unsigned kReportLineSize = 1024;

// Nothing is formatted or sent when receiver is null.
template <class Receiver, class Interface>
void VSendLine(Receiver* receiver, void (Interface::*slot)(const char*), const char* format, va_list args)
{
    if (!receiver)
        return;
    char line[kReportLineSize];
    vsnprintf(line, sizeof line, format, args);
    (receiver->*slot)(line);
}

template <class Receiver, class Interface>
__attribute__((format(printf, 3, 4))) void SendLine(Receiver* receiver, void (Interface::*slot)(const char*),
                                                     const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VSendLine(receiver, slot, format, args);
    va_end(args);
}

} // namespace HLX
