// Moving an update or a repair into place, with rollback, and settling a move that an earlier
// process left unfinished.
#include <stdio.h>
#include <string.h>

#include "core/boundedtext.h"
#include "core/fileutil.h"
#include "core/sendline.h"
#include "core/vector.h"
#include "filemodes.h"
#include "filemover.h"
#include "patchinfo.h"
#include "patchlibrary.h"
#include "patchlibrary_state.h"
#include "platform/fs.h"
#include "safename.h"

namespace HLX {

namespace {

void Tell(MoveFilesCallback* callback, const char* text)
{
    if (callback)
        callback->Message(text);
}

// Ends a move: on failure every file goes back where it was.
bool Conclude(bool ok, MoveJournal& journal, MoveFilesCallback* callback)
{
    if (ok) {
        journal.Finish();
        return true;
    }
    Tell(callback, "Move failed. Rolling back");
    if (!journal.RollBack(callback))
        Tell(callback, "Rollback failed: the old folder keeps the files that could not be put back");
    return false;
}

// The files this update wrote (and the permissions just carried into them) reach the disk before
// the first of them is renamed into the game folder, or a power cut could leave a game file empty
// under a name the new manifest vouches for. One flush of the file system costs less than one per
// file; the second folder is on the same file system and finds little left to write.
bool SyncWrittenFiles(const Manifest& repaired, const char* patchDir, const Manifest* patched, const char* applyDir,
                      MoveFilesCallback* callback)
{
    const char* dirs[2] = {repaired.GetEntries().empty() ? nullptr : patchDir,
                           patched && !patched->GetEntries().empty() ? applyDir : nullptr};
    for (const char* dir : dirs) {
        int error = dir ? fs::SyncFileSystem(dir) : 0;
        if (error != 0) {
            SendLine(callback, &MoveFilesCallback::Message, "Unable to flush the files in %s: %s", dir,
                     strerror(error));
            return false;
        }
    }
    return true;
}

// The folders the moves changed reach the disk before the manifest that names their files.
bool SaveManifest(const Manifest& manifest, const char* path, MoveJournal& journal, MoveFilesCallback* callback)
{
    if (!journal.SyncFolders(callback))
        return false;
    if (manifest.SaveToFile(path))
        return true;
    Tell(callback, "Failed to save target manifest");
    return false;
}

// The files about to be put in place take their permission bits while the files they replace are
// still there to read them from.
bool CarryPermissionsInto(const PatchLibraryState& state, const char* localDir, const Manifest& repaired,
                          const char* patchDir, const Manifest* patched, const char* applyDir,
                          MoveFilesCallback* callback)
{
    char executable[kMaxPathLength];
    const char* executableName =
        ExecutableNameIn(localDir, state.executable.c_str(), executable, sizeof executable) ? executable : nullptr;
    return CarryPermissions(repaired, patchDir, localDir, executableName, callback) &&
           (!patched || CarryPermissions(*patched, applyDir, localDir, executableName, callback));
}

// Turns '\' into '/', and drops repeated and trailing '/' (a lone "/" stays). False when it does
// not fit.
bool NormalisePath(const char* path, char* out, unsigned size)
{
    unsigned n = 0;
    for (const char* p = path; *p; ++p) {
        if (n + 1 >= size)
            return false;
        char c = *p == '\\' ? '/' : *p;
        if (c == '/' && n > 0 && out[n - 1] == '/')
            continue;
        out[n++] = c;
    }
    if (n > 1 && out[n - 1] == '/')
        --n;
    out[n] = '\0';
    return true;
}

// True when path names something below one of the folders, without leaving it through "..".
bool IsInsideFolders(const char* path, const char* const* folders, unsigned folderCount)
{
    char normal[kJournalLineSize];
    char folder[kJournalLineSize];
    if (!NormalisePath(path, normal, sizeof normal))
        return false;
    for (unsigned i = 0; i < folderCount; ++i) {
        if (!folders[i] || !folders[i][0] || !NormalisePath(folders[i], folder, sizeof folder))
            continue;
        size_t n = strlen(folder);
        if (strcmp(folder, "/") == 0)
            n = 0;
        if (strncmp(normal, folder, n) == 0 && normal[n] == '/' && IsSafeRelativeName(normal + n + 1))
            return true;
    }
    return false;
}

// Adds (or replaces) every entry of files that except does not name.
void AddAllBut(Manifest& out, const Manifest& files, const Manifest& except)
{
    for (const auto& node : files.GetEntries()) {
        if (!except.FindEntry(node.key.c_str()))
            out.SetEntry(node.value);
    }
}

} // namespace

bool PatchLibrary::MoveUpdate(const char* localDir, const char* oldDir, const char* applyDir, const char* patchDir,
                              const char* localManifestPath, MoveFilesCallback* callback)
{
    if (!localDir || !oldDir || !applyDir || !patchDir || !localManifestPath)
        return false;
    if (!m_state->patchPrepared) {
        Tell(callback, "No patch information loaded");
        return false;
    }
    // A move an earlier process left unfinished is settled before a new one starts.
    if (!ResumeInterruptedMove(localManifestPath, callback))
        return false;

    const Manifest& oldFiles = m_state->PatchOldFiles();
    const Manifest& newFiles = m_state->PatchNewFiles();

    MoveJournal journal;
    if (!journal.Begin(localManifestPath)) {
        Tell(callback, "Unable to write the move journal");
        return false;
    }

    bool ok = CarryPermissionsInto(*m_state, localDir, m_state->repairList, patchDir, &m_state->patchedList, applyDir,
                                   callback) &&
              SyncWrittenFiles(m_state->repairList, patchDir, &m_state->patchedList, applyDir, callback);
    if (ok && IsRecovering()) {
        Manifest local = m_state->localManifest;
        Manifest oldAside = oldFiles;
        Manifest newAside = newFiles;
        DropWorkingPaths(*m_state, localDir, local);
        DropWorkingPaths(*m_state, localDir, oldAside);
        DropWorkingPaths(*m_state, localDir, newAside);
        ok = MoveManifestFiles(local, localDir, oldDir, MOVE_IF_PRESENT, &journal, callback) &&
             MoveManifestFiles(oldAside, localDir, oldDir, MOVE_IF_PRESENT, &journal, callback) &&
             MoveManifestFiles(newAside, localDir, oldDir, MOVE_IF_PRESENT, &journal, callback);
    } else if (ok) {
        // Built from the changed files alone: a copy of the whole old version would hold every
        // unchanged file once more only to take it out again.
        Manifest aside;
        aside.SetVersion(oldFiles.GetVersion());
        AddAllBut(aside, oldFiles, m_state->unchangedList);
        AddAllBut(aside, newFiles, m_state->unchangedList);
        aside.MergeFrom(m_state->repairList);
        DropWorkingPaths(*m_state, localDir, aside);
        ok = MoveManifestFiles(aside, localDir, oldDir, MOVE_IF_PRESENT, &journal, callback);
    }
    ok = ok && MoveManifestFiles(m_state->repairList, patchDir, localDir, MOVE_REQUIRED, &journal, callback) &&
         MoveManifestFiles(m_state->patchedList, applyDir, localDir, MOVE_REQUIRED, &journal, callback) &&
         SaveManifest(newFiles, localManifestPath, journal, callback);
    if (!Conclude(ok, journal, callback))
        return false;
    m_state->ReleasePatchLists();
    return true;
}

bool PatchLibrary::MoveRepair(const char* localDir, const char* oldDir, const char* applyDir, const char* patchDir,
                              const char* localManifestPath, MoveFilesCallback* callback)
{
    (void)applyDir;
    if (!localDir || !oldDir || !patchDir || !localManifestPath)
        return false;
    if (!ResumeInterruptedMove(localManifestPath, callback))
        return false;

    MoveJournal journal;
    if (!journal.Begin(localManifestPath)) {
        Tell(callback, "Unable to write the move journal");
        return false;
    }
    Manifest aside = m_state->repairList;
    DropWorkingPaths(*m_state, localDir, aside);
    bool ok = CarryPermissionsInto(*m_state, localDir, m_state->repairList, patchDir, nullptr, nullptr, callback) &&
              SyncWrittenFiles(m_state->repairList, patchDir, nullptr, nullptr, callback) &&
              MoveManifestFiles(aside, localDir, oldDir, MOVE_IF_PRESENT, &journal, callback) &&
              MoveManifestFiles(m_state->repairList, patchDir, localDir, MOVE_REQUIRED, &journal, callback) &&
              SaveManifest(m_state->targetManifest, localManifestPath, journal, callback);
    return Conclude(ok, journal, callback);
}

bool PatchLibrary::ResumeInterruptedMove(const char* localManifestPath, MoveFilesCallback* callback)
{
    m_state->setAsideJournal.clear();
    char path[kMaxPathLength];
    if (!GetMoveJournalPath(localManifestPath, path, sizeof path))
        return false;
    hlx::vector<JournalMove> moves;
    switch (ReadLeftJournal(path, localManifestPath, &moves)) {
    case JOURNAL_NONE:
        return true;
    case JOURNAL_UNREADABLE:
        SendLine(callback, &MoveFilesCallback::Message, "Unable to read the move journal %s\n", path);
        return false;
    case JOURNAL_UNSTARTED:
        return RemoveFile(path);
    case JOURNAL_COMPLETED:
        SendLine(callback, &MoveFilesCallback::Log, "Completing an interrupted move\n");
        return RemoveFile(path);
    case JOURNAL_INTERRUPTED:
        break;
    }

    SendLine(callback, &MoveFilesCallback::Log, "Rolling back an interrupted move\n");
    // A journal is only ever written with paths in the depot's folders: one that names anything
    // else was not written by a move, and nothing of it is replayed. Kept in place it would stop
    // every later run, so it goes aside with the manifest, and the local files decide the version.
    const char* folders[4] = {m_state->localDir.c_str(), m_state->applyDir.c_str(), m_state->downloadDir.c_str(),
                              m_state->oldDir.c_str()};
    for (const JournalMove& move : moves) {
        if (!IsInsideFolders(move.from.c_str(), folders, 4) || !IsInsideFolders(move.to.c_str(), folders, 4)) {
            SendLine(callback, &MoveFilesCallback::Message,
                     "The move journal %s names '%s' -> '%s', outside the depot's folders\n", path, move.from.c_str(),
                     move.to.c_str());
            int error = SetJournalAside(path, localManifestPath, &m_state->setAsideJournal);
            if (error != 0) {
                SendLine(callback, &MoveFilesCallback::Message, "Unable to set the move journal %s aside: %s\n", path,
                         strerror(error));
                return false;
            }
            SendLine(callback, &MoveFilesCallback::Log, "The move journal %s is kept as %s\n", path,
                     m_state->setAsideJournal.c_str());
            return true;
        }
    }
    // The journal goes only once the files are back on the disk.
    return UndoLeftMoves(moves, callback) && RemoveFile(path);
}

bool PatchLibrary::HasPendingMove(const char* localManifestPath) const
{
    return HasMoveJournal(localManifestPath);
}

const char* PatchLibrary::GetSetAsideJournal() const
{
    return OrEmpty(m_state->setAsideJournal);
}

} // namespace HLX
