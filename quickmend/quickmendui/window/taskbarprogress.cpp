/*
 * Implements the taskbar progress back end by sending a launcher-entry Update D-Bus signal that
 * carries the entry's URI and a property map. Each setter stores a state or a fraction and then
 * calls Publish. Publish skips the send when nothing visible changed since the last send that
 * succeeded. Create attaches the back end to the session bus or to a given bus.
 */
#include "quickmendui/window/taskbarprogress.h"

#include <QDBusMessage>
#include <QVariantMap>

#include <cmath>

#include "zarnappid.h"

namespace HLX {

const char TASKBAR_APP_URI[] = "application://" ZARN_APP_ID ".desktop";
const char TASKBAR_SIGNAL_PATH[] = "/com/canonical/unity/launcherentry/zarnpatch";
const char TASKBAR_SIGNAL_INTERFACE[] = "com.canonical.Unity.LauncherEntry";
const char TASKBAR_SIGNAL_NAME[] = "Update";

TaskbarProgress::~TaskbarProgress() = default;

namespace {

class LauncherEntryProgress : public TaskbarProgress
{
public:
    explicit LauncherEntryProgress(const QDBusConnection &bus) : m_bus(bus) {}

    void SetProgressState(State state) override
    {
        m_state = state;
        Publish();
    }

    void SetProgressValue(quint64 completed, quint64 total) override
    {
        // A value that arrives while no progress or indeterminate progress is shown switches the
        // state to normal progress.
        if (m_state == NoProgress || m_state == Indeterminate)
            m_state = Normal;
        // The fraction is clamped to the range 0 to 1: a total of 0 gives 0.0, 7 of 5 gives 1.0,
        // and 3 of 4 gives 0.75.
        m_progress = total == 0 ? 0.0 : completed >= total ? 1.0 : double(completed) / double(total);
        Publish();
    }

private:
    // Sends only what changed visibly: a download reports far more often than a dock can show.
    void Publish()
    {
        const bool visible = m_state != NoProgress;
        // The value is rounded down to thousandths for comparison only: 0.12345 and 0.1239 both
        // become 0.123, so the second is not sent again. The unrounded value is what gets sent.
        const double shown = std::floor(m_progress * 1000.0) / 1000.0;
        // Everything goes out until the first send succeeds. After that, only a change of
        // visibility, or a new rounded value while visible, goes out.
        if (m_published && visible == m_visible && (!visible || shown == m_shown))
            return;
        if (!m_bus.isConnected())
            return;
        QVariantMap properties;
        properties.insert(QStringLiteral("progress-visible"), visible);
        if (visible)
            properties.insert(QStringLiteral("progress"), m_progress);
        QDBusMessage message = QDBusMessage::createSignal(QString::fromLatin1(TASKBAR_SIGNAL_PATH),
                                                          QString::fromLatin1(TASKBAR_SIGNAL_INTERFACE),
                                                          QString::fromLatin1(TASKBAR_SIGNAL_NAME));
        message << QString::fromLatin1(TASKBAR_APP_URI) << properties;
        // The remembered values change only on a successful send, so a failed send is tried again
        // on the next call.
        if (m_bus.send(message)) {
            m_published = true;
            m_visible = visible;
            m_shown = shown;
        }
    }

    QDBusConnection m_bus;
    State m_state = NoProgress;
    double m_progress = 0.0;
    bool m_published = false;
    bool m_visible = false;
    double m_shown = 0.0;
};

} // namespace

std::unique_ptr<TaskbarProgress> TaskbarProgress::Create()
{
    return Create(QDBusConnection::sessionBus());
}

std::unique_ptr<TaskbarProgress> TaskbarProgress::Create(const QDBusConnection &bus)
{
    return std::make_unique<LauncherEntryProgress>(bus);
}

} // namespace HLX
