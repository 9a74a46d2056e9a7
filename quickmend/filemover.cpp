#include "filemover.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "core/fileutil.h"
#include "core/pathjoin.h"
#include "core/sendline.h"
#include "formatline.h"
#include "librarycallbacks.h"
#include "manifest.h"
#include "platform/fs.h"
#include "platform/renamefile.h"
#include "safename.h"

namespace HLX {

namespace {

const char kJournalHeader[] = "zarnpatch move journal";
// A journal line: a keyword, a blank and a path of at most kMaxPathLength - 1 characters.
constexpr unsigned kJournalLineSize = kMaxPathLength + 16;

bool Exists(const char* path)
{
    fs::FileInfo info;
    return fs::LinkStat(path, &info) == 0;
}

// The identity of the local manifest file, "none" when there is none.
void DescribeManifest(const char* path, char* out, unsigned size)
{
    fs::FileInfo info;
    if (fs::LinkStat(path, &info) == 0)
        snprintf(out, size, "%llu %llu", (unsigned long long)info.device, (unsigned long long)info.inode);
    else
        snprintf(out, size, "none");
}

// Reads one journal line without its line break; false at the end or for a line cut short (the
// process ended while writing it), which ends the journal.
bool ReadJournalLine(FILE* file, char* line, unsigned size)
{
    return ReadFormatLine(file, line, size, kFormatLineKeepsCr | kFormatLineNeedsBreak) == kFormatLineOk;
}

// Reports a folder that could not be flushed.
bool FoldersSynced(const ChangedFolders& folders, MoveFilesCallback* callback)
{
    hlx::string failed;
    int error = folders.Sync(&failed);
    if (error == 0)
        return true;
    SendLine(callback, &MoveFilesCallback::Message, "Unable to flush folder %s: %s\n", failed.c_str(), strerror(error));
    return false;
}

bool RenameBack(const char* from, const char* to, ChangedFolders& folders, MoveFilesCallback* callback)
{
    // Undo from -> to: the file now at to goes back to from.
    folders.Note(from);
    folders.Note(to);
    hlx::fixed_string parent = GetParentDirectory(from);
    if (!parent.empty() && !MakeDirectories(parent.c_str())) {
        SendLine(callback, &MoveFilesCallback::Message, "Couldn't create directory %s\n", parent.c_str());
        if (callback)
            callback->MoveFailed(to, from);
        return false;
    }
    int error = fs::RenameNoReplace(to, from);
    if (error != 0) {
        if (callback)
            callback->MoveFailed(to, from);
        SendLine(callback, &MoveFilesCallback::Message, "Rename error message: %s\n", strerror(error));
        return false;
    }
    if (callback)
        callback->Moved(to, from);
    return true;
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

} // namespace

bool GetMoveJournalPath(const char* localManifestPath, char* out, unsigned size)
{
    return localManifestPath && *localManifestPath && JoinPath(out, size, localManifestPath, "", ".journal");
}

MoveJournal::MoveJournal() : m_file(nullptr), m_error(0) {}

MoveJournal::~MoveJournal()
{
    Close();
}

void MoveJournal::Close()
{
    if (m_file) {
        fclose(m_file);
        m_file = nullptr;
    }
}

bool MoveJournal::Begin(const char* localManifestPath)
{
    char path[kMaxPathLength];
    if (!GetMoveJournalPath(localManifestPath, path, sizeof path))
        return false;
    Close();
    m_moves.clear();
    m_folders = ChangedFolders();
    m_error = 0;
    m_path = path;
    m_file = fs::OpenFile(path, "w");
    if (!m_file) {
        m_error = errno;
        return false;
    }
    char identity[64];
    DescribeManifest(localManifestPath, identity, sizeof identity);
    fprintf(m_file, "%s\nmanifest %s\n", kJournalHeader, identity);
    // The journal's own name must last too, or a power cut could hide the moves it lists.
    ChangedFolders folder;
    folder.Note(path);
    if (!Flush() || (m_error = folder.Sync(nullptr)) != 0) {
        Close();
        RemoveFile(path);
        return false;
    }
    return true;
}

bool MoveJournal::Flush()
{
    if (fflush(m_file) != 0 || ferror(m_file)) {
        m_error = errno ? errno : EIO;
        return false;
    }
    m_error = fs::SyncFile(m_path.c_str());
    return m_error == 0;
}

bool MoveJournal::Append(const char* from, const char* to)
{
    // A line break inside a path could not be read back.
    if (strpbrk(from, "\r\n") || strpbrk(to, "\r\n")) {
        m_error = 0;
        return false;
    }
    Move& move = m_moves.emplace_back();
    move.from = from;
    move.to = to;
    if (!m_file)
        return true; // journalled in memory only
    fprintf(m_file, "from %s\nto %s\n", from, to);
    return true;
}

bool MoveJournal::Sync()
{
    return !m_file || Flush();
}

bool MoveJournal::NoteFolders(const char* from, const char* to)
{
    return m_folders.Note(from) && m_folders.Note(to);
}

bool MoveJournal::SyncFolders(MoveFilesCallback* callback)
{
    return FoldersSynced(m_folders, callback);
}

void MoveJournal::MarkDone(size_t index)
{
    if (index < m_moves.size())
        m_moves[index].done = true;
}

bool MoveJournal::RollBack(MoveFilesCallback* callback)
{
    bool ok = true;
    for (size_t i = m_moves.size(); i-- > 0;) {
        Move& move = m_moves[i];
        if (!move.done)
            continue;
        if (RenameBack(move.from.c_str(), move.to.c_str(), m_folders, callback))
            move.done = false;
        else
            ok = false;
    }
    // The journal goes only once the files are back on the disk, not just in memory.
    ok = FoldersSynced(m_folders, callback) && ok;
    if (ok)
        Finish();
    else
        Close(); // kept on disk: the old folder now holds the only copies
    return ok;
}

void MoveJournal::Finish()
{
    Close();
    if (!m_path.empty())
        RemoveFile(m_path.c_str());
    m_moves.clear();
}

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
    int error = fs::RenameNoReplace(from, to);
    if (error != 0) {
        if (callback)
            callback->MoveFailed(from, to);
        SendLine(callback, &MoveFilesCallback::Message, "Rename error message: %s\n", strerror(error));
        return false;
    }
    if (journal)
        journal->MarkDone(moveIndex);
    if (callback)
        callback->Moved(from, to);
    return true;
}

} // namespace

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

bool HasMoveJournal(const char* localManifestPath)
{
    char path[kMaxPathLength];
    return GetMoveJournalPath(localManifestPath, path, sizeof path) && Exists(path);
}

bool ResumeMoveJournal(const char* localManifestPath, const char* const* folders, unsigned folderCount,
                       MoveFilesCallback* callback)
{
    char path[kMaxPathLength];
    if (!GetMoveJournalPath(localManifestPath, path, sizeof path))
        return false;
    if (!Exists(path))
        return true;
    FILE* file = fs::OpenFile(path, "r");
    if (!file) {
        SendLine(callback, &MoveFilesCallback::Message, "Unable to read the move journal %s\n", path);
        return false;
    }

    char line[kJournalLineSize];
    char identity[64];
    bool readable = ReadJournalLine(file, line, sizeof line) && strcmp(line, kJournalHeader) == 0 &&
                    ReadJournalLine(file, line, sizeof line) && strncmp(line, "manifest ", 9) == 0;
    if (!readable) {
        // Cut short before its header was complete: no file had been moved yet.
        fclose(file);
        return RemoveFile(path);
    }
    DescribeManifest(localManifestPath, identity, sizeof identity);
    if (strcmp(line + 9, identity) != 0) {
        // A new local manifest was written: the move had completed.
        fclose(file);
        SendLine(callback, &MoveFilesCallback::Log, "Completing an interrupted move\n");
        return RemoveFile(path);
    }

    SendLine(callback, &MoveFilesCallback::Log, "Rolling back an interrupted move\n");
    struct Move {
        hlx::string from;
        hlx::string to;
    };
    hlx::vector<Move> moves;
    char fromLine[kJournalLineSize];
    while (ReadJournalLine(file, fromLine, sizeof fromLine) && ReadJournalLine(file, line, sizeof line)) {
        if (strncmp(fromLine, "from ", 5) != 0 || strncmp(line, "to ", 3) != 0)
            break;
        Move& move = moves.emplace_back();
        move.from = fromLine + 5;
        move.to = line + 3;
    }
    fclose(file);

    // A journal is only ever written with paths in the depot's folders: one that names anything
    // else was not written by a move, and nothing of it is replayed.
    for (const Move& move : moves) {
        if (!IsInsideFolders(move.from.c_str(), folders, folderCount) ||
            !IsInsideFolders(move.to.c_str(), folders, folderCount)) {
            SendLine(callback, &MoveFilesCallback::Message,
                     "The move journal %s names '%s' -> '%s', outside the depot's folders\n", path, move.from.c_str(),
                     move.to.c_str());
            return false;
        }
    }

    bool ok = true;
    ChangedFolders changed;
    for (size_t i = moves.size(); i-- > 0;) {
        const char* from = moves[i].from.c_str();
        const char* to = moves[i].to.c_str();
        // Only a move that was made leaves its file at the destination and none at the source.
        if (!Exists(to) || Exists(from))
            continue;
        if (!RenameBack(from, to, changed, callback))
            ok = false;
    }
    // The journal goes only once the files are back on the disk.
    ok = FoldersSynced(changed, callback) && ok;
    if (ok)
        ok = RemoveFile(path);
    return ok;
}

} // namespace HLX
