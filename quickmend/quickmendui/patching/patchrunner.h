#pragma once
// The launcher's patch worker. Mode 1 lists the server's versions in this process; mode 2 patches
// through a child "zarnpatch -patch" (elevated when the game folder needs it) and relays the child's
// pipe messages to the director's callbacks, so the window cannot tell the two apart.
#include <mutex>
#include <string>

#include <QString>

#include "core/hlxstring.h"
#include "platform/pipe.h"
#include "quickmendui/task/patchertask.h"

namespace HLX {

class AuthTokenDownloader;
class ChildProcess;
class PatchingDirector;

// Results the runner adds to the director's codes.
enum PatchRunnerResult {
    RESULT_CANCELLED = 110,                // the player cancelled, or refused the elevation prompt
    RUNNER_RESULT_SYSTEM_TOO_OLD = 200,    // kept for the window's messages; never produced here
    RUNNER_RESULT_START_BLOCKED = 201,     // elevation blocked by policy
    RUNNER_RESULT_START_FAILED = 202,
    RUNNER_RESULT_PIPE_FAILED = 203,
    RUNNER_RESULT_PIPE_BROKEN = 204,       // the patching process ended before its Finished message
    RUNNER_RESULT_DEPOT_BUSY = 205         // another patching process runs on the depot; nothing was done
};

class PatchRunner : public PatcherTask {
    Q_OBJECT

public:
    enum Mode { MODE_LIST_VERSIONS = 1, MODE_PATCH = 2 };

    // The director is not owned; its callbacks receive everything the run reports.
    explicit PatchRunner(PatchingDirector* director);
    ~PatchRunner() override;

    // Set on the GUI thread before the thread starts.
    void SetMode(int mode) { m_mode = mode; }
    void SetNeedsElevation(bool needsElevation) { m_needsElevation = needsElevation; }
    void SetDepotName(const char* name) { m_depotName = name ? name : ""; }
    PatchingDirector* GetDirector() { return m_director; }
    // A fresh, unstarted login task run before patching; the runner owns it from now on.
    void SetAuthTask(AuthTokenDownloader* task);
    // The program started as the patching process; this program unless set.
    void SetProgramPath(const std::string& path) { m_programPath = path; }

    // Asks the patching process to stop (GUI thread). A cancel before the process has connected is
    // kept and sent as soon as it does; while pkexec still asks for the password, pkexec is ended
    // and the run ends cancelled, and before an elevated start none is started.
    void Cancel();

    // The run's result as reported to PatchFinished (0 until the run ends).
    int GetResultCode() const { return m_result; }

public slots:
    // Sends a renewed login cookie to the patching process (the token is not sent). A cookie renewed
    // before the process has connected is kept and sent as soon as it does.
    void UpdateAuthToken(QString token, QString cookie);

protected:
    void run() override;

private:
    void RunPatch();
    // True when a patch is needed: a silent in-process run of the checking steps.
    bool PreCheck();
    void RunPatchProcess();
    // The steps of a run through the patching process. A failing step sets the result and, where the
    // window quotes one, the error text, and returns false.
    bool CreatePipe(PipeServer& server);
    bool StartPatchProcess(ChildProcess& child);
    bool WaitForConnection(PipeServer& server, ChildProcess& child, PipeConnection& connection);
    bool CancelIsPending();
    // Logs how an elevated child that never connected ended, with what it wrote to standard error.
    void LogElevationEnd(ChildProcess& child, int exitCode);
    void AdoptConnection(PipeConnection& connection);
    // Relays the process's messages to the callbacks; true when its Finished message ended the run.
    bool RelayMessages();
    void Fail(int result, bool withCode, unsigned code);
    void Fail(int result, const std::string& text);
    void Finish(bool finishedByMessage, const char* errorText);

    AuthTokenDownloader* m_authTask;
    int m_mode;
    PatchingDirector* m_director;
    hlx::string m_depotName;
    bool m_needsElevation;
    std::string m_programPath;
    int m_result;
    std::string m_errorText; // the failure's code or reason as the window quotes it; empty when none
    std::string m_pipeFolder; // where the pipe listens, named to the process on its command line
    bool m_pipeFolderMade;    // m_pipeFolder was made for this run and goes when it ends

    // The GUI thread writes replies while this thread reads: the connection may only be replaced or
    // closed under the lock.
    std::mutex m_pipeLock;
    PipeConnection m_pipe;
    bool m_cancelPending;
    std::string m_pendingCookieReply; // empty when none waits
};

} // namespace HLX
