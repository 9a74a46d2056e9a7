#pragma once
// The game client as a running process: whether one runs under a given executable name (the Update
// button refuses to patch under a running client), and the started client that the simple
// interface's window watches until it waits for input.
#include <QString>

#include "platform/pidfdwatch.h"

namespace HLX {

// Base name of the process's executable; "Unknown" when it cannot be read.
QString GetProcessBaseName(qint64 processId);
// True when a process runs the executable of that base name (exact, case-sensitive). Processes whose
// executable cannot be read never match, so no name is reported running because of them.
bool IsProcessRunning(const QString& executableName);
bool IsProcessNotRunning(const QString& executableName);

// The client the launcher started, held open so that it is still the same process when asked.
class LaunchedClient {
public:
    // Opens the started client; one that cannot be opened stays closed.
    void Open(qint64 processId) { m_process.Open(static_cast<pid_t>(processId)); }
    void Close() { m_process.Close(); }
    bool IsOpen() const { return m_process.IsOpen(); }
    // Ready when the client waits for input, or cannot be waited on (never opened, or gone).
    bool IsReady() const { return !m_process.IsOpen() || m_process.QueryIdle() != ProcessWatch::Busy; }

private:
    ProcessWatch m_process;
};

} // namespace HLX
