// What the workers report: the callbacks on their threads hand everything to the GUI thread, where the
// log, the progress and the results are shown.
#include "quickmendui/window/zarnpatchui.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include "platform/logfile.h"
#include "quickmendui/messages/launchermessages.h"
#include "quickmendui/patching/patchrunner.h"
#include "quickmendui/task/buildversiontext.h"
#include "quickmendui/window/progresstext.h"
#include "quickmendui/window/resultmessages.h"
#include "quickmendui/window/selfversionchecker.h"
#include "resultcodes.h"

namespace HLX {

namespace {

// The log gets a progress line at most once a minute.
const int PROGRESS_LOG_LINE_MS = 60000;

} // namespace

// --- Callbacks (worker threads) -----------------------------------------------------------------

void ZarnPatchUI::AddLog(const char* text)
{
    emit signal_addLog(QString::fromLatin1(text ? text : ""));
}

void ZarnPatchUI::AddError(const char* text)
{
    emit signal_addError(QString::fromLatin1(text ? text : ""));
}

void ZarnPatchUI::SetProgress(ProgressInfo& info)
{
    const QTime now = QTime::currentTime();
    const int value = ToBarValue(info.percent);
    if (m_throttle.Pass(value, now)) {
        if (m_taskbarProgress)
            m_taskbarProgress->SetProgressValue(info.bytesDone, info.bytesTotal);
        emit signal_setProgress(value, info.rate, info.secondsLeft, qint64(info.bytesDone), qint64(info.bytesTotal));
    }
    info.cancel = m_cancelRequested ? 1 : 0;
}

void ZarnPatchUI::LowDiskSpace(uint64_t required, uint64_t available)
{
    emit signal_lowDiskSpace(qint64(required), qint64(available));
}

void ZarnPatchUI::SetPhase(int32_t phase)
{
    emit signal_setPhase(phase);
}

void ZarnPatchUI::PatchFinished(int32_t code)
{
    m_throttle.lastBarValue = PROGRESS_BAR_MAXIMUM;
    emit signal_patchFinished(code);
}

void ZarnPatchUI::ClearVersions()
{
    m_reportedVersions.clear();
}

void ZarnPatchUI::AddVersion(const char* field1, const char* field2, const char* field3, const char* field4)
{
    VersionInfo& info = m_reportedVersions.emplace_back();
    info.displayText = field3 ? field3 : "";
    info.versionName = field1 ? field1 : "";
    info.remoteFolder = field2 ? field2 : "";
    info.notes = field4 ? field4 : "";
}

void ZarnPatchUI::NewVersions(int32_t code)
{
    emit signal_newVersions(code);
}

void ZarnPatchUI::OnAuthToken(const char* token, QDateTime tokenExpiration, const char* cookie,
                              QDateTime cookieExpiration, int result)
{
    emit signal_authToken(QString::fromLatin1(token ? token : ""), tokenExpiration,
                          QString::fromLatin1(cookie ? cookie : ""), cookieExpiration, result);
}

void ZarnPatchUI::OnAuthTokenKeptAlive(const char* token, QDateTime tokenExpiration, const char* cookie,
                                       QDateTime cookieExpiration)
{
    // The running mark is cleared where the reply is handled: no next renewal can start (and take
    // its session) before this reply has been matched against the one it was asked in.
    emit signal_authTokenKeptAlive(QString::fromLatin1(token ? token : ""), tokenExpiration,
                                   QString::fromLatin1(cookie ? cookie : ""), cookieExpiration);
}

void ZarnPatchUI::ReportSelfVersion(const char* version, int result)
{
    emit signal_selfVersion(QString::fromLatin1(version ? version : ""), result);
}

// --- Slots (GUI thread) -------------------------------------------------------------------------

void ZarnPatchUI::slot_addLog(QString msg)
{
    if (!m_logFile)
        return;
    // Each line goes to the descriptor in one write, past the file's buffer, which holds nothing.
    WriteLogLine(m_logFile->handle(), QDateTime::currentDateTime().toString(Qt::TextDate).toLatin1().toStdString(),
                 msg.toLatin1().toStdString());
}

void ZarnPatchUI::slot_addError(QString msg)
{
    slot_addLog(msg);
    if (m_firstError.isEmpty())
        m_firstError = msg;
}

void ZarnPatchUI::slot_setProgress(int progress, double rate, int seconds_left, qint64 value, qint64 maxValue)
{
    if (rate != m_lastRate) {
        m_lastRate = rate;
        hlx::string rateText;
        FormatSize(ToByteCount(rate), rateText);
        rateText.append("/s");
        hlx::string doneText;
        FormatSize(value, doneText);
        hlx::string totalText;
        FormatSize(maxValue, totalText);
        const QString rateString = QString::fromLatin1(rateText.c_str());
        const QString done = QString::fromLatin1(doneText.c_str());
        const QString total = QString::fromLatin1(totalText.c_str());
        if (m_phase == PHASE_DOWNLOADING) {
            // The player reads the sizes in the language's numbers and units; the log keeps the above.
            const QLocale locale = NumberLocale();
            ui.speedLabel->setText(SizeText(ToByteCount(rate), locale) + QLatin1String("/s"));
            ui.sizeProgress->setText(QObject::tr("%1 of %2", "Download Progress")
                                         .arg(SizeText(value, locale), SizeText(maxValue, locale)));
        } else {
            ui.speedLabel->setText(QString());
            ui.sizeProgress->setText(QString());
        }
        ui.timeRemainingLabel->setText(FormatTimeRemaining(seconds_left));
        const QTime now = QTime::currentTime();
        // The first progress line of a task is always written.
        if (m_lastProgressLineTime.isNull() || MsecsBetween(m_lastProgressLineTime, now) > PROGRESS_LOG_LINE_MS) {
            m_lastProgressLineTime = now;
            slot_addLog(QStringLiteral("%1: %2 of %3. Rate = %4").arg(PhaseName(m_phase), done, total, rateString));
        }
    }
    ui.progressBar->setValue(progress);
    ui.progressBar->update();
}

void ZarnPatchUI::slot_setPhase(int p)
{
    m_phase = p;
    ui.statusLabel->setText(PhaseName(p));
}

void ZarnPatchUI::slot_patchFinished(int result)
{
    const TaskKind kind = m_taskKind;
    // A stop asked while the patch ran wins over its result, which may have come first: a player who
    // said cancel or close gets no game started (nor a login for one).
    if (m_cancelRequested) {
        result = RESULT_CANCELLED;
        m_cancelRequested = false;
    }
    if (kind == TASK_PATCH_THEN_PLAY &&
        (result == RESULT_ALREADY_CURRENT || (result == RESULT_UPDATED && IsAutolaunchPending()))) {
        SetTaskbarState(TaskbarProgress::NoProgress);
        StartFollowUp([this] { LaunchGame(); });
        return;
    }
    const bool success = result == RESULT_UPDATED || result == RESULT_ALREADY_CURRENT;
    SetTaskbarState(success ? TaskbarProgress::Normal : TaskbarProgress::Error);

    PatchResultMessage message;
    if (FindPatchResultMessage(result, m_firstError, &message)) {
        ui.statusLabel->setText(message.status);
        const ResultBox& box = message.box;
        if (result == RESULT_NO_PATCH_PATH) {
            if (ShowBox(box.kind, box.title, box.text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
                StartPatchAfterTask(kind, true);
        } else if (!box.title.isEmpty()) {
            ShowBox(box.kind, box.title, box.text);
            if (result == RESULT_UPDATED)
                UpdatePlayButtonCaption(false);
        }
    }
    SetTaskbarState(TaskbarProgress::NoProgress);
}

void ZarnPatchUI::slot_newVersions(int result)
{
    if (result == RESULT_UPDATED) {
        FillVersionsCombo();
        // The listing's thread still holds the director: the patch starts once it has ended.
        if (m_taskKind == TASK_LIST_THEN_PATCH_AND_PLAY)
            StartPatchAfterTask(TASK_PATCH_THEN_PLAY, false);
    } else if (!m_cancelRequested) {
        // A listing the player stopped (cancel, or closing the window) has not failed.
        SetTaskbarState(TaskbarProgress::Error);
        const ResultBox box = VersionListFailureBox(result);
        ShowBox(box.kind, box.title, box.text);
    }
    SetTaskbarState(TaskbarProgress::NoProgress);
}

void ZarnPatchUI::slot_lowDiskSpace(qint64 required, qint64 available)
{
    const QLocale locale = NumberLocale();
    const LauncherMessage message = FindLauncherMessage(LAUNCHER_ERROR_LOW_DISK_SPACE);
    const QString text = message.text.arg(locale.toString(double(required) / 1073741824.0, 'f', 2),
                                          locale.toString(double(available) / 1073741824.0, 'f', 2));
    ShowBox(MessageBoxes::Critical, message.title, text);
}

void ZarnPatchUI::slot_authToken(QString token, QDateTime tokenExpirationDate, QString cookie,
                                 QDateTime cookieExpirationDate, int result)
{
    m_authToken = token;
    m_cookie = cookie;
    ScheduleKeepAlive(tokenExpirationDate, cookieExpirationDate);
    slot_addLog(QStringLiteral("AuthToken and cookie received"));
    if (result == AUTH_OK) {
        if (token.isEmpty())
            return;
        if (m_taskKind == TASK_LOGIN_THEN_MAIN_PAGE) {
            StartTask(TASK_NONE, nullptr);
            if (!m_closeRequested)
                StartFollowUp([this] { EnterMainPage(); });
        } else if (m_taskKind == TASK_LOGIN_THEN_PLAY) {
            LaunchGameAuthenticated(token);
        }
        return;
    }
    const ResultBox box = LoginFailureBox(result);
    ShowBox(box.kind, box.title, box.text);
    // A refused login asks for the password again.
    if (result == AUTH_FORBIDDEN) {
        ui.password->clear();
        ui.password->setFocus(Qt::OtherFocusReason);
    }
}

void ZarnPatchUI::slot_authTokenKeptAlive(QString token, QDateTime tokenExpirationDate, QString cookie,
                                          QDateTime cookieExpirationDate)
{
    m_keepAliveRunning = false;
    if (m_keepAliveSession != m_loginSession) {
        slot_addLog(QStringLiteral("Auth token KeepAlive of an ended login dropped"));
        return;
    }
    if (token.isEmpty()) {
        slot_addLog(QStringLiteral("Auth token KeepAlive failed"));
        return;
    }
    m_authToken = token;
    m_cookie = cookie;
    ScheduleKeepAlive(tokenExpirationDate, cookieExpirationDate);
    slot_addLog(QStringLiteral("Auth token kept alive"));
    if (auto* runner = qobject_cast<PatchRunner*>(m_task))
        runner->UpdateAuthToken(token, cookie);
}

void ZarnPatchUI::slot_selfVersion(QString version, int result)
{
    const QString local = GetBuildVersionText().trimmed();
    // What a failed request brought (an error page) is no version.
    if (result != SelfVersionChecker::RESULT_FETCHED)
        version.clear();
    version = version.trimmed();

    if (version.isEmpty()) {
        const LauncherMessage message = FindLauncherMessage(LAUNCHER_ERROR_NO_SELF_VERSION);
        ShowBox(MessageBoxes::Critical, message.title, message.text);
        // The launcher carries on: the versions are listed once the check's task has ended.
        if (m_taskKind == TASK_SELF_VERSION_CHECK)
            m_followUpKind = TASK_LIST_VERSIONS;
        else
            ListVersionsOfCurrentDepot(TASK_LIST_VERSIONS);
        return;
    }
    // Up to date: nothing more; the versions are listed when the main page is entered.
    if (version == local)
        return;

    // The update is mandatory: declining closes the launcher as well.
    if (ShowBox(MessageBoxes::Question, tr("Update Required"), tr("ZarnPatch needs updating. Update now?"),
                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        StartSelfUpdate();
    // Idle first, so the close is not taken for one during a task.
    StartTask(TASK_NONE, nullptr);
    close();
}

} // namespace HLX
