#pragma once
// The launcher's window: login, main and settings pages, the one worker task at a time
// (zarnpatchui.cpp), and everything the workers report: log, progress and results
// (zarnpatchui_reports.cpp, with the texts of progresstext.h and resultmessages.h).
#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QTime>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <stdint.h>
#include <string>

#include "callbacks.h"
#include "core/hlxstring.h"
#include "core/vector.h"
#include "depotconfig.h"
#include "quickmendui/launch/clientprocess.h"
#include "quickmendui/launch/gamelauncher.h"
#include "quickmendui/login/authtokendownloader.h"
#include "quickmendui/web/networkaccessmanagers.h"
#include "quickmendui/window/messageboxes.h"
#include "quickmendui/window/progresstext.h"
#include "quickmendui/window/taskbarprogress.h"
#include "quickmendui/window/versioninfo.h"
#include "ui_zarnpatchui.h"

class QFile;
class QTimer;

namespace HLX {

class PatcherTask;
class PatchingDirector;
class WebViews;
struct LauncherConfig;

// Order of the depots combo: DisplayName by byte order, a shorter prefix first.
bool DepotNameLess(const DepotConfig& a, const DepotConfig& b);

class ZarnPatchUI : public QWidget, public PatchingDirectorCallbacks, public AuthTokenRecipient, public WebAuthSource {
    Q_OBJECT

public:
    // Kinds of the window's current task; 0 is idle.
    enum TaskKind {
        TASK_NONE = 0,
        TASK_LIST_VERSIONS = 1,
        TASK_LIST_THEN_PATCH_AND_PLAY = 2,
        TASK_PATCH = 3,
        TASK_LOGIN_THEN_PLAY = 4,
        TASK_LOGIN_THEN_MAIN_PAGE = 5,
        TASK_SELF_VERSION_CHECK = 7,
        TASK_PATCH_THEN_PLAY = 9
    };

    explicit ZarnPatchUI(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ZarnPatchUI() override;

    // Called once before the first show; always true.
    bool Init();

    // Configuration.
    void LoadEmbeddedConfig();
    bool LoadConfigString(const char* text);
    void SetSimpleInterface(bool simple);
    void SetAdUrl(const char* url);
    void SetPatcherVersionUrl(const char* url);
    void SetSelfUpdateExe(const char* file);
    void SetCommandLineDepot(const char* name);
    void SetRealmId(int realmId);
    void SetCharacterId(uint64_t characterId);
    void OnAutolaunchRequest();
    void LoadSettings();

    bool IsTaskRunning() const { return m_taskKind != TASK_NONE; }
    bool IsAutolaunchPending() const { return m_realmId != 0 && m_characterId != 0; }

    // Seams: the boxes (not owned; the real ones by default), the taskbar progress (Init creates
    // the platform's when none was given), and the program started as the patching process
    // (this program when empty).
    void SetMessageBoxes(MessageBoxes* boxes);
    void SetTaskbarProgress(std::unique_ptr<TaskbarProgress> progress);
    void SetPatchProgramPath(const std::string& path) { m_patchProgramPath = path; }

    static QString LogFileName(int n);

    // In the simple interface, checks the started client every second and closes the window once
    // it waits for input; outside it nothing is kept.
    void WatchLaunchedClient(qint64 processId);

    // Reported on the self-version checker's thread.
    void ReportSelfVersion(const char* version, int result);
    // Whether writing the file or the folder is refused with access denied (a missing file is no
    // refusal); a read-only file is made writable for the probe and read-only again after it.
    static bool NeedsElevation(const char* file, const char* folder);

    // PatchingDirectorCallbacks, on the worker's thread.
    void AddLog(const char* text) override;
    void AddError(const char* text) override;
    void SetProgress(ProgressInfo& info) override;
    void LowDiskSpace(uint64_t required, uint64_t available) override;
    void SetPhase(int32_t phase) override;
    void PatchFinished(int32_t code) override;
    void ClearVersions() override;
    void AddVersion(const char* field1, const char* field2, const char* field3, const char* field4) override;
    void NewVersions(int32_t code) override;

    // WebAuthSource, on the GUI thread: what the notes view's requests carry.
    QString GetToken() const override { return m_authToken; }
    QString GetAccountName() const override { return m_account; }
    QString GetCookie() const override { return m_cookie; }
    const DepotConfig& GetCurrentDepot() const override { return m_currentDepot; }

    // AuthTokenRecipient, on the login task's thread.
    void OnAuthToken(const char* token, QDateTime tokenExpiration, const char* cookie, QDateTime cookieExpiration,
                     int result) override;
    void OnAuthTokenKeptAlive(const char* token, QDateTime tokenExpiration, const char* cookie,
                              QDateTime cookieExpiration) override;

signals:
    void signal_addLog(QString msg);
    void signal_addError(QString msg);
    void signal_setProgress(int progress, double rate, int seconds_left, qint64 value, qint64 maxValue);
    void signal_patchFinished(int result);
    void signal_newVersions(int result);
    void signal_authToken(QString token, QDateTime tokenExpirationDate, QString cookie, QDateTime cookieExpirationDate,
                          int result);
    void signal_authTokenKeptAlive(QString token, QDateTime tokenExpirationDate, QString cookie,
                                   QDateTime cookieExpirationDate);
    void signal_setPhase(int p);
    void signal_lowDiskSpace(qint64 required, qint64 available);
    void signal_selfVersion(QString version, int result);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private slots:
    void on_updateButton_clicked();
    void on_playButton_clicked();
    void on_cancelButton_clicked();
    void on_patchAndPlayButton_clicked();
    void on_closeButton_clicked();
    void on_minimizeButton_clicked();
    void on_loginButton_clicked();
    void on_settingsButton_clicked();
    void on_backButton_clicked();
    void on_recoverButton_clicked();
    void on_supportButton_clicked();
    void on_backSettingsButton_clicked();
    void on_password_returnPressed();
    void on_combo_depots_currentIndexChanged(int index);
    void on_combo_versions_currentIndexChanged(int index);

    void taskThreadFinished();

    void slot_addLog(QString msg);
    void slot_addError(QString msg);
    void slot_setProgress(int progress, double rate, int seconds_left, qint64 value, qint64 maxValue);
    void slot_patchFinished(int result);
    void slot_newVersions(int result);
    void slot_authToken(QString token, QDateTime tokenExpirationDate, QString cookie, QDateTime cookieExpirationDate,
                        int result);
    void slot_authTokenKeptAlive(QString token, QDateTime tokenExpirationDate, QString cookie,
                                 QDateTime cookieExpirationDate);
    void slot_authTokenKeepaliveHeartbeat();
    void slot_setPhase(int p);
    void slot_lowDiskSpace(qint64 required, qint64 available);
    // The self-version check's answer: carries on, or asks for the update and closes.
    void slot_selfVersion(QString version, int result);
    // The client watch's tick: closes the window once the started client is ready.
    void slot_checkClientLaunched();

private:
    // Task control.
    void StartTask(TaskKind kind, PatcherTask* task);
    void UpdateControls(bool busy);
    void StartPatch(TaskKind kind, bool fullRepair);
    void StartVersionListing(TaskKind kind, const DepotConfig& depot);
    void ListVersionsOfCurrentDepot(TaskKind kind);
    // A patch that follows the current task: started once that task's thread has ended.
    void StartPatchAfterTask(TaskKind kind, bool fullRepair);
    // Asks the player whether the running task is to be cancelled. What that task's end would start
    // while the question is open waits for the answer: it starts after a No, a Yes drops it.
    bool ConfirmCancel();
    // Starts what follows the current task's end, or holds it while a stop question is open.
    void StartFollowUp(std::function<void()> next);
    // Marks the running task cancelled; a patch also asks its patching process to stop.
    void CancelPatchTask();
    void ConfigureDirectorCredentials(PatchingDirector* director, bool authenticated);
    void ClearCredentials();
    void RotateLogs();
    void StopTasksForDestruction();

    // Login.
    void LoginAndThen(TaskKind pendingAction);
    AuthTokenDownloader* CreateAuthTokenDownloader();
    void ScheduleKeepAlive(const QDateTime& tokenExpiration, const QDateTime& cookieExpiration);

    // Depots and versions.
    void ApplyConfig(const LauncherConfig& config);
    void FillDepotsCombo();
    void SelectInitialDepot();
    int FindDepotIndex(const hlx::fixed_string& name) const;
    int FindRegionDepotIndex(const hlx::fixed_string& region) const;
    void FillVersionsCombo();
    void AddVersionItems();
    bool InstalledVersionDiffers() const;
    void UpdatePlayButtonCaption(bool needsUpdate);

    // Pages and look.
    void EnterMainPage();
    void SaveSettings();
    void ShowAccountFields(bool show);
    void EnableCombos(bool enable);
    void ApplySimpleInterfaceLook();
    void AddDropShadow(QWidget* label);
    void ClearStyleSheets(QWidget* widget);
    void UsePlainWindowLook();
    void SetTaskbarState(TaskbarProgress::State state);
    QMessageBox::StandardButton ShowBox(MessageBoxes::Kind kind, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // Web views and the settings page's choices.
    void SetUpWebViews();                 // disk cache, request interceptors, link delegation
    QString LanguageName() const;         // the language chosen on the settings page
    QLocale NumberLocale() const;         // how that language writes numbers
    QString SettingsRegion() const;       // the region chosen on the settings page

    // Self-version check and the hand-over to the updater program.
    void StartSelfVersionCheck();
    void StartSelfUpdate();

    // Launching the game.
    bool PrerequisitesAllowLaunch();      // the prerequisite check before a launch
    void LaunchGame();
    void LaunchGameAuthenticated(const QString& token);
    bool IsGameClientRunning() const;     // a process with the depot's executable name
    void ShowLaunchResult(const LaunchResult& result);

    // Configuration values.
    hlx::fixed_string m_patcherVersionUrl;
    hlx::fixed_string m_selfUpdateExe;
    hlx::fixed_string m_adUrlText;
    // Login.
    QString m_account;
    QString m_password;
    QString m_authToken;
    QString m_cookie;
    // Versions: written by the worker, copied for the combo on the GUI thread.
    hlx::vector<VersionInfo> m_reportedVersions;
    hlx::vector<VersionInfo> m_shownVersions;
    // Depots.
    hlx::fixed_string m_requestedDepot;
    hlx::fixed_string m_defaultDepot;
    QMap<QString, QString> m_regionMap;
    DepotConfig m_currentDepot;
    VersionInfo m_selectedVersion;
    hlx::vector<DepotConfig> m_depots;
    // Progress report state.
    ProgressThrottle m_throttle;
    QTime m_lastProgressLineTime;
    double m_lastRate;
    int m_phase;
    // Keep-alive. A log-out or a depot switch starts a new login session; a renewal that was asked
    // for in an earlier one must not bring its token and cookie back.
    std::atomic<bool> m_keepAliveRunning;
    QTimer* m_keepAliveTimer;
    int m_loginSession;
    int m_keepAliveSession;
    // The current task.
    TaskKind m_taskKind;
    PatcherTask* m_task;
    int m_taskId;
    std::atomic<bool> m_cancelRequested;
    // Set only while the task the close was asked about still runs: the window closes at its end.
    bool m_closeRequested;
    // A cancel or close question is open; what the end of its task would start waits in m_heldFollowUp.
    bool m_stopQuestionOpen;
    std::function<void()> m_heldFollowUp;
    // A patch waiting for the current task's thread to end (kind 0: none).
    TaskKind m_followUpKind;
    bool m_followUpFullRepair;
    PatchingDirector* m_director;
    QFile* m_logFile;
    Ui::zarnpatchuiClass ui;
    QString m_firstError;
    bool m_simpleInterface;
    // Whether the depot asks for the e-mail and password; the password is usable only then.
    bool m_accountFieldsShown;
    bool m_dragging;
    QPoint m_dragOffset;
    std::unique_ptr<TaskbarProgress> m_taskbarProgress;
    int m_realmId;
    uint64_t m_characterId;
    // The game client: its start, and in the simple interface the watch that closes the window.
    GameLauncher m_launcher;
    LaunchedClient m_launchedClient;
    QTimer* m_clientWatchTimer;
    QUrl m_adUrl;
    WebViews* m_webViews;
    // Seams.
    QtMessageBoxes m_qtBoxes;
    MessageBoxes* m_boxes;
    std::string m_patchProgramPath;
    // The settings page's choices; its translators stay installed while it lives.
    std::unique_ptr<SettingsUI::LanguageEntry> m_settings;
};

} // namespace HLX
