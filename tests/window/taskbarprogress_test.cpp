// The taskbar progress back end: the launcher-entry signal as a dock reads it, sent only when what it
// shows changes, and nothing at all (no failure) without a session bus.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>

#include "quickmendui/window/taskbarprogress.h"
#include "support/recordingtaskbarprogress.h"
#include "support/tempdir.h"
#include "zarnappid.h"

using namespace HLX;

namespace {

class CoreAppEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { m_app = new QCoreApplication(m_argc, m_argv); }
    void TearDown() override { delete m_app; }

private:
    int m_argc = 1;
    char m_arg0[16] = "taskbar_test";
    char *m_argv[2] = {m_arg0, nullptr};
    QCoreApplication *m_app = nullptr;
};
::testing::Environment *const coreApp = ::testing::AddGlobalTestEnvironment(new CoreAppEnvironment);

// A bus of the test's own: dbus-daemon with a configuration that lets anyone talk.
class PrivateBus
{
public:
    bool Start(const std::string &dir)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return false;
        const std::string config = dir + "/bus.conf";
        zarntest::WriteFile(config, "<busconfig><type>session</type><listen>unix:dir=" + dir +
                                        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                        "<allow own=\"*\"/></policy></busconfig>");
        m_process.start(daemon, {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                 QStringLiteral("--config-file=") + QString::fromStdString(config)});
        // The address is the first line the daemon prints once it listens.
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        m_address = QString::fromLatin1(m_process.readLine()).trimmed();
        return !m_address.isEmpty();
    }
    ~PrivateBus()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    const QString &address() const { return m_address; }

private:
    QProcess m_process;
    QString m_address;
};

class UpdateRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QDBusMessage> messages;

public slots:
    void onUpdate(const QDBusMessage &message) { messages.append(message); }
};

class TaskbarProgressTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!bus.Start(tmp.path()))
            GTEST_SKIP() << "dbus-daemon is not installed";
        sender = QDBusConnection::connectToBus(bus.address(), QStringLiteral("sender"));
        receiver = QDBusConnection::connectToBus(bus.address(), QStringLiteral("receiver"));
        ASSERT_TRUE(sender.isConnected());
        ASSERT_TRUE(receiver.isConnected());
        ASSERT_TRUE(receiver.connect(QString(), QString(), QString::fromLatin1(TASKBAR_SIGNAL_INTERFACE),
                                     QString::fromLatin1(TASKBAR_SIGNAL_NAME), &recorder,
                                     SLOT(onUpdate(QDBusMessage))));
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("sender"));
        QDBusConnection::disconnectFromBus(QStringLiteral("receiver"));
    }

    // Waits until count updates have arrived (or a generous limit passes).
    bool WaitForUpdates(qsizetype count)
    {
        QElapsedTimer timer;
        timer.start();
        while (recorder.messages.size() < count && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return recorder.messages.size() >= count;
    }

    struct Shown {
        bool visible;
        double progress; // -1 when the signal carries none
        bool operator==(const Shown &) const = default;
    };
    static Shown ShownBy(const QDBusMessage &message)
    {
        const QVariantMap properties = qdbus_cast<QVariantMap>(message.arguments().value(1));
        return {properties.value(QStringLiteral("progress-visible")).toBool(),
                properties.contains(QStringLiteral("progress")) ? properties.value(QStringLiteral("progress")).toDouble()
                                                                : -1.0};
    }

    zarntest::TempDir tmp;
    PrivateBus bus;
    QDBusConnection sender{QString()};
    QDBusConnection receiver{QString()};
    UpdateRecorder recorder;
};

} // namespace

TEST_F(TaskbarProgressTest, UpdatesCarryWhatTheDockShows)
{
    std::unique_ptr<TaskbarProgress> progress = TaskbarProgress::Create(sender);
    progress->SetProgressState(TaskbarProgress::Normal);
    progress->SetProgressValue(25, 100);
    progress->SetProgressValue(25, 100);         // nothing new to show: no signal
    progress->SetProgressValue(250001, 1000000); // rounds to what is already shown
    progress->SetProgressValue(5, 0);            // no total: nothing done, no division
    progress->SetProgressValue(7, 3);            // beyond the total: all done
    progress->SetProgressState(TaskbarProgress::Paused);
    progress->SetProgressState(TaskbarProgress::NoProgress);
    progress->SetProgressValue(1, 2); // a value without a state shows normal progress

    const QList<Shown> expected = {{true, 0.0}, {true, 0.25}, {true, 0.0}, {true, 1.0}, {false, -1.0}, {true, 0.5}};
    ASSERT_TRUE(WaitForUpdates(expected.size()));
    // The bus keeps the order: a signal sent too many shows as a mismatch before the last one.
    ASSERT_EQ(recorder.messages.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QDBusMessage &m = recorder.messages[i];
        EXPECT_EQ(m.path(), QString::fromLatin1(TASKBAR_SIGNAL_PATH));
        // The installed desktop entry, named by the application id.
        EXPECT_EQ(m.arguments().value(0).toString(), QStringLiteral("application://" ZARN_APP_ID ".desktop"));
        const Shown shown = ShownBy(m);
        EXPECT_EQ(shown.visible, expected[i].visible) << i;
        EXPECT_DOUBLE_EQ(shown.progress, expected[i].progress) << i;
    }
}

TEST(TaskbarProgressWithoutBus, DoesNothingAndDoesNotFail)
{
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/zarn-bus"),
                                                         QStringLiteral("none"));
    ASSERT_FALSE(none.isConnected());
    std::unique_ptr<TaskbarProgress> progress = TaskbarProgress::Create(none);
    progress->SetProgressState(TaskbarProgress::Indeterminate);
    progress->SetProgressValue(3, 4);
    progress->SetProgressState(TaskbarProgress::NoProgress);
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

#include "taskbarprogress_test.moc"
