#pragma once
// Progress shown on the program's taskbar or dock entry. The desktop back end sends the launcher-entry
// signal (com.canonical.Unity.LauncherEntry, Update) for the installed desktop entry ("application://"
// + the application id + ".desktop") on the session bus; without a bus it does nothing. The window's
// tests use a recording double instead.
#include <QDBusConnection>
#include <QtGlobal>

#include <memory>

namespace HLX {

class TaskbarProgress
{
public:
    enum State { NoProgress, Indeterminate, Normal, Error, Paused };

    virtual ~TaskbarProgress();
    virtual void SetProgressState(State state) = 0;
    // completed of total; a total of 0 shows nothing done, completed beyond total shows all done.
    // Like the taskbar's own, a value set without a progress state shows normal progress.
    virtual void SetProgressValue(quint64 completed, quint64 total) = 0;

    // The back end on the session bus.
    static std::unique_ptr<TaskbarProgress> Create();
    // The back end on the given bus (a bus that is not connected: nothing is sent).
    static std::unique_ptr<TaskbarProgress> Create(const QDBusConnection &bus);
};

// The desktop entry the progress belongs to, and the signal's path, interface and name.
extern const char TASKBAR_APP_URI[];
extern const char TASKBAR_SIGNAL_PATH[];
extern const char TASKBAR_SIGNAL_INTERFACE[];
extern const char TASKBAR_SIGNAL_NAME[];

} // namespace HLX
