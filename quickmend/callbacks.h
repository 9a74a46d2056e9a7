#pragma once
// The engine's reporting interfaces. The engine holds them as plain pointers it does not own;
// null means nothing is reported. Strings passed in are valid only during the call.
#include <cstdint>

#include "progressinfo.h"

namespace HLX {

// What any transfer reports.
class DownloadCallback {
public:
    virtual void AddLog(const char* text) = 0;
    virtual void AddError(const char* text) = 0;
    // The receiver may set info.cancel; the engine reads it after the call returns.
    virtual void SetProgress(ProgressInfo& info) = 0;

protected:
    // Not deleted through this interface: it has no virtual destructor of its own.
    ~DownloadCallback() = default;
};

// What a whole patch run reports.
class PatchingDirectorCallbacks : public DownloadCallback {
public:
    virtual ~PatchingDirectorCallbacks() = default;
    virtual void LowDiskSpace(uint64_t required, uint64_t available) = 0;
    virtual void SetPhase(int32_t phase) = 0;
    virtual void PatchFinished(int32_t code) = 0;
    virtual void ClearVersions() = 0;
    virtual void AddVersion(const char* field1, const char* field2, const char* field3, const char* field4) = 0;
    virtual void NewVersions(int32_t code) = 0;
};

} // namespace HLX
