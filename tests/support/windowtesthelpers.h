#pragma once
// What the window tests and the demo's walk share: boxes and taskbar doubles, a wait on conditions, and
// reading the window the way a player does (by the widgets' object names).
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quickmendui/window/messageboxes.h"
#include "quickmendui/window/taskbarprogress.h"
#include "quickmendui/window/zarnpatchui.h"

namespace zarntest {

struct ShownBox {
    HLX::MessageBoxes::Kind kind;
    QString title;
    QString text;
};

// Answers every question with `answer` (other boxes with Ok) and records each box.
class RecordingMessageBoxes : public HLX::MessageBoxes {
public:
    QMessageBox::StandardButton Show(QWidget*, Kind kind, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons) override
    {
        boxes.push_back({kind, title, text});
        if (onShow)
            onShow();
        return kind == Question ? answer : QMessageBox::Ok;
    }

    QMessageBox::StandardButton answer = QMessageBox::Yes;
    std::vector<ShownBox> boxes;
    // Called while the box "is open" (what else the player sees then).
    std::function<void()> onShow;
};

// Records the taskbar calls; values come from the worker thread.
class RecordingTaskbar : public HLX::TaskbarProgress {
public:
    // Called on the GUI thread.
    void SetProgressState(State state) override
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_states.push_back(state);
        }
        if (onState)
            onState();
    }
    void SetProgressValue(quint64 completed, quint64 total) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_values.emplace_back(completed, total);
    }
    std::vector<State> States()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_states;
    }
    std::vector<std::pair<quint64, quint64>> Values()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_values;
    }

    std::function<void()> onState;

private:
    std::mutex m_lock;
    std::vector<State> m_states;
    std::vector<std::pair<quint64, quint64>> m_values;
};

// Runs the event loop until the condition holds; false when it still fails after timeoutMs.
inline bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The main form's widget of that name (the settings page reuses some names).
template <typename T>
T* Widget(HLX::ZarnPatchUI& window, const char* name)
{
    for (T* widget : window.findChildren<T*>(QString::fromLatin1(name))) {
        bool onSettingsPage = false;
        for (QObject* p = widget->parent(); p && p != &window; p = p->parent())
            onSettingsPage = onSettingsPage || p->inherits("SettingsUI");
        if (!onSettingsPage)
            return widget;
    }
    return nullptr;
}



inline QPushButton* Button(HLX::ZarnPatchUI& window, const char* name)
{
    return Widget<QPushButton>(window, name);
}

inline QString LabelText(HLX::ZarnPatchUI& window, const char* name)
{
    QLabel* label = Widget<QLabel>(window, name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// Versions reported as a listing worker does, from a thread of its own; waits until the versions
// combo shows them.
inline void ReportVersions(HLX::ZarnPatchUI& window, const std::vector<std::string>& names)
{
    std::thread worker([&] {
        window.ClearVersions();
        for (const std::string& name : names)
            window.AddVersion(name.c_str(), name.c_str(), ("Version " + name).c_str(), "");
        window.NewVersions(10);
    });
    EXPECT_TRUE(ProcessEventsUntil([&] {
        QComboBox* versions = Widget<QComboBox>(window, "combo_versions");
        return versions && versions->count() == int(names.size());
    }));
    worker.join();
}

} // namespace zarntest
