#include "support/recordingcallbacks.h"

namespace zarntest {

namespace {
std::string Text(const char* s) { return s ? std::string(s) : std::string("(null)"); }
} // namespace

void RecordingCallbacks::AddLog(const char* text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logs.push_back(Text(text));
    m_calls.push_back("AddLog");
}

void RecordingCallbacks::AddError(const char* text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errors.push_back(Text(text));
    m_calls.push_back("AddError");
}

void RecordingCallbacks::SetProgress(HLX::ProgressInfo& info)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progress.push_back(info);
    m_calls.push_back("SetProgress");
    if (m_cancelAfter > 0 && static_cast<int>(m_progress.size()) >= m_cancelAfter)
        info.cancel = 1;
}

void RecordingCallbacks::LowDiskSpace(uint64_t required, uint64_t available)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lowDisk.emplace_back(required, available);
    m_calls.push_back("LowDiskSpace");
}

void RecordingCallbacks::SetPhase(int32_t phase)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_phases.push_back(phase);
    m_calls.push_back("SetPhase");
}

void RecordingCallbacks::PatchFinished(int32_t code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_results.push_back(code);
    m_calls.push_back("PatchFinished");
}

void RecordingCallbacks::ClearVersions()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_clearVersions;
    m_calls.push_back("ClearVersions");
}

void RecordingCallbacks::AddVersion(const char* field1, const char* field2, const char* field3, const char* field4)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_versions.push_back({Text(field1), Text(field2), Text(field3), Text(field4)});
    m_calls.push_back("AddVersion");
}

void RecordingCallbacks::NewVersions(int32_t code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_newVersions.push_back(code);
    m_calls.push_back("NewVersions");
}

void RecordingCallbacks::CancelAfter(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelAfter = n;
}

std::vector<std::string> RecordingCallbacks::Logs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logs;
}

std::vector<std::string> RecordingCallbacks::Errors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}

std::vector<HLX::ProgressInfo> RecordingCallbacks::Progress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

std::vector<int32_t> RecordingCallbacks::Phases() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_phases;
}

std::vector<int32_t> RecordingCallbacks::Results() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_results;
}

std::vector<std::pair<uint64_t, uint64_t>> RecordingCallbacks::LowDiskSpaceCalls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lowDisk;
}

int RecordingCallbacks::ClearVersionsCalls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clearVersions;
}

std::vector<std::array<std::string, 4>> RecordingCallbacks::Versions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_versions;
}

std::vector<int32_t> RecordingCallbacks::NewVersionsCodes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_newVersions;
}

std::vector<std::string> RecordingCallbacks::Calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}


bool RecordingCallbacks::LogContains(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& l : m_logs)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

bool RecordingCallbacks::ErrorContains(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& l : m_errors)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

} // namespace zarntest
