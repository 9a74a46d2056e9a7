#include "quickmendui/launch/clientprocess.h"

#include <QFile>
#include <QTimer>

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

LaunchedClientWatch::LaunchedClientWatch(QObject* parent) : QObject(parent) {}

void LaunchedClientWatch::Watch(qint64 processId)
{
    // A client that cannot be opened counts as ready at the first tick.
    m_process.Open(static_cast<pid_t>(processId));
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(1000);
        connect(m_timer, &QTimer::timeout, this, &LaunchedClientWatch::slot_checkClientLaunched);
    }
    m_timer->start();
}

bool LaunchedClientWatch::IsClientReady() const
{
    return !m_process.IsOpen() || m_process.QueryIdle() != ProcessWatch::Busy;
}

void LaunchedClientWatch::slot_checkClientLaunched()
{
    if (!IsClientReady())
        return;
    m_timer->stop();
    m_process.Close();
    emit clientReady();
}

} // namespace HLX
