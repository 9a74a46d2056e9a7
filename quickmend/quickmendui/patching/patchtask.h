#pragma once
// The patching process's side of the patch pipe: runs one patching director and turns every callback
// into a pipe message, taking the launcher's replies (cancel, new cookie) after each message sent.
#include <stdint.h>

#include "callbacks.h"
#include "core/hlxstring.h"
#include "platform/pipe.h"

namespace HLX {

class FileLock;
class PatchingDirector;

class PatchTask : public PatchingDirectorCallbacks {
public:
    PatchTask(const char* depot, const char* pipe, const char* username, const char* password, const char* cookie,
              const char* version, const char* remoteVersionFolder, bool fullRepair);
    ~PatchTask() override;
    PatchTask(const PatchTask&) = delete;
    PatchTask& operator=(const PatchTask&) = delete;

    // Reads the configuration, finds the depot, opens the pipe, takes the depot's lock and runs the
    // director once. False when any of that fails before the director runs; the director's result
    // travels as a message, as does a refused lock's.
    bool Run();

    void AddLog(const char* text) override;
    void AddError(const char* text) override;
    void SetProgress(ProgressInfo& info) override;
    void LowDiskSpace(uint64_t required, uint64_t available) override;
    void SetPhase(int32_t phase) override;
    void PatchFinished(int32_t code) override;
    void ClearVersions() override;
    void AddVersion(const char* field1, const char* field2, const char* field3, const char* field4) override;
    void NewVersions(int32_t code) override;

    // Writes one message (a failed write is ignored), then takes one waiting reply. True when the
    // look for a reply worked.
    bool Send(const uint8_t* buffer, uint32_t length);
    // Applies one reply: cancel sets the cancel flag for good, a new cookie goes to the director.
    void HandleReply(const uint8_t* data, uint32_t length);

    // Ends the conversation after the launcher has read every message (replies still coming are dropped).
    void ClosePipe();

    bool IsCancelled() const { return m_cancelled; }
    const char* GetCookie() const { return m_cookie.c_str() ? m_cookie.c_str() : ""; }
    // For tests: a connection to use instead of opening the pipe.
    void AdoptConnection(PipeConnection& connection) { m_pipe.Adopt(connection); }

private:
    // Takes the depot's lock before the director reads anything of the depot. Else the launcher hears
    // why, with its result (another run holds it: RUNNER_RESULT_DEPOT_BUSY), and false.
    bool LockDepot(const PatchingDirector& director, FileLock& lock);

    PatchingDirector* m_director;
    hlx::string m_depot;
    hlx::string m_pipeName;
    hlx::string m_username;
    hlx::string m_password;
    hlx::string m_cookie;
    hlx::string m_version;
    hlx::string m_remoteVersionFolder;
    bool m_fullRepair;
    PipeConnection m_pipe;
    bool m_cancelled;
};

} // namespace HLX
