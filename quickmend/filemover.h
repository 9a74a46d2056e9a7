#pragma once
// Moving files between the depot's folders with a rollback journal.
//
// The journal lives in memory for one move operation and, while that operation runs, on disk in a
// file beside the local manifest. Each move is written there before the file is renamed, so a
// process that ends in the middle leaves enough behind for the next one to put every file back
// (ResumeMoveJournal). The journal also records which local manifest file was in place when the
// move began: once a new one has been written, the move counts as complete.
//
// Against a power cut: each journal line is on the disk before its rename is made, and the folders
// the moves changed are flushed (SyncFolders) before the new local manifest is written.
#include <stdint.h>
#include <stdio.h>

#include "changedfolders.h"
#include "core/hlxstring.h"
#include "core/vector.h"

namespace HLX {

class Manifest;
class MoveFilesCallback;

// How a move treats a missing source.
enum MoveMode {
    MOVE_REQUIRED = 1,   // a missing source fails the move
    MOVE_IF_PRESENT = 2  // a missing source is skipped
};

// The journal file that belongs to a local manifest path: "<path>.journal". False when it does
// not fit out.
bool GetMoveJournalPath(const char* localManifestPath, char* out, unsigned size);

class MoveJournal {
public:
    MoveJournal();
    ~MoveJournal();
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

    FILE* m_file;
    hlx::string m_path;
    hlx::vector<Move> m_moves;
    ChangedFolders m_folders;
    int m_error;
};

// Moves one file, creating the destination's folders. An existing destination is never replaced.
bool MoveOneFile(const char* from, const char* to, int mode, MoveJournal* journal, MoveFilesCallback* callback);

// Moves <fromDir>/<name> to <toDir>/<name> for every entry in manifest order; stops at the first
// failure.
bool MoveManifestFiles(const Manifest& files, const char* fromDir, const char* toDir, int mode, MoveJournal* journal,
                       MoveFilesCallback* callback);

// Deals with a journal that an earlier process left beside localManifestPath: when the local
// manifest was replaced since the journal began, the move had completed and only the journal goes;
// otherwise every recorded move is undone. A journal naming a path outside the given folders (the
// depot's local, apply, download and old folders; empty ones are skipped) is not replayed at all.
// True when no journal is left.
bool ResumeMoveJournal(const char* localManifestPath, const char* const* folders, unsigned folderCount,
                       MoveFilesCallback* callback);

bool HasMoveJournal(const char* localManifestPath);

} // namespace HLX
