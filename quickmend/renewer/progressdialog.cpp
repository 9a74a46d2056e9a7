#include "renewer/progressdialog.h"

#include "renewer/updatefile.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace HLX {

const char kCancelQuestion[] = "Cancel Self Update?";
const char kDownloadFailed[] = "Download Failed";
const char kNoPermission[] =
    "You don't have the necessary permissions to patch. Please restart the patcher with administrator "
    "privileges (error #6001).";
const char kExecuteFailed[] = "Downloaded file failed to execute";
const char kUpdateFailed[] = "Update Failed";
const char kNoUpdateUrl[] =
    "This updater has no usable download address, so it cannot fetch the new version of the launcher. "
    "Please install the new version yourself.";

ProgressDialog::ProgressDialog(ProgressDialogHost& host) : m_host(host)
{
}

ProgressDialog::~ProgressDialog()
{
    if (m_job)
        m_job->ClearCallback();
    if (m_thread.joinable())
        m_thread.join();
    // A download that never finished: its file closes, and its temporary name goes, with the job.
}

intptr_t ProgressDialog::HandleMessage(unsigned message, uintptr_t wParam)
{
    switch (message) {
    case WM_INITDIALOG:
        if (!StartDownload())
            Close(DIALOG_FAILED);
        m_host.SetProgressRange(0, kProgressRange);
        return 1;
    case WM_COMMAND:
        if (wParam == IDCANCEL)
            AskToCancel();
        return 1;
    case WM_DOWNLOAD_PROGRESS:
        m_barPos = (int)(wParam > (uintptr_t)kProgressRange ? kProgressRange : wParam);
        m_host.SetProgressPos(m_barPos);
        return 1;
    case WM_DOWNLOAD_FINISHED:
        if (m_ended)
            return 1;
        if (m_asking) {
            m_finishedWhileAsking = wParam != 0 ? 1 : 0;
            return 1;
        }
        return OnDownloadFinished(wParam != 0);
    default:
        return 0;
    }
}

void ProgressDialog::AskToCancel()
{
    // One question at a time, and none once the dialog has ended.
    if (m_ended || m_asking)
        return;
    m_asking = true;
    const bool yes = m_host.AskYesNo(kCancelQuestion, kCancelQuestion);
    m_asking = false;
    const int finished = m_finishedWhileAsking;
    m_finishedWhileAsking = -1;
    if (m_ended)
        return;
    // The answer holds even for a download that ended meanwhile: Yes hands nothing to the desktop.
    if (yes)
        Close();
    else if (finished >= 0)
        OnDownloadFinished(finished == 1);
}

intptr_t ProgressDialog::OnDownloadFinished(bool ok)
{
    if (!m_job) {
        ok = false;
    } else if (ok) {
        // Only a complete download takes the installer's name.
        ok = m_job->Target().Complete();
    } else {
        m_job->Target().Remove();
    }
    if (!ok) {
        // Nothing was downloaded: the bar does not stand at a part, nor at the end.
        if (m_barPos != 0) {
            m_barPos = 0;
            m_host.SetProgressPos(0);
        }
        m_host.ShowMessage(MessageIcon::None, kDownloadFailed, kDownloadFailed);
    } else if (m_host.OpenFile(m_job->LocalPath()) != 0) {
        m_host.ShowMessage(MessageIcon::None, kExecuteFailed, kUpdateFailed);
        ok = false;
    }
    Close(ok ? DIALOG_DONE : DIALOG_FAILED);
    return 1;
}

namespace {

// Makes the download's file for name in folder; false when the folder cannot take the installer.
bool CreateTarget(const std::string& folder, const std::string& name, DownloadTarget& target)
{
    if (target.Create(folder, name))
        return true;
    fprintf(stderr, "renewer: cannot write %s/%s: %s\n", folder.c_str(), name.c_str(), strerror(errno));
    return false;
}

// The URL as one line of at most 200 bytes, control bytes shown as '?'.
std::string Printable(const std::string& url)
{
    std::string text = url.substr(0, 200);
    for (char& c : text)
        if ((unsigned char)c < ' ' || c == 0x7f)
            c = '?';
    return text;
}

} // namespace

bool ProgressDialog::StartDownload()
{
    if (m_job)
        return true;
    std::string url = m_host.UpdateUrl();
    // Without a file name to give the download, the folder itself would be the target, and the player
    // would hear of permissions instead of the missing address.
    if (!IsUsableUpdateUrl(url)) {
        fprintf(stderr, "renewer: the update URL \"%s\" names no file to fetch over http, https or file\n",
                Printable(url).c_str());
        m_host.ShowMessage(MessageIcon::Warning, kNoUpdateUrl, kUpdateFailed);
        return false;
    }
    const std::string name = FileNameFromUrl(url);
    DownloadTarget target;
    // A program folder the player cannot write (a system install): the player's cache takes the
    // installer, and the desktop that opens it asks for the rights it needs.
    if (!CreateTarget(GetCurrentFolder(), name, target)) {
        const std::string cache = UserCacheFolder();
        if (!MakeFolders(cache) || !CreateTarget(cache, name, target)) {
            m_host.ShowMessage(MessageIcon::Warning, kNoPermission, kDownloadFailed);
            return false;
        }
    }
    m_job = std::make_unique<DownloadJob>(this, url, std::move(target));
    DownloadJob* job = m_job.get();
    m_thread = std::thread([this, job] {
        DownloadThreadProc(job);
        std::lock_guard<std::mutex> hold(m_threadLock);
        m_threadDone = true;
        m_threadEnded.notify_all();
    });
    return true;
}

void ProgressDialog::OnProgress(double percent)
{
    double pos = percent * 100.0;
    if (!(pos >= 0.0))
        pos = 0.0;
    if (pos > kProgressRange)
        pos = kProgressRange;
    m_host.PostToDialog(WM_DOWNLOAD_PROGRESS, (uintptr_t)pos);
}

void ProgressDialog::OnFinished(bool ok)
{
    m_host.PostToDialog(WM_DOWNLOAD_FINISHED, ok ? 1 : 0);
}

void ProgressDialog::Close(int result)
{
    m_ended = true;
    if (m_job) {
        m_job->ClearCallback();
        m_job->Target().Remove();
    }
    m_host.EndDialog(result);
}

bool ProgressDialog::WaitForDownload(int timeoutMs)
{
    if (!m_thread.joinable())
        return true;
    {
        std::unique_lock<std::mutex> hold(m_threadLock);
        if (!m_threadEnded.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return m_threadDone; }))
            return false;
    }
    m_thread.join();
    return true;
}

} // namespace HLX
