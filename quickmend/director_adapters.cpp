#include "director_adapters.h"

#include "callbacks.h"
#include "core/boundedtext.h"
#include "core/sendline.h"
#include "patchingdirector.h"
#include "progressinfo.h"

namespace HLX {

namespace {

using LineSlot = void (DownloadCallback::*)(const char*);

// Mismatches are errors, or log lines where the caller expects them.
LineSlot MismatchSlot(bool asLog)
{
    return asLog ? &DownloadCallback::AddLog : &DownloadCallback::AddError;
}

} // namespace

void VersionCallbackProxy::AddVersion(const char* field1, const char* field2, const char* field3, const char* field4)
{
    if (m_callbacks)
        m_callbacks->AddVersion(OrEmpty(field1), OrEmpty(field2), OrEmpty(field3), OrEmpty(field4));
}

void FirstVersionListener::AddVersion(const char* field1, const char* field2, const char*, const char*)
{
    if (!m_nothingReceived)
        return;
    m_version = OrEmpty(field1);
    m_remoteFolder = OrEmpty(field2);
    m_nothingReceived = false;
}

// The first line names the newest version: a refused one is kept as it is, so that the step using
// it fails instead of taking an older version.
void FirstVersionListener::RefuseVersion(const char* field1, const char* field2)
{
    AddVersion(field1, field2, nullptr, nullptr);
}

VerifyUpdater::VerifyUpdater(PatchingDirectorCallbacks* callbacks, const SecondsClock* clock)
    : m_meter(clock), m_callbacks(callbacks), m_cancelled(false)
{
}

void VerifyUpdater::Progress(uint64_t bytesDone, uint64_t bytesTotal, bool& cancel)
{
    if (m_meter.GetExpectedTotal() != bytesTotal)
        m_meter.Reset(bytesTotal);
    m_meter.Update(bytesDone);
    if (!m_callbacks)
        return;
    ProgressInfo info;
    info.percent = ProgressPercent(bytesDone, bytesTotal);
    info.secondsLeft = m_meter.GetSecondsRemaining();
    info.bytesDone = bytesDone;
    info.bytesTotal = m_meter.GetExpectedTotal();
    info.rate = m_meter.GetRate();
    m_callbacks->SetProgress(info);
    cancel = info.cancel != 0;
    if (cancel)
        m_cancelled = true;
}

void VerifyUpdater::Error(const char* text)
{
    SendLine(m_callbacks, MismatchSlot(m_mismatchesAsLog), "%s", OrEmpty(text));
}

void VerifyUpdater::FileVerified(const char* name)
{
    SendLine(m_callbacks, &PatchingDirectorCallbacks::AddLog, "\tVerified '%s'", OrEmpty(name));
}

void VerifyUpdater::BadData(const char* name)
{
    SendLine(m_callbacks, MismatchSlot(m_mismatchesAsLog), "\tBad Data in file '%s'", OrEmpty(name));
}

void VerifyUpdater::MissingFile(const char* name)
{
    SendLine(m_callbacks, MismatchSlot(m_mismatchesAsLog), "\tMissing file '%s'", OrEmpty(name));
}

void VerifyUpdater::ExtraFile(const char* name)
{
    SendLine(m_callbacks, &PatchingDirectorCallbacks::AddLog, "\tExtra file '%s'", OrEmpty(name));
}

void VerifyUpdater::Message(const char* text)
{
    SendLine(m_callbacks, &PatchingDirectorCallbacks::AddLog, "%s", OrEmpty(text));
}

void LogCallbackAdapter::Log(const char* text)
{
    SendLine(m_callbacks, &PatchingDirectorCallbacks::AddLog, "%s", OrEmpty(text));
}

void LogCallbackAdapter::Error(const char* text)
{
    SendLine(m_callbacks, &PatchingDirectorCallbacks::AddError, "%s", OrEmpty(text));
}

PatcherCallbacksUpdater::PatcherCallbacksUpdater(PatchingDirectorCallbacks* callbacks, const SecondsClock* clock)
    : m_bytesBefore(0), m_total(0), m_meter(clock), m_callbacks(callbacks)
{
}

void PatcherCallbacksUpdater::SetTotalBytes(uint64_t total)
{
    m_total = total;
    m_meter.Reset(total);
    if (!m_callbacks)
        return;
    ProgressInfo info;
    info.bytesTotal = total;
    m_callbacks->SetProgress(info);
}

bool PatcherCallbacksUpdater::Report(uint64_t done)
{
    m_meter.Update(done);
    if (!m_callbacks)
        return false;
    ProgressInfo info;
    info.percent = ProgressPercent(done, m_total);
    info.secondsLeft = m_meter.GetSecondsRemaining();
    info.bytesDone = done;
    info.bytesTotal = m_total;
    info.rate = m_meter.GetRate();
    m_callbacks->SetProgress(info);
    return info.cancel != 0;
}

void PatcherCallbacksUpdater::BeginFile(const char* name, uint64_t bytesBefore, bool* skip)
{
    m_fileName = OrEmpty(name);
    m_bytesBefore = bytesBefore;
    SendLine(m_callbacks, &PatchingDirectorCallbacks::AddLog, "\tFile '%s'", OrEmpty(name));
    bool stop = Report(bytesBefore);
    if (skip)
        *skip = stop;
}

void PatcherCallbacksUpdater::FileProgress(uint64_t done, uint64_t, bool* cancel)
{
    bool stop = Report(m_bytesBefore + done);
    if (cancel)
        *cancel = stop;
}

void PatcherCallbacksUpdater::Error(const char* text)
{
    SendLine(m_callbacks, &PatchingDirectorCallbacks::AddError, "%s", OrEmpty(text));
}

void PatcherCallbacksUpdater::Log(const char* text)
{
    SendLine(m_callbacks, &PatchingDirectorCallbacks::AddLog, "%s", OrEmpty(text));
}

void MoveFilesUpdater::Moved(const char* from, const char* to)
{
    SendLine(m_callbacks, &PatchingDirectorCallbacks::AddLog, "\tSuccessfully moved '%s' to '%s'", OrEmpty(from),
             OrEmpty(to));
}

void MoveFilesUpdater::MoveFailed(const char* from, const char* to)
{
    SendLine(m_callbacks, &PatchingDirectorCallbacks::AddError, "\tFailed to move '%s' to '%s'", OrEmpty(from),
             OrEmpty(to));
}

void MoveFilesUpdater::Message(const char* text)
{
    SendLine(m_callbacks, &PatchingDirectorCallbacks::AddError, "%s", OrEmpty(text));
}

void MoveFilesUpdater::Log(const char* text)
{
    SendLine(m_callbacks, &PatchingDirectorCallbacks::AddLog, "%s", OrEmpty(text));
}

void MultiFileDownloadList::AddFile(const char* relativeUrl, uint64_t expectedSize, const char* localSubfolder)
{
    DownloadListEntry entry;
    entry.m_url = OrEmpty(relativeUrl);
    entry.m_localPath = OrEmpty(localSubfolder);
    entry.m_expectedSize = expectedSize;
    m_entries.push_back(entry);
}

uint64_t MultiFileDownloadList::GetTotalBytes() const
{
    uint64_t total = 0;
    for (const DownloadListEntry& entry : m_entries) {
        if (entry.m_expectedSize != DOWNLOAD_SIZE_UNKNOWN)
            total += entry.m_expectedSize;
    }
    return total;
}

PatchingDirectorDownloader::PatchingDirectorDownloader(PatchingDirector* director, PatchingDirectorCallbacks* callbacks)
    : CurlHttpDownloader(callbacks), m_director(director)
{
    if (!m_director)
        return;
    m_director->SetRunningDownloader(this);
    const char* cookie = m_director->GetCookie();
    if (cookie && *cookie)
        SetCookie(cookie);
    SetUsername(m_director->GetUsername());
    SetPassword(m_director->GetPassword());
    SetProxy(m_director->GetProxy());
    SetNoProxy(m_director->GetNoProxy());
}

PatchingDirectorDownloader::~PatchingDirectorDownloader()
{
    if (m_director && m_director->GetRunningDownloader() == this)
        m_director->SetRunningDownloader(nullptr);
}

} // namespace HLX
