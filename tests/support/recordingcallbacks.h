#pragma once
// A PatchingDirectorCallbacks that records every call, for tests of anything that reports through it.
// It can ask for a stop after a given number of progress samples.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "callbacks.h"

namespace zarntest {

class RecordingCallbacks : public HLX::PatchingDirectorCallbacks {
public:
    void AddLog(const char* text) override;
    void AddError(const char* text) override;
    void SetProgress(HLX::ProgressInfo& info) override;
    void LowDiskSpace(uint64_t required, uint64_t available) override;
    void SetPhase(int32_t phase) override;
    void PatchFinished(int32_t code) override;
    void ClearVersions() override;
    void AddVersion(const char* field1, const char* field2, const char* field3, const char* field4) override;
    void NewVersions(int32_t code) override;

    // From the n-th progress sample on (counting from 1), every sample is answered with cancel.
    void CancelAfter(int n);

    // Copies of what was recorded (safe while the engine runs on another thread).
    std::vector<std::string> Logs() const;
    std::vector<std::string> Errors() const;
    std::vector<HLX::ProgressInfo> Progress() const;
    std::vector<int32_t> Phases() const;
    std::vector<int32_t> Results() const;
    std::vector<std::pair<uint64_t, uint64_t>> LowDiskSpaceCalls() const;
    int ClearVersionsCalls() const;
    std::vector<std::array<std::string, 4>> Versions() const;
    std::vector<int32_t> NewVersionsCodes() const;
    // Every call by name, in order ("AddLog", "SetPhase", ...).
    std::vector<std::string> Calls() const;

    // True when some log (or error) line contains the text.
    bool LogContains(const std::string& text) const;
    bool ErrorContains(const std::string& text) const;

private:
    mutable std::mutex m_mutex;
    int m_cancelAfter = 0;
    std::vector<std::string> m_logs;
    std::vector<std::string> m_errors;
    std::vector<HLX::ProgressInfo> m_progress;
    std::vector<int32_t> m_phases;
    std::vector<int32_t> m_results;
    std::vector<std::pair<uint64_t, uint64_t>> m_lowDisk;
    int m_clearVersions = 0;
    std::vector<std::array<std::string, 4>> m_versions;
    std::vector<int32_t> m_newVersions;
    std::vector<std::string> m_calls;
};

} // namespace zarntest
