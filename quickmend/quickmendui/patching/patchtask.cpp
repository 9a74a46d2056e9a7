#include "quickmendui/patching/patchtask.h"

#include <string.h>
#include <unistd.h>

#include <string>

#include "core/boundedtext.h"
#include "core/fileutil.h"
#include "core/sendline.h"
#include "quickmendui/config/config.h"
#include "depotconfig.h"
#include "depotlock.h"
#include "httpdownloader.h"
#include "patchingdirector.h"
#include "platform/filelock.h"
#include "platform/fs.h"
#include "platform/selfexe.h"
#include "quickmendui/patching/patchrunner.h"
#include "quickmendui/patching/patchtrust.h"
#include "quickmendui/patching/pipeprotocol.h"

namespace HLX {

namespace {

// How long the launcher gets to read the last messages and close its end.
const int PIPE_DRAIN_MS = 2000;

// The self-updater's program, beside the launcher's.
const char SELF_UPDATER_NAME[] = "renewer";

// The launcher's own files, which the patch server may never name: the program, its self-updater
// and the configuration file it reads (from the current folder, the program's). False when the
// program cannot be found.
bool ProtectLauncherFiles(PatchingDirector& director)
{
    std::string self;
    const std::string::size_type slash = GetOwnExecutablePath(self) ? self.rfind('/') : std::string::npos;
    if (slash == std::string::npos)
        return false;
    director.AddProtectedFile(self.c_str());
    director.AddProtectedFile((self.substr(0, slash + 1) + SELF_UPDATER_NAME).c_str());
    if (!HasBuiltInConfig())
        director.AddProtectedFile(CONFIG_FILE_NAME);
    return true;
}

} // namespace

PatchTask::PatchTask(const char* depot, const char* pipe, const char* username, const char* password,
                     const char* cookie, const char* version, const char* remoteVersionFolder, bool fullRepair)
    : m_director(nullptr),
      m_depot(OrEmpty(depot)),
      m_pipeName(OrEmpty(pipe)),
      m_username(OrEmpty(username)),
      m_password(OrEmpty(password)),
      m_cookie(IsCleanCookie(cookie) ? OrEmpty(cookie) : ""),
      m_version(OrEmpty(version)),
      m_remoteVersionFolder(OrEmpty(remoteVersionFolder)),
      m_fullRepair(fullRepair),
      m_cancelled(false)
{
}

PatchTask::~PatchTask() = default;

bool PatchTask::Run()
{
    hlx::string text = LoadConfigText();
    DepotList depots;
    if (text.empty() || !depots.LoadString(text.c_str()))
        return false;
    const DepotConfig* depot = nullptr;
    for (const DepotConfig& candidate : depots) {
        if (candidate.Name.c_str() && strcmp(candidate.Name.c_str(), OrEmpty(m_depot)) == 0) {
            depot = &candidate;
            break;
        }
    }
    if (!depot)
        return false;

    PatchingDirector director(this);
    depot->ApplyTo(director);
    if (!ProtectLauncherFiles(director))
        return false;
    director.SetReuseApplyDir(true);
    director.SetVersion(OrEmpty(m_version));
    director.SetRemoteVersionFolder(OrEmpty(m_remoteVersionFolder));
    director.SetUsername(OrEmpty(m_username));
    director.SetPassword(OrEmpty(m_password));
    director.SetCookie(OrEmpty(m_cookie));
    director.SetProxy("");
    director.SetNoProxy("");
    director.SetRecoveryMode(depot->RedownloadFromZero ? PatchingDirector::RECOVERY_FROM_ZERO
                                                        : PatchingDirector::RECOVERY_FULL);
    director.SetAllowManifestRecovery(true);
    director.SetFullRepair(m_fullRepair);

    // The launcher names its pipe folder: pkexec may have cleared what would find it.
    if (!m_pipe.IsOpen() && ConnectPipe(OrEmpty(m_pipeName), m_pipe) != ERROR_SUCCESS)
        return false;

    // One run per depot: a second one would mix its files and manifest with this one's.
    FileLock depotLock;
    if (!LockDepot(director, depotLock)) {
        ClosePipe();
        return false;
    }
    m_director = &director;
    director.Run();
    m_director = nullptr;
    // The launcher may start the next run as soon as it reads the result: the lock goes with the
    // Finished message, not after the pipe's drain.
    depotLock.Unlock();
    ClosePipe();
    return true;
}

bool PatchTask::LockDepot(const PatchingDirector& director, FileLock& lock)
{
    char stored[kMaxPathLength];
    char path[kMaxPathLength];
    const char* localDir = director.GetLocalDir();
    if (!GetDepotLockPath(director.GetLocalManifestPath(), stored, sizeof(stored)) ||
        !fs::ToSystemPath(stored, path, sizeof(path))) {
        AddError("The depot's lock file has no usable path");
        PatchFinished(RESULT_FAILED);
        return false;
    }
    // A first install has no local folder yet: it is made as the run's folder step makes it, the
    // lock file in it before anything else.
    if (!MakeDirectories(localDir)) {
        SendLine(this, &PatchTask::AddError, "Failed to create the folder %s for the lock file %s", localDir, path);
        PatchFinished(RESULT_FAILED);
        return false;
    }
    // As root, the lock file must be root's as everything else the run relies on.
    const uid_t owner = geteuid() == 0 ? 0 : FileLock::kAnyOwner;
    const FileLockResult result = lock.TryLock(path, 0644, owner);
    if (result == FILE_LOCK_HELD)
        return true;
    AddError(lock.Describe(result).c_str());
    PatchFinished(result == FILE_LOCK_BUSY ? int32_t(RUNNER_RESULT_DEPOT_BUSY) : int32_t(RESULT_FAILED));
    return false;
}

void PatchTask::ClosePipe()
{
    m_pipe.CloseAfterDrain(PIPE_DRAIN_MS);
}

bool PatchTask::Send(const uint8_t* buffer, uint32_t length)
{
    m_pipe.Send(buffer, length);
    // Replies are at most a message of the launcher's size; anything larger is refused whole.
    uint8_t reply[PIPE_MESSAGE_SIZE];
    size_t received = 0;
    int rc = m_pipe.TryReceive(reply, sizeof(reply), &received);
    if (rc == ERROR_MORE_DATA)
        return true;
    if (rc != ERROR_SUCCESS)
        return false;
    if (received > 0)
        HandleReply(reply, uint32_t(received));
    return true;
}

void PatchTask::HandleReply(const uint8_t* data, uint32_t length)
{
    MessageReader reader(data, length);
    int32_t kind = 0;
    if (!reader.ReadInt32(kind))
        return;
    if (kind == PIPE_REPLY_CANCEL) {
        m_cancelled = true;
    } else if (kind == PIPE_REPLY_NEW_COOKIE) {
        // A cookie that is not all there is not used: a cut cookie would fail every transfer.
        std::string cookie;
        if (!reader.ReadString(cookie) || !IsCleanCookie(cookie.c_str()))
            return;
        m_cookie = cookie.c_str();
        if (m_director)
            m_director->SetCookie(OrEmpty(m_cookie));
    }
}

void PatchTask::AddLog(const char* text)
{
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    Send(buffer, BuildTextMessage(buffer, sizeof(buffer), PIPE_MESSAGE_LOG, text));
}

void PatchTask::AddError(const char* text)
{
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    Send(buffer, BuildTextMessage(buffer, sizeof(buffer), PIPE_MESSAGE_ERROR, text));
}

void PatchTask::SetProgress(ProgressInfo& info)
{
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    Send(buffer, BuildProgressMessage(buffer, sizeof(buffer), info));
    info.cancel = m_cancelled ? 1 : 0;
}

void PatchTask::LowDiskSpace(uint64_t required, uint64_t available)
{
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    Send(buffer, BuildLowDiskSpaceMessage(buffer, sizeof(buffer), required, available));
}

void PatchTask::SetPhase(int32_t phase)
{
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    Send(buffer, BuildValueMessage(buffer, sizeof(buffer), PIPE_MESSAGE_PHASE, phase));
}

void PatchTask::PatchFinished(int32_t code)
{
    uint8_t buffer[PIPE_MESSAGE_SIZE];
    Send(buffer, BuildValueMessage(buffer, sizeof(buffer), PIPE_MESSAGE_FINISHED, code));
}

void PatchTask::ClearVersions() {}

void PatchTask::AddVersion(const char*, const char*, const char*, const char*) {}

void PatchTask::NewVersions(int32_t) {}

} // namespace HLX
