#include "filemover.h"

#include <stdio.h>
#include <string.h>

#include "core/fileutil.h"
#include "core/pathjoin.h"
#include "core/sendline.h"
#include "librarycallbacks.h"
#include "manifest.h"
#include "platform/fs.h"
#include "platform/renamefile.h"

namespace HLX {

namespace {

// Everything of a move up to its journal line: the destination's folders, the source's checks.
// False on failure; *present false for a missing source in MOVE_IF_PRESENT (nothing to move).
bool PrepareMove(const char* from, const char* to, int mode, MoveJournal* journal, MoveFilesCallback* callback,
                 bool* present)
{
    *present = false;
    // Folders made for the destination change their parents: a journal notes them now.
    if (journal && !journal->NoteFolders(from, to)) {
        SendLine(callback, &MoveFilesCallback::Message, "Path too long: %s\n", to);
        return false;
    }
    hlx::fixed_string parent = GetParentDirectory(to);
    if (!parent.empty() && !MakeDirectories(parent.c_str())) {
        SendLine(callback, &MoveFilesCallback::Message, "Couldn't create directory %s\n", parent.c_str());
        return false;
    }
    fs::FileInfo info;
    if (fs::LinkStat(from, &info) != 0) {
        if (mode == MOVE_IF_PRESENT)
            return true;
        if (callback)
            callback->MoveFailed(from, to);
        return false;
    }
    // Manifests name files only: a folder there is the user's, and the old folder is deleted later.
    if (info.isDirectory) {
        if (callback)
            callback->MoveFailed(from, to);
        SendLine(callback, &MoveFilesCallback::Message, "'%s' is a folder, not a file of the game\n", from);
        return false;
    }
    *present = true;
    return true;
}

bool JournalFailed(const char* from, const char* to, const MoveJournal& journal, MoveFilesCallback* callback)
{
    if (callback)
        callback->MoveFailed(from, to);
    if (journal.LastError() != 0)
        SendLine(callback, &MoveFilesCallback::Message, "Unable to write the move journal: %s\n",
                 strerror(journal.LastError()));
    else
        SendLine(callback, &MoveFilesCallback::Message, "Unable to write the move journal\n");
    return false;
}

// The rename of a move whose journal line (index moveIndex, when journalling) is on the disk.
bool MakeMove(const char* from, const char* to, MoveJournal* journal, size_t moveIndex, MoveFilesCallback* callback)
{
    if (!RenameReported(from, to, callback))
        return false;
    if (journal)
        journal->MarkDone(moveIndex);
    return true;
}

} // namespace

bool RenameReported(const char* from, const char* to, MoveFilesCallback* callback)
{
    int error = fs::RenameNoReplace(from, to);
    if (error != 0) {
        if (callback)
            callback->MoveFailed(from, to);
        SendLine(callback, &MoveFilesCallback::Message, "Rename error message: %s\n", strerror(error));
        return false;
    }
    if (callback)
        callback->Moved(from, to);
    return true;
}

bool MoveOneFile(const char* from, const char* to, int mode, MoveJournal* journal, MoveFilesCallback* callback)
{
    bool present;
    if (!PrepareMove(from, to, mode, journal, callback, &present))
        return false;
    if (!present)
        return true;
    if (journal && (!journal->Append(from, to) || !journal->Sync()))
        return JournalFailed(from, to, *journal, callback);
    return MakeMove(from, to, journal, journal ? journal->MoveCount() - 1 : 0, callback);
}

bool MoveManifestFiles(const Manifest& files, const char* fromDir, const char* toDir, int mode, MoveJournal* journal,
                       MoveFilesCallback* callback)
{
    // The journal lines of the whole list go to the disk with one flush before its first rename:
    // one flush per file would cost more than the renames. A line whose move is never made is
    // harmless: undoing it finds the file still at its source.
    struct Pending {
        hlx::string from;
        hlx::string to;
        size_t moveIndex;
    };
    hlx::vector<Pending> pending;
    char from[kMaxPathLength];
    char to[kMaxPathLength];
    for (const auto& node : files.GetEntries()) {
        const char* name = node.value.m_name.c_str();
        if (!JoinPath(from, sizeof from, fromDir, "/", name) || !JoinPath(to, sizeof to, toDir, "/", name)) {
            SendLine(callback, &MoveFilesCallback::Message, "Path too long: %s\n", name);
            return false;
        }
        bool present;
        if (!PrepareMove(from, to, mode, journal, callback, &present))
            return false;
        if (!present)
            continue;
        if (journal && !journal->Append(from, to))
            return JournalFailed(from, to, *journal, callback);
        Pending& move = pending.emplace_back();
        move.from = from;
        move.to = to;
        move.moveIndex = journal ? journal->MoveCount() - 1 : 0;
    }
    if (journal && !pending.empty() && !journal->Sync())
        return JournalFailed(pending[0].from.c_str(), pending[0].to.c_str(), *journal, callback);
    for (const Pending& move : pending) {
        if (!MakeMove(move.from.c_str(), move.to.c_str(), journal, move.moveIndex, callback))
            return false;
    }
    return true;
}

} // namespace HLX
