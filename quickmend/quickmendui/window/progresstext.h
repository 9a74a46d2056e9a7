#pragma once
// The progress as the window shows it: the bar's value, the throttle of the workers' reports, and the
// texts of sizes, time left and phases.
#include <QLocale>
#include <QString>
#include <QTime>

#include <stdint.h>

#include "core/hlxstring.h"

namespace HLX {

// The bar's range: percent x 100.
constexpr int PROGRESS_BAR_MAXIMUM = 10000;

// Milliseconds from then to now; a null time counts as midnight.
int MsecsBetween(const QTime& then, const QTime& now);

// Drops progress reports whose bar value has not changed within 200 ms.
struct ProgressThrottle {
    int lastBarValue = -1;
    QTime lastReportTime; // null: none passed yet (counts as midnight)

    // True when the report goes on; it then becomes the last one passed.
    bool Pass(int barValue, const QTime& now);
    void Reset();
};

// Percent x 100 as the bar shows it, truncated toward zero; never outside the bar.
int ToBarValue(double percent);
// A double as a 64-bit count: NaN and negative values give 0, too large ones the maximum.
int64_t ToByteCount(double value);

// A byte count in KB, MB or GB, with two decimals below ten of a unit above KB.
void FormatSize(int64_t bytes, hlx::string& out);
// FormatSize's size as the player reads it: the locale's decimal separator, the unit translated.
QString SizeText(int64_t bytes, const QLocale& locale);
QString FormatTimeRemaining(int seconds);
// The name of a PatchPhase (0: waiting); empty for any other value.
QString PhaseName(int phase);

} // namespace HLX
