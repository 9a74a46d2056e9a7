#pragma once
// The rollback journal of a move between the depot's folders.
//
// The journal lives in memory for one move operation and, while that operation runs, on disk in a
// file beside the local manifest. Each move is written there before the file is renamed, so a
// process that ends in the middle leaves enough behind for the next one to put every file back
// (ReadLeftJournal, UndoLeftMoves). The journal also records which local manifest file was in
// place when the move began: once a new one has been written, the move counts as complete.
//
// Against a power cut: each journal line is on the disk before its rename is made, and the folders
// the moves changed are flushed (SyncFolders) before the new local manifest is written.
#include <stdint.h>
#include <stdio.h>

#include "base/filehandle.h"
#include "changedfolders.h"
#include "core/fileutil.h"
#include "core/hlxstring.h"
#include "core/vector.h"

namespace HLX {

class MoveFilesCallback;

// A journal line: a keyword, a blank and a path of at most kMaxPathLength - 1 characters.
constexpr unsigned kJournalLineSize = kMaxPathLength + 16;

// The journal file that belongs to a local manifest path: "<path>.journal". False when it does
// not fit out.
bool GetMoveJournalPath(const char* localManifestPath, char* out, unsigned size);

class MoveJournal {
public:
    MoveJournal();
    MoveJournal(const MoveJournal&) = delete;
    MoveJournal& operator=(const MoveJournal&) = delete;

    // Creates the journal file for a move of the depot whose local manifest is localManifestPath.
    bool Begin(const char* localManifestPath);
    // The folders of a move about to be made, noted before the destination's folders are made.
    bool NoteFolders(const char* from, const char* to);
    // Writes a move down before it is made; Sync puts every line written so far on the disk, and
    // must have done so before the move's rename.
    bool Append(const char* from, const char* to);
    bool Sync();
    // The errno of the last failed Begin, Append or Sync; 0 when none was a system failure.
    int LastError() const { return m_error; }
    size_t MoveCount() const { return m_moves.size(); }
    // The move of that index was made.
    void MarkDone(size_t index);
    // Flushes the folders of every move made so far; a failure is reported and returned as false.
    bool SyncFolders(MoveFilesCallback* callback);
    // Renames every move made back, the most recent first; failures are reported and the walk goes
    // on. The journal file is removed only when every move was undone.
    bool RollBack(MoveFilesCallback* callback);
    // The move is complete: the journal file goes.
    void Finish();

private:
    struct Move {
        hlx::string from;
        hlx::string to;
        bool done = false;
    };

    void Close();
    bool Flush();

    FileHandle m_file;
    hlx::string m_path;
    hlx::vector<Move> m_moves;
    ChangedFolders m_folders;
    int m_error;
};

bool HasMoveJournal(const char* localManifestPath);

// One move that a journal left by an earlier process records.
struct JournalMove {
    hlx::string from;
    hlx::string to;
};

// What the journal at path, left beside localManifestPath by an earlier process, says.
enum LeftJournal {
    JOURNAL_NONE,        // there is none
    JOURNAL_UNREADABLE,  // it cannot be opened
    JOURNAL_UNSTARTED,   // cut short before its header was complete: no file had been moved yet
    JOURNAL_COMPLETED,   // a new local manifest was written since: the move had completed
    JOURNAL_INTERRUPTED  // the move was cut short; its moves are in *moves, in the order made
};
LeftJournal ReadLeftJournal(const char* path, const char* localManifestPath, hlx::vector<JournalMove>* moves);

// Renames back, the most recent first, every move of an interrupted journal that was made (its
// file is at the destination and none at the source), and flushes the folders changed. Failures
// are reported and the walk goes on; true when every one was undone.
bool UndoLeftMoves(const hlx::vector<JournalMove>& moves, MoveFilesCallback* callback);

// Sets a journal that must not be replayed aside, kept for support, together with the local
// manifest it was begun against, which no longer speaks for the local tree: each is renamed to
// "<name>.rejected-<UTC time>" ("-2", "-3", ... added when that name is taken). *keptAs gets the
// journal's new name. Returns 0, or the errno that left the journal in place.
int SetJournalAside(const char* journalPath, const char* localManifestPath, hlx::string* keptAs);

// True when name is one of the files SetJournalAside leaves beside the manifest named manifestName
// (both relative to the same folder).
bool IsSetAsideName(const char* name, const char* manifestName);

} // namespace HLX
