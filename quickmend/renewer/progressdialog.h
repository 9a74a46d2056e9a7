#pragma once
// The self-updater's dialog: its message table over a small host (the window that shows it).
#include "renewer/downloadcallback.h"
#include "renewer/downloadjob.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace HLX {

enum : unsigned {
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_DOWNLOAD_PROGRESS = 1034,  // wParam: percent * 100, 0..10000
    WM_DOWNLOAD_FINISHED = 1035,  // wParam: 1 success, 0 failure
};

enum : int {
    IDD_UPDATE_PROGRESS = 101,
    IDC_PROGRESS = 1001,
    IDCANCEL = 2,  // the Cancel button, Esc and the close box
};

const int kProgressRange = 10000;

enum class MessageIcon { None, Warning };

// How the dialog ends, and the program with it.
enum : int {
    DIALOG_DONE = 0,   // the installer went to the desktop, or the player cancelled
    DIALOG_FAILED = 1, // no installer went anywhere; a box told the player why
};

// What the dialog needs of its window. PostToDialog may be called from any thread; the rest only from the
// window's thread.
class ProgressDialogHost {
public:
    virtual ~ProgressDialogHost() = default;
    virtual std::string UpdateUrl() = 0;
    // Queues a message for HandleMessage on the window's thread.
    virtual void PostToDialog(unsigned message, uintptr_t wParam) = 0;
    virtual void SetProgressRange(int low, int high) = 0;
    virtual void SetProgressPos(int pos) = 0;
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    virtual void ShowMessage(MessageIcon icon, const std::string& text, const std::string& caption) = 0;
    // The shell's "open": 0 when the file was handed to its handler, else an error number.
    virtual int OpenFile(const std::string& path) = 0;
    virtual void EndDialog(int result) = 0;
};

// The dialog's texts.
extern const char kCancelQuestion[];
extern const char kDownloadFailed[];
extern const char kNoPermission[];
extern const char kExecuteFailed[];
extern const char kUpdateFailed[];
extern const char kNoUpdateUrl[];

class ProgressDialog : public DownloadCallback {
public:
    explicit ProgressDialog(ProgressDialogHost& host);
    // Waits for the download thread, which gives up soon once the dialog has closed.
    ~ProgressDialog() override;
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    intptr_t HandleMessage(unsigned message, uintptr_t wParam);

    void OnProgress(double percent) override;
    void OnFinished(bool ok) override;

    // Ends the dialog with result; the download reports nothing more. A download that has not been handed
    // to the desktop is removed.
    void Close(int result = DIALOG_DONE);

    // True once the download thread has ended (or none was started), waiting up to timeoutMs for it.
    bool WaitForDownload(int timeoutMs);

    DownloadJob* Job() const { return m_job.get(); }

private:
    bool StartDownload();
    void AskToCancel();
    intptr_t OnDownloadFinished(bool ok);

    ProgressDialogHost& m_host;
    std::unique_ptr<DownloadJob> m_job;
    std::thread m_thread;
    std::mutex m_threadLock;
    std::condition_variable m_threadEnded;
    bool m_threadDone = false;
    bool m_ended = false;
    // While the cancel question is open, a download that ends waits for the answer.
    bool m_asking = false;
    int m_finishedWhileAsking = -1;  // -1 none, else the download's ok
    int m_barPos = 0;
};

} // namespace HLX
