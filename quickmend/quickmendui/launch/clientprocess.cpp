#include "quickmendui/launch/clientprocess.h"

#include <QFile>

#include <string>
#include <vector>

#include "platform/proclist.h"

namespace HLX {

QString GetProcessBaseName(qint64 processId)
{
    std::string name;
    if (!ReadProcessBaseName(static_cast<pid_t>(processId), &name))
        return QStringLiteral("Unknown");
    return QFile::decodeName(name.c_str());
}

bool IsProcessRunning(const QString& executableName)
{
    std::vector<pid_t> ids;
    if (!ListProcessIds(&ids))
        return false;
    const std::string wanted = QFile::encodeName(executableName).toStdString();
    std::string name;
    for (pid_t id : ids) {
        if (ReadProcessBaseName(id, &name) && name == wanted)
            return true;
    }
    return false;
}

bool IsProcessNotRunning(const QString& executableName)
{
    return !IsProcessRunning(executableName);
}

} // namespace HLX
