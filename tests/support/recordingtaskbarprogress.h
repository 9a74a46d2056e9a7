#pragma once
// A TaskbarProgress that records every call, for the window's tests.
#include <QList>

#include "quickmendui/window/taskbarprogress.h"

namespace zarntest {

class RecordingTaskbarProgress : public HLX::TaskbarProgress
{
public:
    struct Call {
        enum Kind { State, Value } kind;
        HLX::TaskbarProgress::State state; // Kind State
        quint64 completed;                 // Kind Value
        quint64 total;
        bool operator==(const Call &other) const = default;
    };
    static Call StateCall(HLX::TaskbarProgress::State state) { return {Call::State, state, 0, 0}; }
    static Call ValueCall(quint64 completed, quint64 total) { return {Call::Value, NoProgress, completed, total}; }

    void SetProgressState(State state) override { calls.append(StateCall(state)); }
    void SetProgressValue(quint64 completed, quint64 total) override { calls.append(ValueCall(completed, total)); }

    // The state last set (NoProgress before any).
    State lastState() const
    {
        for (qsizetype i = calls.size() - 1; i >= 0; --i)
            if (calls[i].kind == Call::State)
                return calls[i].state;
        return NoProgress;
    }

    QList<Call> calls;
};

} // namespace zarntest
