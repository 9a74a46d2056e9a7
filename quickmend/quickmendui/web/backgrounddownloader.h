#pragma once
// A modal progress dialog that downloads one file on a worker thread and polls it every 30 ms.
#include <QProgressDialog>
#include <QString>
#include <QThread>

#include <atomic>

#include "callbacks.h"
#include "core/hlxstring.h"

namespace HLX {

// Runs the engine's downloader for one file. The dialog reads the plain results on its timer; the
// shared values are atomics so the two threads never race on them.
class DownloadThread : public QThread, public DownloadCallback {
    Q_OBJECT

public:
    explicit DownloadThread(QObject* parent = nullptr);

    hlx::string m_localPath;
    hlx::string m_url;
    hlx::string m_userName;
    hlx::string m_password;
    std::atomic<bool> m_result{false};
    std::atomic<bool> m_cancelRequested{false};
    std::atomic<bool> m_finished{false};
    std::atomic<double> m_percent{0.0};
    std::atomic<int32_t> m_secondsLeft{0};

    void AddLog(const char* text) override;
    void AddError(const char* text) override;
    void SetProgress(ProgressInfo& info) override;

protected:
    void run() override;
};

class BackgroundDownloader : public QProgressDialog {
    Q_OBJECT

public:
    explicit BackgroundDownloader(QWidget* parent);
    ~BackgroundDownloader() override;

    // Starts the download; the caller then runs the dialog (exec). Always true.
    bool Start(QString url, QString localPath, QString user, QString password);
    bool GetResult() const { return m_result; }
    DownloadThread* Thread() const { return m_thread; }

public slots:
    void slot_tick();
    void slot_cancelled();
    // Closing the dialog asks for a cancel; it ends once the transfer has stopped.
    void reject() override;

private:
    bool m_result = false;
    DownloadThread* m_thread = nullptr;
};

} // namespace HLX
