#include "quickmendui/web/backgrounddownloader.h"

#include <QFile>
#include <QTimer>

#include "curlhttpdownloader.h"
#include "httpdownloader.h"

namespace HLX {

namespace {
const int TICK_MS = 30;
}

DownloadThread::DownloadThread(QObject* parent)
    : QThread(parent)
{
}

void DownloadThread::AddLog(const char*)
{
}

void DownloadThread::AddError(const char*)
{
}

void DownloadThread::SetProgress(ProgressInfo& info)
{
    m_percent = info.percent;
    m_secondsLeft = info.secondsLeft;
    info.cancel = m_cancelRequested ? 1 : 0;
}

void DownloadThread::run()
{
    {
        DownloadEntryList entries;
        DownloadListEntry entry;
        entry.m_url = m_url;
        entry.m_localPath = m_localPath;
        entries.push_back(entry);
        CurlHttpDownloader downloader(this);
        downloader.SetUsername(m_userName.c_str());
        downloader.SetPassword(m_password.c_str());
        m_result = downloader.DownloadFiles(entries);
    }
    m_finished = true;
}

BackgroundDownloader::BackgroundDownloader(QWidget* parent)
    : QProgressDialog(parent)
{
    setAutoClose(false);
    // The dialog's own cancel would hide it (and end exec) while the transfer still runs: it stays
    // open until the thread has stopped.
    disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
    connect(this, &QProgressDialog::canceled, this, &BackgroundDownloader::slot_cancelled);
}

BackgroundDownloader::~BackgroundDownloader()
{
    if (m_thread) {
        m_thread->m_cancelRequested = true;
        m_thread->wait();
        delete m_thread;
    }
}

bool BackgroundDownloader::Start(QString url, QString localPath, QString user, QString password)
{
    m_thread = new DownloadThread;
    // The file system's own encoding: Latin-1 would turn a non-ASCII folder into another one.
    m_thread->m_localPath = QFile::encodeName(localPath).constData();
    m_thread->m_url = url.toLatin1().constData();
    m_thread->m_userName = user.toLatin1().constData();
    m_thread->m_password = password.toLatin1().constData();
    m_thread->start(QThread::InheritPriority);
    setRange(0, 10000);
    QTimer::singleShot(TICK_MS, this, &BackgroundDownloader::slot_tick);
    return true;
}

void BackgroundDownloader::slot_tick()
{
    setValue(static_cast<int>(m_thread->m_percent * 100.0));
    if (!m_thread->m_finished) {
        QTimer::singleShot(TICK_MS, this, &BackgroundDownloader::slot_tick);
        return;
    }
    m_result = m_thread->m_result;
    done(m_thread->m_cancelRequested ? 0 : 1);
}

void BackgroundDownloader::slot_cancelled()
{
    if (m_thread)
        m_thread->m_cancelRequested = true;
}

void BackgroundDownloader::reject()
{
    emit canceled();
}

} // namespace HLX
