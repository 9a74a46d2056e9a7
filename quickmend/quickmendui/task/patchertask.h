#pragma once
// Base of the launcher's worker tasks: a thread with a process-wide sequential id, by which the main
// window recognises its current task when threads finish.
#include <QThread>

namespace HLX {

class PatcherTask : public QThread {
    Q_OBJECT

public:
    PatcherTask();
    ~PatcherTask() override;

    int GetId() const { return m_id; }

    // Takes the next id of the process; the first is 1.
    static int NextTaskId();

    // Runs the task's job on the calling thread instead of its own (a login handed to a patch
    // runner runs inside the runner's thread).
    void RunHere() { run(); }

private:
    int m_id;
};

} // namespace HLX
