#include "movejournal.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "base/filehandle.h"
#include "core/fileutil.h"
#include "core/pathjoin.h"
#include "core/sendline.h"
#include "filemover.h"
#include "formatline.h"
#include "librarycallbacks.h"
#include "platform/fs.h"
#include "platform/renamefile.h"

namespace HLX {

namespace {

const char kJournalHeader[] = "zarnpatch move journal";
const char kSetAsideMark[] = ".rejected-";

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
    return RenameReported(to, from, callback);
}

// Renames path to "<path><suffix>", or to that name with "-2", "-3", ... when it is taken. 0,
// ENOENT when there is nothing at path, or the errno that stopped it.
int RenameAside(const char* path, const char* suffix, hlx::string* keptAs)
{
    char target[kMaxPathLength];
    char withSuffix[kMaxPathLength];
    if (!JoinPath(withSuffix, sizeof withSuffix, path, "", suffix))
        return ENAMETOOLONG;
    for (int n = 1; n < 100; ++n) {
        char count[16] = "";
        if (n > 1)
            snprintf(count, sizeof count, "-%d", n);
        if (!JoinPath(target, sizeof target, withSuffix, "", count))
            return ENAMETOOLONG;
        int error = fs::RenameNoReplace(path, target);
        if (error == EEXIST)
            continue;
        if (error == 0 && keptAs)
            *keptAs = target;
        return error;
    }
    return EEXIST;
}

} // namespace

bool GetMoveJournalPath(const char* localManifestPath, char* out, unsigned size)
{
    return localManifestPath && *localManifestPath && JoinPath(out, size, localManifestPath, "", ".journal");
}

MoveJournal::MoveJournal() : m_error(0) {}

void MoveJournal::Close()
{
    m_file.Close();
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
    m_file.Reset(fs::OpenFile(path, "w"));
    if (!m_file) {
        m_error = errno;
        return false;
    }
    char identity[64];
    DescribeManifest(localManifestPath, identity, sizeof identity);
    fprintf(m_file.Get(), "%s\nmanifest %s\n", kJournalHeader, identity);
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
    if (fflush(m_file.Get()) != 0 || ferror(m_file.Get())) {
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
    fprintf(m_file.Get(), "from %s\nto %s\n", from, to);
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

bool HasMoveJournal(const char* localManifestPath)
{
    char path[kMaxPathLength];
    return GetMoveJournalPath(localManifestPath, path, sizeof path) && Exists(path);
}

LeftJournal ReadLeftJournal(const char* path, const char* localManifestPath, hlx::vector<JournalMove>* moves)
{
    if (!Exists(path))
        return JOURNAL_NONE;
    FileHandle handle(fs::OpenFile(path, "r"));
    if (!handle)
        return JOURNAL_UNREADABLE;
    FILE* file = handle.Get();

    char line[kJournalLineSize];
    char identity[64];
    bool readable = ReadJournalLine(file, line, sizeof line) && strcmp(line, kJournalHeader) == 0 &&
                    ReadJournalLine(file, line, sizeof line) && strncmp(line, "manifest ", 9) == 0;
    if (!readable)
        return JOURNAL_UNSTARTED;
    DescribeManifest(localManifestPath, identity, sizeof identity);
    if (strcmp(line + 9, identity) != 0)
        return JOURNAL_COMPLETED;

    char fromLine[kJournalLineSize];
    while (ReadJournalLine(file, fromLine, sizeof fromLine) && ReadJournalLine(file, line, sizeof line)) {
        if (strncmp(fromLine, "from ", 5) != 0 || strncmp(line, "to ", 3) != 0)
            break;
        JournalMove& move = moves->emplace_back();
        move.from = fromLine + 5;
        move.to = line + 3;
    }
    return JOURNAL_INTERRUPTED;
}

bool UndoLeftMoves(const hlx::vector<JournalMove>& moves, MoveFilesCallback* callback)
{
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
    return FoldersSynced(changed, callback) && ok;
}

int SetJournalAside(const char* journalPath, const char* localManifestPath, hlx::string* keptAs)
{
    if (!journalPath || !*journalPath || !localManifestPath || !*localManifestPath)
        return EINVAL;
    char suffix[48];
    time_t now = time(nullptr);
    struct tm utc;
    if (!gmtime_r(&now, &utc) || strftime(suffix, sizeof suffix, ".rejected-%Y%m%dT%H%M%SZ", &utc) == 0)
        snprintf(suffix, sizeof suffix, ".rejected-%lld", (long long)now);

    // The manifest goes first: a journal left without it counts as completed and replays nothing,
    // while a manifest left without the journal would again vouch for the tree.
    ChangedFolders folders;
    folders.Note(localManifestPath);
    folders.Note(journalPath);
    int error = RenameAside(localManifestPath, suffix, nullptr);
    if (error == 0)
        error = folders.Sync(nullptr);
    else if (error == ENOENT)
        error = 0;
    if (error != 0)
        return error;
    error = RenameAside(journalPath, suffix, keptAs);
    if (error != 0)
        return error;
    // Should the rename be lost, the journal is only refused again.
    folders.Sync(nullptr);
    return 0;
}

bool IsSetAsideName(const char* name, const char* manifestName)
{
    size_t n = manifestName ? strlen(manifestName) : 0;
    if (!name || n == 0 || strncmp(name, manifestName, n) != 0)
        return false;
    const char* rest = name + n;
    if (strncmp(rest, ".journal", 8) == 0)
        rest += 8;
    return strncmp(rest, kSetAsideMark, sizeof kSetAsideMark - 1) == 0;
}

} // namespace HLX
