#pragma once
// The game client as a running process: whether one runs under a given executable name (the Update
// button refuses to patch under a running client), and the simple interface's watch, which closes
// the window once the started client waits for input.
#include <QObject>
#include <QString>

#include "platform/pidfdwatch.h"

class QTimer;

namespace HLX {

// Base name of the process's executable; "Unknown" when it cannot be read.
QString GetProcessBaseName(qint64 processId);
// True when a process runs the executable of that base name (exact, case-sensitive). Processes whose
// executable cannot be read never match, so no name is reported running because of them.
bool IsProcessRunning(const QString& executableName);
bool IsProcessNotRunning(const QString& executableName);

class LaunchedClientWatch : public QObject {
    Q_OBJECT

public:
    explicit LaunchedClientWatch(QObject* parent = nullptr);

    // Opens the started client and checks it every second until it is ready.
    void Watch(qint64 processId);
    bool IsWatching() const { return m_timer != nullptr; }
    // The check of each tick: ready when the client waits for input, or cannot be waited on
    // (never opened, or gone).
    bool IsClientReady() const;

signals:
    // Once, at the first ready tick: the window closes.
    void clientReady();

private slots:
    void slot_checkClientLaunched();

private:
    ProcessWatch m_process;
    QTimer* m_timer = nullptr;
};

} // namespace HLX
