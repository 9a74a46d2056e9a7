#include "quickmendui/launch/prerequisites.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

#include <memory>
#include <string>

#include "platform/privatetemp.h"
#include "platform/process.h"
#include "platform/proclist.h"
#include "platform/selfexe.h"
#include "platform/shellopen.h"
#include "quickmendui/messages/launchermessages.h"
#include "quickmendui/web/backgrounddownloader.h"

namespace HLX {

const char DIRECTX_PROBE_FILE[] = "D3DX9_43.dll";
const char DIRECTX_SETUP_URL[] = "https://update.corvath.com/patcher/dxwebsetup.exe";
const char DIRECTX_SETUP_FILE[] = "dxwebsetup.exe";
const char VC_RUNTIME_DOWNLOAD_URL[] = "https://www.microsoft.com/en-us/download/details.aspx?id=26368";

namespace {

const char kSystemWindowsFolder[] = "C:\\Windows";
const int kOpenerVerdictMs = 1000;
const qint64 kLookIntervalMs = 500;

// The folder part of a Windows path: up to its last backslash, empty without one.
QString FolderPart(const QString& path)
{
    qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    return slash < 0 ? QString() : path.left(slash);
}

void ShowFailure(PrerequisiteDialogs* dialogs, QWidget* parent, LauncherErrorNumber number)
{
    const LauncherMessage message = FindLauncherMessage(number);
    dialogs->ShowCritical(parent, message.title, message.text);
}

} // namespace

QString SystemPrerequisiteProbe::WindowsFolder() const
{
    return QString::fromLatin1(kSystemWindowsFolder);
}

bool SystemPrerequisiteProbe::FileExists(const QString& path) const
{
    return path == WindowsFolder() + QLatin1String("\\System32\\") + QLatin1String(DIRECTX_PROBE_FILE);
}

bool SystemPrerequisiteProbe::RuntimeModulePath(QString* path) const
{
    *path = WindowsFolder() + QLatin1String("\\WinSxS\\msvcr90.dll");
    return true;
}

bool SystemPrerequisiteProbe::OwnModulePath(QString* path) const
{
    std::string self;
    if (!GetOwnExecutablePath(self))
        return false;
    *path = QFile::decodeName(self.c_str()).replace(QLatin1Char('/'), QLatin1Char('\\'));
    return true;
}

bool IsDirectXCurrent(const PrerequisiteProbe& probe)
{
    const QString windir = probe.WindowsFolder();
    const QString file = QLatin1String(DIRECTX_PROBE_FILE);
    return probe.FileExists(windir + QLatin1String("\\System32\\") + file) ||
           probe.FileExists(windir + QLatin1String("\\SysWoW64\\") + file);
}

bool IsVCRuntimePresent(const PrerequisiteProbe& probe)
{
    QString runtime;
    QString own;
    if (!probe.RuntimeModulePath(&runtime) || !probe.OwnModulePath(&own))
        return false;
    const QString runtimeFolder = FolderPart(runtime).toLower();
    const QString ownFolder = FolderPart(own).toLower();
    return runtimeFolder.size() != ownFolder.size() || runtimeFolder != ownFolder;
}

bool MessageBoxDialogs::AskYesNo(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::information(parent, title, text, QMessageBox::Yes, QMessageBox::No) == QMessageBox::Yes;
}

void MessageBoxDialogs::ShowCritical(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text, QMessageBox::Ok);
}

SetupDownload::Outcome BackgroundSetupDownload::Download(QWidget* parent, const QString& url, const QString& localPath)
{
    auto dialog = std::make_unique<BackgroundDownloader>(parent);
    dialog->Start(url, localPath, QString(), QString());
    if (dialog->exec() == 0)
        return Cancelled;
    return dialog->GetResult() ? Done : Failed;
}

ShellSetupProgram::~ShellSetupProgram()
{
    if (m_opener > 0)
        ReapInBackground(m_opener);
}

int ShellSetupProgram::Start(const QString& path, bool elevated)
{
    // No graphical program runs elevated: pkexec would give it no display, and the desktop's handler
    // asks for privileges itself when the setup needs them.
    if (elevated)
        return ERROR_ACCESS_DENIED;
    if (m_opener > 0)
        ReapInBackground(m_opener);
    m_opener = -1;
    m_sinceLook.invalidate();
    m_inUse = false;
    m_folder = QFile::encodeName(QFileInfo(path).absolutePath()).toStdString();
    // Long enough for the opener's verdict on a missing handler; a handler in its foreground keeps it busy.
    return ShellOpenWatched(QFile::encodeName(path).toStdString(), kOpenerVerdictMs, &m_opener);
}

bool ShellSetupProgram::IsRunning()
{
    if (m_opener > 0) {
        if (WaitProcess(m_opener, 0, nullptr) == WAIT_RUNNING)
            return true;
        m_opener = -1;
    }
    if (m_folder.empty())
        return false;
    // Looking through every process is not for each 30 ms slice of the wait.
    if (!m_sinceLook.isValid() || m_sinceLook.elapsed() >= kLookIntervalMs) {
        m_sinceLook.start();
        m_inUse = IsFolderInUse(m_folder);
    }
    return m_inUse;
}

PrerequisiteChecker::PrerequisiteChecker(SetupDownload* download, const PrerequisiteProbe* probe,
                                         PrerequisiteDialogs* dialogs, SetupProgram* setup)
    : m_download(download ? download : &m_systemDownload),
      m_probe(probe ? probe : &m_systemProbe),
      m_dialogs(dialogs ? dialogs : &m_systemDialogs),
      m_setup(setup ? setup : &m_systemSetup)
{
}

bool PrerequisiteChecker::CheckPrerequisites(QWidget* parent)
{
    QString message;
    if (!IsDirectXCurrent(*m_probe)) {
        if (m_dialogs->AskYesNo(parent, QObject::tr("DirectX out of date!", "Software Checker"),
                                QObject::tr("We detected that one or more DirectX components are out of date!\n"
                                            "Would you like to update now?",
                                            "Software Checker"))) {
            if (!UpdateDirectX(parent))
                message += QObject::tr("The DirectX 9.0c (June 2010) update failed to install\n");
        } else {
            message += QObject::tr("A version of the DirectX 9.0c (June 2010) redistributable or later was not detected.\n");
        }
    }
    if (!IsVCRuntimePresent(*m_probe))
        message += QObject::tr("MSVC++ 2008 Redist not found <br> <a href=\"%1\">Click here to download</a><br>\n")
                       .arg(QLatin1String(VC_RUNTIME_DOWNLOAD_URL));
    if (message.isEmpty())
        return true;
    message += QObject::tr("Do you wish to continue?");
    return m_dialogs->AskYesNo(parent, QObject::tr("Missing Software!", "Software Checker"), message);
}

bool PrerequisiteChecker::UpdateDirectX(QWidget* parent)
{
    // A folder of our own: a fixed name in the shared temporary folder could be another user's file.
    char folder[4096];
    if (!MakePrivateTempDir("dxsetup", folder, sizeof folder)) {
        ShowFailure(m_dialogs, parent, LAUNCHER_ERROR_DIRECTX_DOWNLOAD);
        return false;
    }
    const QString target = QFile::decodeName(folder) + QLatin1Char('/') + QLatin1String(DIRECTX_SETUP_FILE);
    const char* const names[] = {DIRECTX_SETUP_FILE, nullptr};

    switch (m_download->Download(parent, QLatin1String(DIRECTX_SETUP_URL), target)) {
    case SetupDownload::Cancelled:
        RemovePrivateTempDir(folder, names);
        return false;
    case SetupDownload::Failed:
        RemovePrivateTempDir(folder, names);
        ShowFailure(m_dialogs, parent, LAUNCHER_ERROR_DIRECTX_DOWNLOAD);
        return false;
    case SetupDownload::Done:
        break;
    }

    int error = m_setup->Start(target, false);
    if (error == ERROR_ACCESS_DENIED)
        error = m_setup->Start(target, true);
    if (error != 0)
        ShowFailure(m_dialogs, parent, LAUNCHER_ERROR_DIRECTX_SETUP_START);

    // The setup keeps the launcher's interface alive but out of reach until it ends.
    if (parent)
        parent->setEnabled(false);
    while (error == 0 && m_setup->IsRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
        QThread::msleep(30);
    }
    if (parent)
        parent->setEnabled(true);
    RemovePrivateTempDir(folder, names);
    return true;
}

} // namespace HLX
