#include "quickmendui/window/progresstext.h"

#include <QLocale>

#include <QCoreApplication>
#include <QObject>

#include <cmath>
#include <limits>

#include "resultcodes.h"

namespace HLX {

namespace {

const int PROGRESS_REPORT_MS = 201;

} // namespace

int MsecsBetween(const QTime& then, const QTime& now)
{
    const QTime from = then.isNull() ? QTime(0, 0) : then;
    return std::abs(from.msecsTo(now));
}

bool ProgressThrottle::Pass(int barValue, const QTime& now)
{
    if (barValue == lastBarValue && MsecsBetween(lastReportTime, now) < PROGRESS_REPORT_MS)
        return false;
    lastReportTime = now;
    lastBarValue = barValue;
    return true;
}

void ProgressThrottle::Reset()
{
    lastBarValue = -1;
    lastReportTime = QTime();
}

int ToBarValue(double percent)
{
    if (!(percent > 0.0))
        return 0;
    const double value = percent * 100.0;
    return value >= PROGRESS_BAR_MAXIMUM ? PROGRESS_BAR_MAXIMUM : int(value);
}

int64_t ToByteCount(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    return int64_t(value);
}

namespace {

// A size in the unit that suits it (1024-based): KB, MB or GB, with two decimals below 10 of the unit.
struct SizeInUnit {
    double value;
    int decimals;
    int unit; // 0 KB, 1 MB, 2 GB
};

SizeInUnit ChooseUnit(int64_t bytes)
{
    const double k = double(bytes) / 1024.0;
    if (k < 1024.0)
        return {k, 1, 0};
    if (k < 1048576.0)
        return {k / 1024.0, k < 10240.0 ? 2 : 1, 1};
    return {k / 1048576.0, k < 10485760.0 ? 2 : 1, 2};
}

} // namespace

void FormatSize(int64_t bytes, hlx::string& out)
{
    static const char* const kUnits[] = {"KB", "MB", "GB"};
    const SizeInUnit size = ChooseUnit(bytes);
    out.format(1024, size.decimals == 2 ? "%0.2lf%s" : "%0.1lf%s", size.value, kUnits[size.unit]);
}

QString SizeText(int64_t bytes, const QLocale& locale)
{
    const SizeInUnit size = ChooseUnit(bytes);
    const QString number = locale.toString(size.value, 'f', size.decimals);
    switch (size.unit) {
    case 0: return QObject::tr("%1KB", "Size").arg(number);
    case 1: return QObject::tr("%1MB", "Size").arg(number);
    default: return QObject::tr("%1GB", "Size").arg(number);
    }
}

QString FormatTimeRemaining(int seconds)
{
    if (seconds < 15)
        return QObject::tr("Less than 15 seconds remaining", "TimeRemaining");
    if (seconds < 60)
        return QObject::tr("Less than a minute remaining", "TimeRemaining");
    if (seconds < 3600)
        return QObject::tr("%1 minutes remaining", "TimeRemaining").arg(seconds / 60 + 1);
    if (seconds < 7200)
        return QObject::tr("About an hour remaining", "TimeRemaining");
    return QObject::tr("%1 hours remaining", "TimeRemaining").arg(seconds / 3600);
}

QString PhaseName(int phase)
{
    // In the window's context, where the catalogues keep them.
    static const struct {
        int phase;
        struct {
            const char* source;
            const char* comment;
        } name;
    } kPhases[] = {
        {0, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Waiting", "Phase")},
        {PHASE_RECOVERY_SCAN, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Checking Local Files", "Phase")},
        {PHASE_DOWNLOADING, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Downloading", "Phase")},
        {PHASE_CHECKING_DOWNLOADS, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Verifying", "Phase")},
        {PHASE_APPLYING, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Applying", "Phase")},
        {PHASE_MOVING_FILES, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Replacing", "Phase")},
    };
    for (const auto& p : kPhases)
        if (p.phase == phase)
            return QCoreApplication::translate("HLX::ZarnPatchUI", p.name.source, p.name.comment);
    return QString();
}

} // namespace HLX
