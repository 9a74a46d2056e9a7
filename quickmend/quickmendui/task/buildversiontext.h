#pragma once
// The build identity as the launcher shows, logs and compares it.
#include <QString>

#include "quickmendui/task/buildid.h"

namespace HLX {

inline QString GetBuildVersionText()
{
    const std::wstring& text = GetBuildVersionString();
    return QString::fromWCharArray(text.c_str(), static_cast<qsizetype>(text.size()));
}

} // namespace HLX
