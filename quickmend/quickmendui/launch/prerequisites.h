#pragma once
// The check for the system components the game client needs (DirectX 9.0c of June 2010 and the C
// runtime msvcr90), run before a launch and before a patch-and-play, and the DirectX update that
// downloads and runs the web setup. The decisions are pure functions over a probe of the system.
#include <QElapsedTimer>
#include <QString>

#include <sys/types.h>

#include <string>

class QWidget;

namespace HLX {

extern const char DIRECTX_PROBE_FILE[];      // "D3DX9_43.dll"
extern const char DIRECTX_SETUP_URL[];
extern const char DIRECTX_SETUP_FILE[];      // "dxwebsetup.exe"
extern const char VC_RUNTIME_DOWNLOAD_URL[];

// What the checks read from the system.
class PrerequisiteProbe {
public:
    virtual ~PrerequisiteProbe() = default;
    // The Windows folder ("windir"); empty when unset.
    virtual QString WindowsFolder() const = 0;
    virtual bool FileExists(const QString& path) const = 0;
    // Paths of the loaded msvcr90.dll and of the program itself; false when there is none or it
    // cannot be read.
    virtual bool RuntimeModulePath(QString* path) const = 0;
    virtual bool OwnModulePath(QString* path) const = 0;
};

// This system: the client brings what it runs on, so the probe describes a system whose
// components are present (the DirectX file in the system folder, the runtime from the shared store).
class SystemPrerequisiteProbe : public PrerequisiteProbe {
public:
    QString WindowsFolder() const override;
    bool FileExists(const QString& path) const override;
    bool RuntimeModulePath(QString* path) const override;
    bool OwnModulePath(QString* path) const override;
};

bool IsDirectXCurrent(const PrerequisiteProbe& probe);
// False exactly when the runtime is not loaded, a path cannot be read, or the runtime in use lies in
// the program's own folder (compared without regard to case).
bool IsVCRuntimePresent(const PrerequisiteProbe& probe);

// The boxes the checks show.
class PrerequisiteDialogs {
public:
    virtual ~PrerequisiteDialogs() = default;
    // An information box with Yes and No; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
    // A critical box with Ok.
    virtual void ShowCritical(QWidget* parent, const QString& title, const QString& text) = 0;
};

class MessageBoxDialogs : public PrerequisiteDialogs {
public:
    bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override;
    void ShowCritical(QWidget* parent, const QString& title, const QString& text) override;
};

// One file downloaded in a modal progress dialog with a Cancel button (the background downloader).
class SetupDownload {
public:
    enum Outcome {
        Cancelled,  // the dialog was rejected
        Failed,     // the dialog ended, the download did not succeed
        Done,
    };
    virtual ~SetupDownload() = default;
    virtual Outcome Download(QWidget* parent, const QString& url, const QString& localPath) = 0;
};

// The background downloader's dialog, modal over the parent window.
class BackgroundSetupDownload : public SetupDownload {
public:
    Outcome Download(QWidget* parent, const QString& url, const QString& localPath) override;
};

// The downloaded setup program, started and waited for.
class SetupProgram {
public:
    virtual ~SetupProgram() = default;
    // 0 when started, else a Win32 error (5: access denied, worth a try with elevation).
    virtual int Start(const QString& path, bool elevated) = 0;
    // False once it has ended or its state cannot be read.
    virtual bool IsRunning() = 0;
};

// Hands the setup to the desktop's handler (xdg-open). The setup runs while the opener does (some
// handlers run in its foreground) and while a program of the player's still uses the setup's folder
// (a handler the desktop started on its own). It never runs elevated.
class ShellSetupProgram : public SetupProgram {
public:
    ShellSetupProgram() = default;
    ~ShellSetupProgram() override;
    ShellSetupProgram(const ShellSetupProgram&) = delete;
    ShellSetupProgram& operator=(const ShellSetupProgram&) = delete;

    int Start(const QString& path, bool elevated) override;
    bool IsRunning() override;

private:
    pid_t m_opener = -1;       // xdg-open while it runs
    std::string m_folder;      // the setup's folder, as the file system names it
    QElapsedTimer m_sinceLook; // since the processes were last looked through
    bool m_inUse = false;
};

class PrerequisiteChecker {
public:
    // Null parts are the system's: BackgroundSetupDownload, SystemPrerequisiteProbe,
    // MessageBoxDialogs, ShellSetupProgram.
    explicit PrerequisiteChecker(SetupDownload* download = nullptr, const PrerequisiteProbe* probe = nullptr,
                                 PrerequisiteDialogs* dialogs = nullptr, SetupProgram* setup = nullptr);

    // True: go on with the launch or patch-and-play.
    bool CheckPrerequisites(QWidget* parent);
    // False when the download was cancelled or failed; true once the setup was started (or failed
    // to start, which is reported) and has ended. The download's folder goes then.
    bool UpdateDirectX(QWidget* parent);

private:
    BackgroundSetupDownload m_systemDownload;
    SystemPrerequisiteProbe m_systemProbe;
    MessageBoxDialogs m_systemDialogs;
    ShellSetupProgram m_systemSetup;
    SetupDownload* m_download;
    const PrerequisiteProbe* m_probe;
    PrerequisiteDialogs* m_dialogs;
    SetupProgram* m_setup;
};

} // namespace HLX
