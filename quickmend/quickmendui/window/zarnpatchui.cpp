// The window's construction, configuration, pages and task control, and what the player's actions start.
// What the workers report comes back in zarnpatchui_reports.cpp.
#include "quickmendui/window/zarnpatchui.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <string.h>
#include <unistd.h>

#include "patchingdirector.h"
#include "patchlibrary.h"
#include "platform/elevate.h"
#include "platform/logfile.h"
#include "platform/messagebox.h"
#include "platform/windowedstart.h"
#include "platform/writeaccess.h"
#include "quickmendui/config/config.h"
#include "quickmendui/config/settingsfiles.h"
#include "quickmendui/launch/prerequisites.h"
#include "quickmendui/patching/patchrunner.h"
#include "quickmendui/task/buildversiontext.h"
#include "quickmendui/web/webviews.h"
#include "quickmendui/window/selfversionchecker.h"
#include "quickmendui/widgets/labeldropshadowstyle.h"
#include "quickmendui/widgets/pulsinglabel.h"
#include "renewer/renewerwindow.h"

namespace HLX {

namespace {

// A login whose expiry is already past (or unreadable, which reads as 1970) must not renew itself in
// a loop: one renewal a minute is prompt enough for a lapsing login and harmless to the server.
const int KEEP_ALIVE_MINIMUM_MS = 60 * 1000;
// How long the hand-over waits for the updater's window before the launcher closes all the same.
const int SELF_UPDATE_START_WAIT_MS = 30000;

// Turns backslashes into forward slashes, so that a path written with Windows separators can be
// handed to QFile.
QString LocalPath(const char* path)
{
    return QString::fromLatin1(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

// Compares display names bytewise with strcmp, so case matters: "Zeta" sorts before "alpha".
bool DepotNameLess(const DepotConfig& a, const DepotConfig& b)
{
    return strcmp(a.DisplayName.c_str(), b.DisplayName.c_str()) < 0;
}

// --- Construction -------------------------------------------------------------------------------

ZarnPatchUI::ZarnPatchUI(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags),
      m_lastRate(0.0),
      m_phase(0),
      m_keepAliveRunning(false),
      m_keepAliveTimer(nullptr),
      m_loginSession(0),
      m_keepAliveSession(0),
      m_taskKind(TASK_NONE),
      m_task(nullptr),
      m_taskId(0),
      m_cancelRequested(false),
      m_closeRequested(false),
      m_stopQuestionOpen(false),
      m_followUpKind(TASK_NONE),
      m_followUpFullRepair(false),
      m_director(new PatchingDirector(this)),
      m_logFile(nullptr),
      m_simpleInterface(false),
      m_accountFieldsShown(true),
      m_dragging(false),
      m_realmId(0),
      m_characterId(0),
      m_clientWatchTimer(nullptr),
      m_webViews(nullptr),
      m_boxes(&m_qtBoxes)
{
    // The bundled fonts are registered before setupUi, so the widgets built from the form can use
    // these families.
    for (const char* font : {":/zarnpatchui/Resources/FlareSerif.TTF", ":/zarnpatchui/Resources/FlareserifBoldBT.ttf",
                             ":/zarnpatchui/Resources/FlareSerifLtBt.TTF"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(font));

    ui.setupUi(this);
    ui.versionLabel->setText(GetBuildVersionText());

    // The window is frameless and translucent: it draws its own shape and is dragged by the mouse
    // handlers further down.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks pass through the ads overlay to the widgets beneath it.
    ui.adsOverlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui.progressBar->setRange(0, PROGRESS_BAR_MAXIMUM);

    ui.username->setPlaceholderText(tr("player@example.com", "placeholder email"));
    // The last stored login fills the e-mail field; an empty stored value leaves the placeholder
    // showing.
    const QString login = ReadPatcherSetting(SETTINGS_KEY_LOGIN);
    if (!login.isEmpty())
        ui.username->setText(login);

    for (QWidget* button : {static_cast<QWidget*>(ui.patchAndPlayButton), static_cast<QWidget*>(ui.updateButton),
                            static_cast<QWidget*>(ui.loginButton)})
        PulsingLabel::CreateGlow(button);

    for (QWidget* label : {static_cast<QWidget*>(ui.accountNameLabel), static_cast<QWidget*>(ui.passwordLabel),
                           static_cast<QWidget*>(ui.statusLabel), static_cast<QWidget*>(ui.speedLabel),
                           static_cast<QWidget*>(ui.sizeProgress), static_cast<QWidget*>(ui.timeRemainingLabel),
                           static_cast<QWidget*>(ui.versionLabel), static_cast<QWidget*>(ui.forgotPasswordLink)})
        AddDropShadow(label);
    // No shadow effect on the web views: the engine composites its frames apart from the widgets, so
    // the effect's snapshot of one page would stay on screen under the next.
    for (QWidget* view : {static_cast<QWidget*>(ui.webView), static_cast<QWidget*>(ui.webViewAnnouncements)})
        view->setAttribute(Qt::WA_TranslucentBackground);

    m_director->SetReuseApplyDir(true);

    // Workers emit these signals from their own threads. The queued connections deliver each
    // report on the window's thread, where widgets may be touched.
    connect(this, &ZarnPatchUI::signal_addLog, this, &ZarnPatchUI::slot_addLog, Qt::QueuedConnection);
    connect(this, &ZarnPatchUI::signal_addError, this, &ZarnPatchUI::slot_addError, Qt::QueuedConnection);
    connect(this, &ZarnPatchUI::signal_setProgress, this, &ZarnPatchUI::slot_setProgress, Qt::QueuedConnection);
    connect(this, &ZarnPatchUI::signal_patchFinished, this, &ZarnPatchUI::slot_patchFinished, Qt::QueuedConnection);
    // The listing worker waits here until the window has read the versions it wrote just before.
    connect(this, &ZarnPatchUI::signal_newVersions, this, &ZarnPatchUI::slot_newVersions,
            Qt::BlockingQueuedConnection);
    connect(this, &ZarnPatchUI::signal_authToken, this, &ZarnPatchUI::slot_authToken, Qt::QueuedConnection);
    connect(this, &ZarnPatchUI::signal_setPhase, this, &ZarnPatchUI::slot_setPhase, Qt::QueuedConnection);
    connect(this, &ZarnPatchUI::signal_lowDiskSpace, this, &ZarnPatchUI::slot_lowDiskSpace, Qt::QueuedConnection);
    connect(this, &ZarnPatchUI::signal_selfVersion, this, &ZarnPatchUI::slot_selfVersion, Qt::QueuedConnection);
    connect(this, &ZarnPatchUI::signal_authTokenKeptAlive, this, &ZarnPatchUI::slot_authTokenKeptAlive,
            Qt::QueuedConnection);

    SetUpWebViews();

    // Single-shot: ScheduleKeepAlive starts it again after each login or renewal, with the
    // interval the expiry allows.
    m_keepAliveTimer = new QTimer(this);
    m_keepAliveTimer->setObjectName(QStringLiteral("keepAliveTimer"));
    m_keepAliveTimer->setSingleShot(true);
    connect(m_keepAliveTimer, &QTimer::timeout, this, &ZarnPatchUI::slot_authTokenKeepaliveHeartbeat);

    // One style object, owned by the window, is shared by every push button that exists at this
    // point; buttons created later do not get it.
    auto* style = new LabelDropShadowStyle;
    style->setParent(this);
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setStyle(style);

    // The controls are set up for the default interface here. ApplyConfig may switch to the simple
    // interface later through SetSimpleInterface.
    ApplySimpleInterfaceLook();
    UpdateControls(false);

    // The settings page reads and writes through this entry. SettingsRegion, LanguageName and
    // NumberLocale fall back to defaults when it is absent.
    m_settings = std::make_unique<SettingsUI::LanguageEntry>();
    ui.settingsWidget->SetLanguageEntry(m_settings.get());
    // The e-mail field goes with the stored login, or the window would store it again when it closes.
    connect(ui.settingsWidget, &SettingsUI::settingsReset, ui.username, &QLineEdit::clear);
}

ZarnPatchUI::~ZarnPatchUI()
{
    // Settings are saved while the form's widgets still exist. The workers are then stopped before
    // the director they use is deleted below.
    SaveSettings();
    StopTasksForDestruction();
    // From now on, the game registration's boxes no longer reach this window.
    MessageBoxSetHandler(MessageBoxHandler());
    delete m_director;
    m_director = nullptr;
    if (m_logFile) {
        m_logFile->close();
        delete m_logFile;
        m_logFile = nullptr;
    }
}

// The workers use the director and report into this window: let them end before either goes.
void ZarnPatchUI::StopTasksForDestruction()
{
    // Asks a running patch to stop, so the waits below end sooner.
    CancelPatchTask();
    // No report may reach the window any more; a worker waiting in the blocking connection is
    // released when its call is dropped.
    disconnect(this, nullptr, this, nullptr);
    // Direct children only: StartTask and the heartbeat parent each task to the window.
    const QList<PatcherTask*> tasks = findChildren<PatcherTask*>(QString(), Qt::FindDirectChildrenOnly);
    for (PatcherTask* task : tasks) {
        // Waits in 20 ms slices and drops the queued reports in between, so none reaches the
        // window being destroyed.
        while (!task->wait(QDeadlineTimer(20)))
            QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
        delete task;
    }
    m_task = nullptr;
}

bool ZarnPatchUI::Init()
{
    // A double set through SetTaskbarProgress before Init is kept; otherwise the session-bus back
    // end is created.
    if (!m_taskbarProgress)
        m_taskbarProgress = TaskbarProgress::Create();
    // The desktop file name is the application's id, which the application object set: the desktop finds
    // the window's entry, icon and taskbar progress by it.
    // The game registration's boxes show as the window's own.
    MessageBoxSetHandler([this](const wchar_t* text, const wchar_t* caption) {
        ShowBox(MessageBoxes::Information, QString::fromWCharArray(caption), QString::fromWCharArray(text));
    });
    // The combo is filled with its signals blocked. After the initial depot is picked, the change
    // handler is called directly, because the blocked combo emitted nothing.
    FillDepotsCombo();
    SelectInitialDepot();
    on_combo_depots_currentIndexChanged(ui.combo_depots->currentIndex());
    // The version check runs as the first task; while it runs, the depot handler and version
    // listings return early.
    StartSelfVersionCheck();
    return true;
}

void ZarnPatchUI::SetMessageBoxes(MessageBoxes* boxes)
{
    // A null pointer restores the window's own Qt boxes, and the settings page is given the same
    // ones.
    m_boxes = boxes ? boxes : &m_qtBoxes;
    ui.settingsWidget->SetMessageBoxes(m_boxes);
}

void ZarnPatchUI::SetTaskbarProgress(std::unique_ptr<TaskbarProgress> progress)
{
    m_taskbarProgress = std::move(progress);
}

// --- Configuration ------------------------------------------------------------------------------

void ZarnPatchUI::LoadEmbeddedConfig()
{
    const hlx::string text = LoadConfigText();
    // A null text from the loader is passed on as an empty string.
    LoadConfigString(text.c_str() ? text.c_str() : "");
}

bool ZarnPatchUI::LoadConfigString(const char* text)
{
    LauncherConfig config;
    // On a parse failure nothing is applied, and the window keeps what it had.
    if (!HLX::LoadConfigString(text, config))
        return false;
    ApplyConfig(config);
    return true;
}

void ZarnPatchUI::ApplyConfig(const LauncherConfig& config)
{
    // Depots are appended, so a second configuration adds to the list instead of replacing it.
    for (const DepotConfig& depot : config.depots)
        m_depots.push_back(depot);
    m_defaultDepot = config.defaultDepot.toLatin1().constData();
    if (config.simpleInterface)
        SetSimpleInterface(true);
    SetPatcherVersionUrl(config.patcherVersionUrl.toLatin1().constData());
    SetSelfUpdateExe(config.selfUpdateExe.toLatin1().constData());
    SetAdUrl(config.adUrl.toLatin1().constData());
    for (auto it = config.regions.begin(); it != config.regions.end(); ++it)
        m_regionMap.insert(it.key(), it.value());
}

void ZarnPatchUI::SetSimpleInterface(bool simple)
{
    m_simpleInterface = simple;
    ApplySimpleInterfaceLook();
    // Idle, the action buttons follow the interface at once, not only after the next task.
    if (!IsTaskRunning()) {
        UpdateControls(false);
        // UpdateControls has just enabled the combos; the simple interface disables them again.
        EnableCombos(!simple);
    }
}

void ZarnPatchUI::ApplySimpleInterfaceLook()
{
    const bool simple = m_simpleInterface;
    EnableCombos(!simple);
    ui.combo_depots->setVisible(!simple);
    ui.combo_versions->setVisible(!simple);
    ui.playButton->setVisible(!simple);
    ui.updateButton->setVisible(!simple);
    ui.patchAndPlayButton->setVisible(simple);
    ui.backButton->setVisible(!simple);
}

void ZarnPatchUI::SetAdUrl(const char* url)
{
    const char* text = url ? url : "";
    // An unchanged address reloads nothing. A null or empty address clears the remembered text but
    // leaves the page that was last loaded.
    if (strcmp(text, m_adUrlText.c_str() ? m_adUrlText.c_str() : "") == 0)
        return;
    m_adUrlText = text;
    if (text[0] == '\0')
        return;
    m_adUrl = QUrl(QString::fromLatin1(text));
    ui.webViewAds->load(m_adUrl);
}

void ZarnPatchUI::SetPatcherVersionUrl(const char* url) { m_patcherVersionUrl = url ? url : ""; }
void ZarnPatchUI::SetSelfUpdateExe(const char* file) { m_selfUpdateExe = file ? file : ""; }
void ZarnPatchUI::SetCommandLineDepot(const char* name) { m_requestedDepot = name ? name : ""; }
// The launcher is always given both ids, so each setter passes on the other's last value as well.
void ZarnPatchUI::SetRealmId(int realmId)
{
    m_realmId = realmId;
    m_launcher.SetAutolaunch(m_realmId, m_characterId);
}

void ZarnPatchUI::SetCharacterId(uint64_t characterId)
{
    m_characterId = characterId;
    m_launcher.SetAutolaunch(m_realmId, m_characterId);
}

void ZarnPatchUI::LoadSettings()
{
    if (m_settings)
        m_settings->LoadSettings();
}

void ZarnPatchUI::OnAutolaunchRequest()
{
    qInfo("Autolaunch request received: realm %d, character %llu", m_realmId, (unsigned long long)m_characterId);
    if (!IsAutolaunchPending())
        return;
    // On the login page, only the button caption changes to PLAY. On the main page, an idle window
    // lists versions and then patches and plays. In every other case nothing happens.
    if (ui.screens->currentIndex() == 0)
        ui.loginButton->setText(tr("PLAY", "Play Button"));
    else if (ui.screens->currentIndex() == 1 && !IsTaskRunning())
        ListVersionsOfCurrentDepot(TASK_LIST_THEN_PATCH_AND_PLAY);
}

// --- Task control -------------------------------------------------------------------------------

void ZarnPatchUI::StartTask(TaskKind kind, PatcherTask* task)
{
    // Any kind other than TASK_NONE marks the window busy, clears the first error and starts a
    // fresh log. TASK_NONE with no task marks it idle.
    const bool busy = kind != TASK_NONE;
    m_taskKind = kind;
    m_task = task;
    m_cancelRequested = false;
    if (busy) {
        m_firstError.clear();
        RotateLogs();
    }
    // The throttle, the progress line time and the phase restart on every call, including the one
    // that makes the window idle.
    m_throttle.Reset();
    m_lastProgressLineTime = QTime();
    m_phase = 0;
    ui.progressBar->setValue(0);
    UpdateControls(busy);

    // A close that closeEvent deferred until the task's end is carried out now.
    if (kind == TASK_NONE && m_closeRequested)
        close();

    if (task) {
        // The id is kept so that later callbacks can tell this task apart from one that replaced
        // it.
        m_taskId = task->GetId();
        task->setParent(this);
        // Queued, so the task's end is handled on the window's thread.
        connect(task, &QThread::finished, this, &ZarnPatchUI::taskThreadFinished, Qt::QueuedConnection);
        task->start(QThread::InheritPriority);
    }
}

void ZarnPatchUI::UpdateControls(bool busy)
{
    const bool simple = m_simpleInterface;
    // The buttons follow both the busy state and the interface: in the simple one only
    // patch-and-play can be enabled, otherwise play, update and back.
    ui.playButton->setEnabled(!busy && !simple);
    ui.updateButton->setEnabled(!busy && !simple);
    ui.patchAndPlayButton->setEnabled(!busy && simple);
    ui.backButton->setEnabled(!busy && !simple);
    ui.cancelButton->setVisible(busy);
    for (QWidget* w : {static_cast<QWidget*>(ui.loginButton), static_cast<QWidget*>(ui.recoverButton),
                       static_cast<QWidget*>(ui.username)})
        w->setEnabled(!busy);
    // A depot without a login keeps its password field shut after a task as well.
    ui.password->setEnabled(!busy && m_accountFieldsShown);
    // The progress labels show only while busy, and they are emptied on every change so that no
    // figures from the previous task remain.
    for (QLabel* label : {ui.speedLabel, ui.sizeProgress, ui.statusLabel, ui.timeRemainingLabel}) {
        label->setVisible(busy);
        label->setText(QString());
    }
    EnableCombos(!busy);
}

void ZarnPatchUI::taskThreadFinished()
{
    auto* task = qobject_cast<PatcherTask*>(sender());
    if (!task)
        return;
    // Only the current task's end moves the window on; an older task that ends late is just
    // deleted.
    if (task == m_task && task->GetId() == m_taskId) {
        const TaskKind followUp = m_followUpKind;
        m_followUpKind = TASK_NONE;
        // A pending listing runs even after a cancel, and stops only for a close request. A
        // pending patch is skipped after either one.
        if (followUp == TASK_LIST_VERSIONS) {
            // The window becomes idle first, because ListVersionsOfCurrentDepot does nothing while
            // a task runs.
            StartTask(TASK_NONE, nullptr);
            if (!m_closeRequested)
                StartFollowUp([this] { ListVersionsOfCurrentDepot(TASK_LIST_VERSIONS); });
        } else if (followUp != TASK_NONE && !m_closeRequested && !m_cancelRequested) {
            const bool fullRepair = m_followUpFullRepair;
            // StartPatch's own StartTask replaces the finished task without passing through the
            // idle state.
            StartFollowUp([this, followUp, fullRepair] { StartPatch(followUp, fullRepair); });
        } else {
            StartTask(TASK_NONE, nullptr);
        }
    }
    // A finished task is never current again.
    task->deleteLater();
}

bool ZarnPatchUI::ConfirmCancel()
{
    // The id of the task being asked about. Tasks can end or begin while the question is open, so
    // the answer is checked against this id.
    const int asked = m_taskId;
    m_stopQuestionOpen = true;
    const bool yes = ShowBox(MessageBoxes::Question, tr("Cancel patch", "Patch"),
                             tr("Patching in progress. Would you like to cancel?"),
                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    m_stopQuestionOpen = false;
    // Follow-ups that StartFollowUp held while the box was open are taken out now, whatever the
    // answer; on Yes they are dropped.
    std::function<void()> held = std::move(m_heldFollowUp);
    m_heldFollowUp = nullptr;
    // What the task asked about would start: not when another task has begun meanwhile. That task may
    // still be current: a patch's thread can outlive its result.
    if (!yes && held && (!IsTaskRunning() || m_taskId == asked))
        held();
    return yes;
}

void ZarnPatchUI::StartFollowUp(std::function<void()> next)
{
    // When no question is open, the follow-up starts at once.
    if (!m_stopQuestionOpen) {
        next();
        return;
    }
    // The task asked about has ended: the window is idle until the player has answered. A patch
    // reports its result before its thread ends, and stays current until then.
    if (IsTaskRunning() && (!m_task || m_task->isFinished()))
        StartTask(TASK_NONE, nullptr);
    // Only the last held follow-up is kept; an earlier one is replaced.
    m_heldFollowUp = std::move(next);
}

void ZarnPatchUI::CancelPatchTask()
{
    // The flag is set for any task, but only a patch runner is told to stop. A listing or login
    // runs to its end, and the flag then keeps taskThreadFinished from starting a patch follow-up.
    m_cancelRequested = true;
    if (auto* runner = qobject_cast<PatchRunner*>(m_task))
        if (m_taskKind == TASK_PATCH || m_taskKind == TASK_PATCH_THEN_PLAY)
            runner->Cancel();
}

void ZarnPatchUI::StartPatchAfterTask(TaskKind kind, bool fullRepair)
{
    // While the current thread still runs, the patch is stored for taskThreadFinished to start.
    if (m_task && !m_task->isFinished()) {
        m_followUpKind = kind;
        m_followUpFullRepair = fullRepair;
        return;
    }
    // The task's end was already handled (a box was open meanwhile).
    StartFollowUp([this, kind, fullRepair] { StartPatch(kind, fullRepair); });
}

void ZarnPatchUI::StartPatch(TaskKind kind, bool fullRepair)
{
    // The director is set up from the selected version and the current depot before the runner
    // takes it, so m_selectedVersion must already be filled.
    m_director->SetAllowManifestRecovery(true);
    m_director->SetVersion(m_selectedVersion.versionName.c_str());
    m_director->SetRemoteVersionFolder(m_selectedVersion.remoteFolder.c_str());
    // A depot set to redownload from zero gets the from-zero recovery; every other depot gets the
    // full one.
    m_director->SetRecoveryMode(m_currentDepot.RedownloadFromZero ? PatchingDirector::RECOVERY_FROM_ZERO
                                                                   : PatchingDirector::RECOVERY_FULL);
    m_director->SetFullRepair(fullRepair);
    ConfigureDirectorCredentials(m_director, m_currentDepot.PatchAuthentication);

    auto* runner = new PatchRunner(m_director);
    runner->SetMode(PatchRunner::MODE_PATCH);
    // Elevation is judged on the depot's executable and folder as they are now, before the patch
    // touches anything.
    runner->SetNeedsElevation(NeedsElevation(m_currentDepot.Executable.c_str(), m_currentDepot.LocalDir.c_str()));
    runner->SetDepotName(m_currentDepot.Name.c_str());
    if (!m_patchProgramPath.empty())
        runner->SetProgramPath(m_patchProgramPath);
    // Authenticated patching gives the runner a fresh login task built from the stored account and
    // password.
    if (m_currentDepot.PatchAuthentication)
        runner->SetAuthTask(CreateAuthTokenDownloader());
    StartTask(kind, runner);
}

void ZarnPatchUI::StartVersionListing(TaskKind kind, const DepotConfig& depot)
{
    // The old entries go before the listing starts, so a stale version cannot be picked while the
    // new list is on its way.
    m_shownVersions.clear();
    ui.combo_versions->clear();
    ConfigureDirectorCredentials(m_director, depot.PatchAuthentication);
    auto* runner = new PatchRunner(m_director);
    // The credentials go to the window's director first, then the depot's own settings are applied
    // to the runner's director.
    depot.ApplyTo(*runner->GetDirector());
    runner->SetMode(PatchRunner::MODE_LIST_VERSIONS);
    StartTask(kind, runner);
}

void ZarnPatchUI::ListVersionsOfCurrentDepot(TaskKind kind)
{
    if (IsTaskRunning())
        return;
    // The combo's data is an index into m_depots, not the combo row: hidden depots have no row, so
    // the two can differ.
    const int index = ui.combo_depots->currentData(Qt::UserRole).toInt();
    if (ui.combo_depots->currentIndex() >= 0 && index >= 0 && size_t(index) < m_depots.size())
        StartVersionListing(kind, m_depots[size_t(index)]);
}

void ZarnPatchUI::ConfigureDirectorCredentials(PatchingDirector* director, bool authenticated)
{
    if (authenticated) {
        director->SetUsername(m_account.toLatin1().constData());
        director->SetPassword(m_authToken.toLatin1().constData());
        director->SetCookie(m_cookie.toLatin1().constData());
    } else {
        director->SetUsername("");
        director->SetPassword("");
        director->SetCookie("");
    }
    // Proxy settings are always emptied, whatever the depot.
    director->SetProxy("");
    director->SetNoProxy("");
}

void ZarnPatchUI::ClearCredentials()
{
    // The counter moves on, so that replies to a login or renewal started earlier can be told
    // apart from newer ones.
    ++m_loginSession;
    m_account.clear();
    m_password.clear();
    m_authToken.clear();
    m_cookie.clear();
}

QString ZarnPatchUI::LogFileName(int n)
{
    return QString::fromStdString(NumberedLogName(n));
}

void ZarnPatchUI::RotateLogs()
{
    // The open log is closed first, so that its file can be rotated.
    if (m_logFile) {
        m_logFile->close();
        delete m_logFile;
        m_logFile = nullptr;
    }
    // The program's folder, or the player's state folder when a system install keeps it read-only.
    const int fd = RotateLogFiles(ChooseLogFolder("."));
    if (fd < 0)
        return;
    m_logFile = new QFile;
    // AutoCloseHandle makes the QFile own the descriptor. If opening fails, the descriptor is
    // closed here instead.
    if (!m_logFile->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        delete m_logFile;
        m_logFile = nullptr;
        return;
    }
    slot_addLog(QStringLiteral("Log opened\r\n"));
    slot_addLog(QStringLiteral("ZarnPatch version %1\r\n").arg(GetBuildVersionText()));
}

// --- Login --------------------------------------------------------------------------------------

void ZarnPatchUI::LoginAndThen(TaskKind pendingAction)
{
    // The fields are read when the button is pressed, so later edits do not change this login.
    m_account = ui.username->text();
    m_password = ui.password->text();
    // The task's kind says what follows once the login succeeds.
    StartTask(pendingAction, CreateAuthTokenDownloader());
}

AuthTokenDownloader* ZarnPatchUI::CreateAuthTokenDownloader()
{
    auto* task = new AuthTokenDownloader;
    AuthClient& client = task->GetClient();
    client.SetUsername(m_account.toLatin1().constData());
    client.SetPassword(m_password.toLatin1().constData());
    client.SetProxy("");
    client.SetNoProxy("");
    client.SetAuthUrl(m_currentDepot.AuthUrl.c_str());
    task->SetRecipient(this);
    // Login mode is the default; the heartbeat switches its own task to keep-alive.
    task->SetMode(AuthTokenDownloader::MODE_LOGIN);
    return task;
}

void ZarnPatchUI::ScheduleKeepAlive(const QDateTime& tokenExpiration, const QDateTime& cookieExpiration)
{
    int intervalMs = 0;
    // When no interval can be worked out, the timer is not started.
    if (!ComputeKeepAliveInterval(tokenExpiration, cookieExpiration, QDateTime::currentDateTimeUtc(), &intervalMs))
        return;
    // For example, an interval of 5 s becomes 60 s, while 10 minutes stays 10 minutes.
    m_keepAliveTimer->start(std::max(intervalMs, KEEP_ALIVE_MINIMUM_MS));
}

void ZarnPatchUI::slot_authTokenKeepaliveHeartbeat()
{
    // Only one renewal runs at a time, and only when there is a token to renew.
    if (m_authToken.isEmpty() || m_keepAliveRunning)
        return;
    m_keepAliveRunning = true;
    // Records which login this renewal belongs to, so its reply can be matched against
    // m_loginSession.
    m_keepAliveSession = m_loginSession;
    AuthTokenDownloader* task = CreateAuthTokenDownloader();
    task->SetMode(AuthTokenDownloader::MODE_KEEP_ALIVE);
    // Beside the current task, never as it; gone once it has ended.
    task->setParent(this);
    connect(task, &QThread::finished, task, &QObject::deleteLater);
    task->start(QThread::InheritPriority);
}

// --- Depots and versions ------------------------------------------------------------------------

void ZarnPatchUI::FillDepotsCombo()
{
    // The clear still emits a signal, but the change handler ignores row -1. The rows added after
    // it stay silent.
    ui.combo_depots->clear();
    const bool blocked = ui.combo_depots->blockSignals(true);
    // The sort is stable, so depots with equal display names keep their configured order. The
    // indices stored in the rows, and in FindDepotIndex, refer to this sorted order.
    std::stable_sort(m_depots.begin(), m_depots.end(), DepotNameLess);
    for (size_t i = 0; i < m_depots.size(); ++i)
        if (!m_depots[i].Hidden)
            ui.combo_depots->addItem(QString::fromLatin1(m_depots[i].DisplayName.c_str()), QVariant(int(i)));
    ui.combo_depots->blockSignals(blocked);
}

int ZarnPatchUI::FindDepotIndex(const hlx::fixed_string& name) const
{
    // An empty name matches nothing, not even a depot with an empty name.
    if (name.empty())
        return -1;
    for (size_t i = 0; i < m_depots.size(); ++i)
        if (!m_depots[i].Hidden && strcmp(m_depots[i].Name.c_str(), name.c_str()) == 0)
            return int(i);
    return -1;
}

int ZarnPatchUI::FindRegionDepotIndex(const hlx::fixed_string& region) const
{
    if (region.empty())
        return -1;
    const auto it = m_regionMap.constFind(QString::fromLatin1(region.c_str()));
    if (it == m_regionMap.constEnd())
        return -1;
    // The region maps to a depot name, which is then looked up like any other.
    const hlx::fixed_string depot(it.value().toLatin1().constData());
    return FindDepotIndex(depot);
}

void ZarnPatchUI::SelectInitialDepot()
{
    const hlx::fixed_string region(SettingsRegion().toLatin1().constData());
    // The order of priority is the command line's depot, then the region's, then the configured
    // default. The first one with a row wins; if none has a row, the combo keeps its current row.
    const int candidates[] = {FindDepotIndex(m_requestedDepot), FindRegionDepotIndex(region),
                              FindDepotIndex(m_defaultDepot)};
    for (int index : candidates) {
        if (index < 0)
            continue;
        const int item = ui.combo_depots->findData(QVariant(index), Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (item >= 0) {
            ui.combo_depots->setCurrentIndex(item);
            return;
        }
    }
}

void ZarnPatchUI::on_combo_depots_currentIndexChanged(int)
{
    // While a task runs, the depot stays as it was, even if the combo row changed.
    if (IsTaskRunning() || m_depots.empty())
        return;
    const int index = ui.combo_depots->currentData(Qt::UserRole).toInt();
    if (ui.combo_depots->currentIndex() < 0 || index < 0 || size_t(index) >= m_depots.size())
        return;
    m_currentDepot = m_depots[size_t(index)];
    // A new depot drops the login: the token and cookie go and the session counter moves on, but
    // the account name typed so far stays.
    ++m_loginSession;
    m_authToken.clear();
    m_cookie.clear();
    const bool needsLogin = m_currentDepot.GameAuthentication || m_currentDepot.PatchAuthentication;
    ShowAccountFields(needsLogin);
    m_webViews->ShowAnnouncements(m_currentDepot);
    // The player types next what is still missing: the e-mail, or with it known the password.
    if (needsLogin)
        (ui.username->text().isEmpty() ? static_cast<QWidget*>(ui.username) : ui.password)
            ->setFocus(Qt::OtherFocusReason);
}

void ZarnPatchUI::on_combo_versions_currentIndexChanged(int index)
{
    // The combo row equals the index into m_shownVersions, because AddVersionItems adds the
    // entries in that order.
    if (index >= 0 && size_t(index) < m_shownVersions.size()) {
        m_selectedVersion = m_shownVersions[size_t(index)];
        m_webViews->ShowNotes(m_currentDepot, m_selectedVersion.notes.c_str());
    } else {
        // With no row selected the version is emptied; on_updateButton_clicked checks for exactly
        // that.
        m_selectedVersion = VersionInfo();
    }
}

void ZarnPatchUI::FillVersionsCombo()
{
    // The reported list is copied, so later reports cannot change what the rows point to.
    m_shownVersions = m_reportedVersions;
    ui.combo_versions->clear();
    AddVersionItems();
    UpdatePlayButtonCaption(InstalledVersionDiffers());
}

void ZarnPatchUI::AddVersionItems()
{
    for (size_t i = 0; i < m_shownVersions.size(); ++i)
        ui.combo_versions->addItem(QString::fromLatin1(m_shownVersions[i].displayText.c_str()), QVariant(int(i)));
}

// Reads the local manifest with a director of its own, so the window's stays untouched.
bool ZarnPatchUI::InstalledVersionDiffers() const
{
    PatchingDirector local(nullptr);
    m_currentDepot.ApplyTo(local);
    // Recovery is off because this is only a read: a damaged manifest counts as a differing
    // version instead of being repaired.
    local.SetAllowManifestRecovery(false);
    // If the local version cannot be read, an update is assumed to be needed.
    if (!local.RunStep(PatchingDirector::STEP_LOCAL_VERSION))
        return true;
    const char* installed = local.GetPatchLibrary() ? local.GetPatchLibrary()->GetLocalVersion() : "";
    // Any difference counts, older or newer; for example, installed 1.2 and selected 1.1 still
    // show UPDATE.
    return strcmp(m_selectedVersion.versionName.c_str(), installed) != 0;
}

void ZarnPatchUI::UpdatePlayButtonCaption(bool needsUpdate)
{
    ui.patchAndPlayButton->setText(needsUpdate ? tr("UPDATE", "Play Button") : tr("PLAY", "Play Button"));
}

// --- Pages and look -----------------------------------------------------------------------------

void ZarnPatchUI::EnterMainPage()
{
    // The login is stored when the main page is entered, before the listing starts.
    SaveSettings();
    ui.screens->setCurrentIndex(1);
    ListVersionsOfCurrentDepot(IsAutolaunchPending() ? TASK_LIST_THEN_PATCH_AND_PLAY : TASK_LIST_VERSIONS);
}

void ZarnPatchUI::SaveSettings()
{
    WritePatcherSetting(SETTINGS_KEY_LOGIN, ui.username->text());
}

void ZarnPatchUI::ShowAccountFields(bool show)
{
    m_accountFieldsShown = show;
    ui.noUsername->setVisible(!show);
    ui.username->setVisible(show);
    // This only sets the field's state for the depot; UpdateControls also takes the busy state
    // into account.
    ui.password->setEnabled(show);
}

void ZarnPatchUI::EnableCombos(bool enable)
{
    ui.combo_depots->setEnabled(enable);
    ui.combo_versions->setEnabled(enable);
}

void ZarnPatchUI::AddDropShadow(QWidget* label)
{
    label->setAttribute(Qt::WA_TranslucentBackground);
    auto* effect = new QGraphicsDropShadowEffect(label);
    effect->setBlurRadius(5.0);
    effect->setColor(Qt::black);
    effect->setOffset(2.0, 2.0);
    label->setGraphicsEffect(effect);
}

void ZarnPatchUI::ClearStyleSheets(QWidget* widget)
{
    // Goes depth first over the child widgets, replacing each style sheet and custom palette with
    // the defaults.
    widget->setStyleSheet(QString());
    widget->setPalette(QPalette());
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            ClearStyleSheets(w);
}

void ZarnPatchUI::UsePlainWindowLook()
{
    // Changing the flags of a window makes Qt hide it.
    setWindowFlags(Qt::Widget);
    setAttribute(Qt::WA_TranslucentBackground, false);
    ClearStyleSheets(this);
}

void ZarnPatchUI::SetTaskbarState(TaskbarProgress::State state)
{
    // Without a taskbar back end, the state is dropped.
    if (m_taskbarProgress)
        m_taskbarProgress->SetProgressState(state);
}

QMessageBox::StandardButton ZarnPatchUI::ShowBox(MessageBoxes::Kind kind, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons)
{
    return m_boxes->Show(this, kind, title, text, buttons);
}

// --- Web views and the settings page's choices ---------------------------------------------------

void ZarnPatchUI::SetUpWebViews()
{
    m_webViews = new WebViews(this, this, GetWebCacheDirectory());
    m_webViews->SetUp(ui.webView, ui.webViewAnnouncements, ui.webViewAds, ui.adDefault);
}

QString ZarnPatchUI::SettingsRegion() const { return m_settings ? m_settings->Region() : QString(); }
QString ZarnPatchUI::LanguageName() const
{
    // Without the settings entry, the language name is English.
    return m_settings ? m_settings->GetLanguageName() : SettingsUI::LanguageEntry::LanguageName(QLocale::English);
}

QLocale ZarnPatchUI::NumberLocale() const
{
    // The chosen language's decimal separator; no group separators, which the texts never had.
    QLocale locale(m_settings ? m_settings->Language() : QLocale::English, QLocale::AnyTerritory);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// --- Self-version check and the hand-over to the updater ----------------------------------------

void ZarnPatchUI::StartSelfVersionCheck()
{
    // With no URL configured there is no check and no task.
    if (m_patcherVersionUrl.empty())
        return;
    auto* checker = new SelfVersionChecker;
    checker->SetUrl(m_patcherVersionUrl.c_str());
    checker->SetRecipient(this);
    // The check runs as a task, so the window shows as busy and other tasks wait until it ends.
    StartTask(TASK_SELF_VERSION_CHECK, checker);
}

void ZarnPatchUI::StartSelfUpdate()
{
    const char* name = m_selfUpdateExe.c_str() ? m_selfUpdateExe.c_str() : "";
    // The error starts as not found, which an empty configured name keeps, so that case is
    // reported in the box below.
    int error = ERROR_FILE_NOT_FOUND;
    if (name[0] != '\0') {
        // The configured name is relative to the current folder, the program's.
        const QFileInfo program(GameLauncher::ConfiguredPath(name));
        // The updater always runs as the player, whoever may write the program folder: an elevated
        // program gets no display for its window, and the updater downloads into the player's cache
        // when it cannot write its own folder. The launcher closes only once the updater is up.
        ProgramUp up = ProgramUp::Ended;
        int exitCode = -1;
        error = StartProgramAndWaitForWindow({QFile::encodeName(program.absoluteFilePath()).toStdString()},
                                             QFile::encodeName(program.absolutePath()).constData(),
                                             RENEWER_WINDOW_CLASS, RENEWER_WINDOW_TITLE, SELF_UPDATE_START_WAIT_MS,
                                             &up, &exitCode);
        // The launcher is about to close: its log is where the player's support finds why.
        QString line;
        // Three cases are logged: the updater could not be started; it exited with a non-zero code
        // before its window was up, which counts as a failure; or it still had no window at the
        // deadline, which does not count as a failure.
        if (error != ERROR_SUCCESS) {
            line = QStringLiteral("The updater %1 could not be started (error %2)")
                       .arg(program.absoluteFilePath())
                       .arg(error);
        } else if (up == ProgramUp::Ended && exitCode != 0) {
            line = QStringLiteral("The updater %1 ended with exit code %2 before its window was up")
                       .arg(program.absoluteFilePath())
                       .arg(exitCode);
            error = ERROR_GEN_FAILURE;
        } else if (up == ProgramUp::StillStarting) {
            line = QStringLiteral("The updater %1 shows no window yet; the launcher closes all the same")
                       .arg(program.absoluteFilePath());
        }
        if (!line.isEmpty()) {
            qWarning("%s", qPrintable(line));
            slot_addLog(line);
        }
    }
    if (error != ERROR_SUCCESS)
        ShowBox(MessageBoxes::Critical, tr("Self Update Failed"),
                tr("ZarnPatch updater '%1' has failed to launch").arg(QString::fromLatin1(name)));
}

bool ZarnPatchUI::NeedsElevation(const char* file, const char* folder)
{
    file = file ? file : "";
    folder = folder ? folder : "";
    bool ok = true;
    FileAttributes attributes;
    const long read = GetFileAttributesOf(file, &attributes);
    bool cleared = false;
    // A read error other than access denied leaves the decision to the probes below.
    if (read != ERROR_SUCCESS) {
        ok = read != ERROR_ACCESS_DENIED;
    } else if (attributes.IsReadOnly()) {
        FileAttributes writable;
        writable.mode = attributes.WithoutReadOnly();
        const long set = SetFileAttributesOf(file, writable);
        cleared = set == ERROR_SUCCESS;
        ok = set != ERROR_ACCESS_DENIED;
    }
    // Each probe runs only if the previous ones found no denial, and only access denied counts;
    // any other error passes.
    if (ok)
        ok = TryOpenForWriting(file) != ERROR_ACCESS_DENIED;
    if (ok)
        ok = TryDeleteAccess(file) != ERROR_ACCESS_DENIED;
    if (ok)
        ok = TryFolderWriteAccess(folder) != ERROR_ACCESS_DENIED;
    if (cleared)
        SetFileAttributesOf(file, attributes);
    // True means the file or its folder cannot be changed without elevation.
    return !ok;
}

// --- Launching the game -------------------------------------------------------------------------

bool ZarnPatchUI::PrerequisitesAllowLaunch() { return PrerequisiteChecker().CheckPrerequisites(this); }

void ZarnPatchUI::LaunchGame()
{
    // A depot whose game needs a login goes through LoginAndThen, and the game starts once the
    // token arrives.
    if (m_currentDepot.GameAuthentication) {
        LoginAndThen(TASK_LOGIN_THEN_PLAY);
        return;
    }
    ShowLaunchResult(m_launcher.Launch(m_currentDepot, LanguageName()));
}

void ZarnPatchUI::LaunchGameAuthenticated(const QString& token)
{
    // The token came in as Latin-1: back to the login reply's own bytes.
    ShowLaunchResult(m_launcher.LaunchAuthenticated(m_currentDepot, ui.username->text(), token.toLatin1(), LanguageName()));
}

void ZarnPatchUI::ShowLaunchResult(const LaunchResult& result)
{
    // A launch that carried the autolaunch ids has used them up.
    m_realmId = m_launcher.GetRealmId();
    m_characterId = m_launcher.GetCharacterId();
    // A failed launch shows the launcher's own title and text, and nothing is watched.
    if (!result.started) {
        ShowBox(MessageBoxes::Critical, result.title, result.text);
        return;
    }
    WatchLaunchedClient(result.processId);
}

void ZarnPatchUI::WatchLaunchedClient(qint64 processId)
{
    // Only the simple interface watches the client, and it closes the launcher once the client is
    // ready.
    if (!m_simpleInterface)
        return;
    m_launchedClient.Open(processId);
    // The timer is created once and reused by later launches; each launch restarts the one-second
    // polling.
    if (!m_clientWatchTimer) {
        m_clientWatchTimer = new QTimer(this);
        m_clientWatchTimer->setObjectName(QStringLiteral("clientWatchTimer"));
        m_clientWatchTimer->setInterval(1000);
        connect(m_clientWatchTimer, &QTimer::timeout, this, &ZarnPatchUI::slot_checkClientLaunched);
    }
    m_clientWatchTimer->start();
}

void ZarnPatchUI::slot_checkClientLaunched()
{
    if (!m_launchedClient.IsReady())
        return;
    // The timer is stopped before the close, so no further tick checks a client that has already
    // been handled.
    m_clientWatchTimer->stop();
    m_launchedClient.Close();
    close();
}

bool ZarnPatchUI::IsGameClientRunning() const
{
    // Only the executable's file name is checked, so any running process with that name counts as
    // the client.
    return !IsProcessNotRunning(QFileInfo(GameLauncher::ConfiguredPath(m_currentDepot.Executable.c_str())).fileName());
}

// --- User actions -------------------------------------------------------------------------------

void ZarnPatchUI::on_loginButton_clicked()
{
    // A depot without any login goes straight to the main page.
    if (!m_currentDepot.GameAuthentication && !m_currentDepot.PatchAuthentication)
        EnterMainPage();
    else
        LoginAndThen(TASK_LOGIN_THEN_MAIN_PAGE);
}

void ZarnPatchUI::on_password_returnPressed()
{
    on_loginButton_clicked();
}

void ZarnPatchUI::on_backButton_clicked()
{
    // Leaving the main page forgets the login and moves the session counter on.
    ClearCredentials();
    ui.screens->setCurrentIndex(0);
}

void ZarnPatchUI::on_settingsButton_clicked()
{
    ui.settingsWidget->ShowCurrentSettings();
    ui.screens->setCurrentIndex(2);
}

void ZarnPatchUI::on_backSettingsButton_clicked()
{
    // Back from the settings, the depot is chosen again, since the region may have changed there.
    SelectInitialDepot();
    ui.screens->setCurrentIndex(0);
}

void ZarnPatchUI::on_updateButton_clicked()
{
    RotateLogs();
    // Nothing is patched without a selected version.
    if (m_selectedVersion.versionName.empty())
        return;
    if (IsGameClientRunning()) {
        ShowBox(MessageBoxes::Critical, tr("Unable to patch data!"), tr("Please close the client before patching!"));
        return;
    }
    StartPatch(TASK_PATCH, false);
}

void ZarnPatchUI::on_recoverButton_clicked()
{
    if (ShowBox(MessageBoxes::Question, tr("Begin Recovery", "Recovery"),
                tr("Would you like to begin file recovery? This process is time consuming."),
                QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The manifest the patching process reads: the depot's name for it, or else the director's own.
    PatchingDirector local(nullptr);
    m_currentDepot.ApplyTo(local);
    // LocalPath turns the director's manifest path into one with forward slashes.
    const QString path = LocalPath(local.GetLocalManifestPath());
    // A manifest that is missing or cannot be removed is only logged; the full repair runs in
    // either case.
    if (!QFile::remove(path))
        slot_addLog(QStringLiteral("Failed to delete manifest %1. Continuing anyway").arg(path));
    StartPatch(TASK_PATCH, true);
}

void ZarnPatchUI::on_patchAndPlayButton_clicked()
{
    // Patch-and-play always lists versions first, so the patch uses the newest list.
    if (PrerequisitesAllowLaunch())
        StartVersionListing(TASK_LIST_THEN_PATCH_AND_PLAY, m_currentDepot);
}

void ZarnPatchUI::on_playButton_clicked()
{
    // Playing needs an idle window and met prerequisites.
    if (!IsTaskRunning() && PrerequisitesAllowLaunch())
        LaunchGame();
}

void ZarnPatchUI::on_cancelButton_clicked()
{
    // The answer is about the task running now: one that ends, or begins, before it is given is not cancelled.
    const int asked = m_taskId;
    if (ConfirmCancel() && IsTaskRunning() && m_taskId == asked)
        CancelPatchTask();
}

void ZarnPatchUI::on_closeButton_clicked() { close(); }
void ZarnPatchUI::on_minimizeButton_clicked() { showMinimized(); }

void ZarnPatchUI::on_supportButton_clicked()
{
    QDesktopServices::openUrl(QUrl(tr("https://support.example.com/zarn/")));
}

// --- Window events ------------------------------------------------------------------------------

void ZarnPatchUI::closeEvent(QCloseEvent* event)
{
    // A Yes is about the task running when the question was asked. While it still runs, the window
    // closes at its end; when it ended meanwhile, the window closes now, unless another task began
    // meanwhile, which is asked about in turn.
    while (IsTaskRunning()) {
        // The close is ignored while a task runs. The loop asks again about any task that began
        // while the question was open.
        event->ignore();
        // The question already open answers for this close as well.
        if (m_stopQuestionOpen)
            return;
        const int asked = m_taskId;
        if (!ConfirmCancel())
            return;
        if (IsTaskRunning() && m_taskId == asked) {
            // The window closes once the cancelled task has ended, when StartTask sees
            // m_closeRequested.
            m_closeRequested = true;
            CancelPatchTask();
            return;
        }
    }
    event->accept();
}

void ZarnPatchUI::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The offset from the frame's corner to the press point keeps the window under the cursor
    // while it is dragged.
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    m_dragging = true;
    event->accept();
}

void ZarnPatchUI::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void ZarnPatchUI::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing any button ends the drag.
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void ZarnPatchUI::showEvent(QShowEvent* event)
{
    // The update request is posted at low priority, so it is handled after the events already
    // pending.
    QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    QWidget::showEvent(event);
}

void ZarnPatchUI::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The current row is kept, because rebuilding the items loses it.
        const int version = ui.combo_versions->currentIndex();
        ui.retranslateUi(this);
        // The form's texts are refilled; the window's own come back.
        ui.versionLabel->setText(GetBuildVersionText());
        ui.username->setPlaceholderText(tr("player@example.com", "placeholder email"));
        if (!m_shownVersions.empty()) {
            // Signals are blocked, so refilling does not reset m_selectedVersion or reload the
            // notes.
            const bool blocked = ui.combo_versions->blockSignals(true);
            ui.combo_versions->clear();
            AddVersionItems();
            ui.combo_versions->setCurrentIndex(version);
            ui.combo_versions->blockSignals(blocked);
        }
        // Retranslating the form resets the login button's caption, so a pending autolaunch puts
        // PLAY back.
        if (IsAutolaunchPending())
            ui.loginButton->setText(tr("PLAY", "Play Button"));
    }
    QWidget::changeEvent(event);
}

} // namespace HLX
