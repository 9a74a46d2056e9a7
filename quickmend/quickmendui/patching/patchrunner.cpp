#include "quickmendui/patching/patchrunner.h"

#include <stdio.h>

#include <vector>

#include "core/boundedtext.h"
#include "quickmendui/login/authtokendownloader.h"
#include "callbacks.h"
#include "quickmendui/patching/patchcommandline.h"
#include "quickmendui/patching/patchtrust.h"
#include "patchingdirector.h"
#include "quickmendui/patching/pipeprotocol.h"
#include "platform/elevate.h"
#include "platform/selfexe.h"
#include "resultcodes.h"

namespace HLX {

namespace {

// How long one wait for the patching process's connection lasts before its exit is looked at.
const int CONNECT_POLL_MS = 100;
// How long an ended pkexec's last words may take to arrive while something it started holds its
// standard error.
const int ERROR_OUTPUT_WAIT_MS = 500;

std::string FormatCode(unsigned code)
{
    char text[16];
    snprintf(text, sizeof(text), "%08X", code);
    return text;
}

} // namespace

PatchRunner::PatchRunner(PatchingDirector* director)
    : m_authTask(nullptr),
      m_mode(MODE_PATCH),
      m_director(director),
      m_needsElevation(false),
      m_result(0),
      m_pipeFolderMade(false),
      m_cancelPending(false)
{
}

PatchRunner::~PatchRunner()
{
    delete m_authTask;
}

void PatchRunner::SetAuthTask(AuthTokenDownloader* task)
{
    if (task == m_authTask)
        return;
    delete m_authTask;
    m_authTask = task;
}

void PatchRunner::run()
{
    if (!m_director)
        return;
    if (m_mode == MODE_PATCH)
        RunPatch();
    else
        m_director->DownloadVersions(nullptr);
}

void PatchRunner::RunPatch()
{
    if (m_authTask) {
        m_authTask->RunHere();
        const AuthClient& client = m_authTask->GetClient();
        m_director->SetPassword(client.GetToken());
        m_director->SetCookie(client.GetCookie());
    }
    if (m_needsElevation && !m_director->IsFullRepair() && !PreCheck()) {
        m_result = RESULT_ALREADY_CURRENT;
        if (PatchingDirectorCallbacks* callbacks = m_director->GetCallbacks())
            callbacks->PatchFinished(RESULT_ALREADY_CURRENT);
        return;
    }
    RunPatchProcess();
}

bool PatchRunner::PreCheck()
{
    unsigned steps = m_director->GetEnabledSteps();
    bool allowRecovery = m_director->GetAllowManifestRecovery();
    PatchingDirectorCallbacks* callbacks = m_director->GetCallbacks();
    m_director->SetEnabledSteps(PatchingDirector::PRECHECK_STEPS);
    m_director->SetCallbacks(nullptr);
    m_director->SetAllowManifestRecovery(false);
    m_director->Run();
    m_director->SetAllowManifestRecovery(allowRecovery);
    m_director->SetCallbacks(callbacks);
    m_director->SetEnabledSteps(steps);
    return m_director->GetResultCode() != RESULT_ALREADY_CURRENT;
}

void PatchRunner::Cancel()
{
    uint8_t buffer[8];
    uint32_t length = BuildCancelReply(buffer, sizeof(buffer));
    std::lock_guard<std::mutex> lock(m_pipeLock);
    if (m_pipe.IsOpen() && m_pipe.Send(buffer, length, false) == ERROR_SUCCESS)
        return;
    // Not connected yet (or the write failed): sent as soon as the patching process connects.
    m_cancelPending = true;
}

void PatchRunner::UpdateAuthToken(QString token, QString cookie)
{
    (void)token;
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    QByteArray bytes = cookie.toLatin1();
    uint32_t length = BuildNewCookieReply(buffer, sizeof(buffer), bytes.constData());
    if (length == 0)
        return;
    std::lock_guard<std::mutex> lock(m_pipeLock);
    if (!m_pipe.IsOpen()) {
        // Not connected yet (the elevation prompt may still be open): the process would keep the
        // old cookie of its command line, so the newest one is sent once it connects.
        m_pendingCookieReply.assign(reinterpret_cast<const char*>(buffer), length);
        return;
    }
    // Never blocks the GUI thread: a reply that does not fit the pipe right now is dropped.
    m_pipe.Send(buffer, length, false);
}

void PatchRunner::RunPatchProcess()
{
    m_result = 0;
    m_errorText.clear();

    PipeServer server;
    ChildProcess child;
    PipeConnection connection;
    bool finishedByMessage = false;
    if (CreatePipe(server) && StartPatchProcess(child) && WaitForConnection(server, child, connection)) {
        server.Close();
        AdoptConnection(connection);
        finishedByMessage = RelayMessages();
        std::lock_guard<std::mutex> lock(m_pipeLock);
        m_pipe.Close();
    }
    server.Close();
    RemovePatchPipeDirectory(m_pipeFolder, m_pipeFolderMade);
    m_pipeFolderMade = false;
    Finish(finishedByMessage, m_errorText.c_str());
}

void PatchRunner::Fail(int result, bool withCode, unsigned code)
{
    m_result = result;
    if (withCode)
        m_errorText = FormatCode(code);
}

void PatchRunner::Fail(int result, const std::string& text)
{
    m_result = result;
    m_errorText = text;
}

bool PatchRunner::CreatePipe(PipeServer& server)
{
    int rc = MakePatchPipeDirectory(&m_pipeFolder, &m_pipeFolderMade);
    if (rc == ERROR_SUCCESS)
        rc = server.Create(m_pipeFolder);
    if (rc != ERROR_SUCCESS) {
        Fail(RUNNER_RESULT_PIPE_FAILED, true, unsigned(rc));
        return false;
    }
    return true;
}

bool PatchRunner::StartPatchProcess(ChildProcess& child)
{
    PatchOptions options;
    options.pipe = m_pipeFolder;
    options.depot = OrEmpty(m_depotName);
    options.username = m_director->GetUsername();
    options.password = m_director->GetPassword();
    options.cookie = m_director->GetCookie();
    options.version = m_director->GetVersion();
    options.remoteVersionFolder = m_director->GetRemoteVersionFolder();
    options.fullRepair = m_director->IsFullRepair();
    std::string program = m_programPath;
    if (program.empty())
        GetOwnExecutablePath(program);

    // The account name, the token and the cookie go to the process's standard input, never onto its
    // command line, which any local user can read.
    const std::string credentials = BuildPatchCredentials(options);
    // A process of root's refuses files a user could change: no password prompt for a start that
    // would be refused.
    std::string refusal;
    if (!program.empty() && PatchProcessRunsAsRoot(m_needsElevation) &&
        (CheckPatchProgramTrust(program, HasBuiltInConfig(), &refusal) == PATCH_TRUST_REFUSED ||
         CheckPatchDepotTrust(program, options.depot, HasBuiltInConfig(), &refusal) == PATCH_TRUST_REFUSED)) {
        Fail(RUNNER_RESULT_START_FAILED, refusal);
        return false;
    }
    // Cancelled while the login was renewed: no password prompt for a run the player has given up.
    if (m_needsElevation && CancelIsPending()) {
        Fail(RESULT_CANCELLED, false, 0);
        return false;
    }
    int startError = ERROR_SUCCESS;
    if (program.empty())
        startError = ERROR_FILE_NOT_FOUND;
    else if (credentials.empty())
        startError = ERROR_GEN_FAILURE; // larger than the process would accept
    else
        startError = child.Start(BuildPatchArguments(program, options), m_needsElevation, &credentials);
    if (startError == ERROR_SUCCESS)
        return true;
    if (startError == ERROR_CANCELLED)
        Fail(RESULT_CANCELLED, false, 0);
    else if (startError == ERROR_ACCESS_DISABLED_BY_POLICY)
        Fail(RUNNER_RESULT_START_BLOCKED, false, 0);
    else
        Fail(RUNNER_RESULT_START_FAILED, true, unsigned(startError));
    return false;
}

bool PatchRunner::CancelIsPending()
{
    std::lock_guard<std::mutex> lock(m_pipeLock);
    return m_cancelPending;
}

void PatchRunner::LogElevationEnd(ChildProcess& child, int exitCode)
{
    PatchingDirectorCallbacks* callbacks = m_director->GetCallbacks();
    if (!callbacks)
        return;
    // Its reason is all the player would otherwise have of a refused or failed elevation. The child's
    // bytes become one line of printable text.
    const std::string output = child.ErrorOutput(ERROR_OUTPUT_WAIT_MS);
    std::string reason;
    for (char c : output) {
        const bool control = (unsigned char)c < 0x20 || c == 0x7f;
        if (!control)
            reason += c;
        else if (!reason.empty() && reason.back() != ' ')
            reason += ' ';
    }
    while (!reason.empty() && reason.back() == ' ')
        reason.pop_back();
    char status[64];
    if (exitCode >= 0)
        snprintf(status, sizeof(status), "pkexec ended with exit %d", exitCode);
    else
        snprintf(status, sizeof(status), "pkexec ended by a signal");
    callbacks->AddLog((reason.empty() ? std::string(status) : std::string(status) + ": " + reason).c_str());
}

bool PatchRunner::WaitForConnection(PipeServer& server, ChildProcess& child, PipeConnection& connection)
{
    // Waits for the child's connection, but not for a child that has already ended.
    bool terminated = false;
    for (;;) {
        int rc = server.Accept(child.pid(), CONNECT_POLL_MS, connection);
        if (rc != ERROR_SUCCESS)
            return false;
        if (connection.IsOpen())
            return true;
        // A cancel while pkexec still asks for the password ends pkexec. Once it runs the program,
        // the cancel stays pending and goes over the pipe when the program connects.
        if (!terminated && child.AwaitsElevation() && CancelIsPending())
            terminated = child.Terminate();
        int exitCode = 0;
        if (!child.HasExited(&exitCode))
            continue;
        // It may have connected just before it ended.
        if (server.Accept(child.pid(), 0, connection) == ERROR_SUCCESS && connection.IsOpen())
            return true;
        if (child.IsElevated())
            LogElevationEnd(child, exitCode);
        int elevation = child.IsElevated() ? ElevationExitToWin32(exitCode) : int(ERROR_SUCCESS);
        if (terminated || elevation == ERROR_CANCELLED)
            Fail(RESULT_CANCELLED, false, 0);
        else if (elevation == ERROR_ACCESS_DISABLED_BY_POLICY)
            Fail(RUNNER_RESULT_START_BLOCKED, false, 0);
        else
            Fail(RUNNER_RESULT_PIPE_BROKEN, true, ERROR_BROKEN_PIPE);
        return false;
    }
}

void PatchRunner::AdoptConnection(PipeConnection& connection)
{
    // Replies the window sent before the process connected go out first, the newest cookie before a cancel.
    std::lock_guard<std::mutex> lock(m_pipeLock);
    m_pipe.Adopt(connection);
    if (!m_pendingCookieReply.empty()) {
        m_pipe.Send(m_pendingCookieReply.data(), m_pendingCookieReply.size(), false);
        m_pendingCookieReply.clear();
    }
    if (m_cancelPending) {
        uint8_t cancel[8];
        m_pipe.Send(cancel, BuildCancelReply(cancel, sizeof(cancel)), false);
        m_cancelPending = false;
    }
}

bool PatchRunner::RelayMessages()
{
    PatchingDirectorCallbacks* callbacks = m_director->GetCallbacks();
    while (m_result == 0) {
        uint8_t buffer[PIPE_MESSAGE_SIZE];
        size_t received = 0;
        int rc = m_pipe.Receive(buffer, sizeof(buffer), &received);
        if (rc == ERROR_MORE_DATA)
            continue; // larger than any message: refused whole
        if (rc != ERROR_SUCCESS) {
            Fail(RUNNER_RESULT_PIPE_BROKEN, true, unsigned(rc));
            return false;
        }
        RelayedMessage message = RelayPipeMessage(buffer, uint32_t(received), callbacks);
        // A Finished message with code 0 is passed on, and the relay goes on reading.
        if (message.kind == PIPE_MESSAGE_FINISHED && message.accepted && message.result != 0) {
            m_result = message.result;
            return true;
        }
    }
    return false;
}

void PatchRunner::Finish(bool finishedByMessage, const char* errorText)
{
    PatchingDirectorCallbacks* callbacks = m_director->GetCallbacks();
    if (finishedByMessage || !callbacks)
        return;
    if (errorText && *errorText)
        callbacks->AddError(errorText);
    callbacks->PatchFinished(m_result);
}

} // namespace HLX
