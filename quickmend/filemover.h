#pragma once
// Moving files between the depot's folders, each move written to a rollback journal
// (movejournal.h) before it is made.
#include "movejournal.h"

namespace HLX {

class Manifest;
class MoveFilesCallback;

// How a move treats a missing source.
enum MoveMode {
    MOVE_REQUIRED = 1,   // a missing source fails the move
    MOVE_IF_PRESENT = 2  // a missing source is skipped
};

// Renames from to to, never replacing an existing to, and reports the move or its failure.
bool RenameReported(const char* from, const char* to, MoveFilesCallback* callback);

// Moves one file, creating the destination's folders. An existing destination is never replaced.
bool MoveOneFile(const char* from, const char* to, int mode, MoveJournal* journal, MoveFilesCallback* callback);

// Moves <fromDir>/<name> to <toDir>/<name> for every entry in manifest order; stops at the first
// failure.
bool MoveManifestFiles(const Manifest& files, const char* fromDir, const char* toDir, int mode, MoveJournal* journal,
                       MoveFilesCallback* callback);

} // namespace HLX
