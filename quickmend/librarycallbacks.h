#pragma once
// The small interfaces through which the patch library reports, one per kind of work. The director
// connects each to its PatchingDirectorCallbacks through an adapter. Every pointer to one of them
// is not owned and may be null (then nothing is reported). Strings passed in are valid only during
// the call.
#include <stdint.h>

#include "manifest.h"

namespace HLX {

// Verification of a tree against a manifest. Progress and Error come from VerifyProgressCallback.
class VerifyCallback : public VerifyProgressCallback {
public:
    virtual void FileVerified(const char* name) = 0;
    virtual void BadData(const char* name) = 0;
    virtual void MissingFile(const char* name) = 0;
    virtual void ExtraFile(const char* name) = 0;
    virtual void Message(const char* text) = 0;
};

// Plain log and error lines.
class LogCallback {
public:
    virtual void Log(const char* text) = 0;
    virtual void Error(const char* text) = 0;

protected:
    ~LogCallback() = default;
};

// Moving files between the depot's folders.
class MoveFilesCallback {
public:
    virtual ~MoveFilesCallback() {}
    virtual void Moved(const char* from, const char* to) = 0;
    virtual void MoveFailed(const char* from, const char* to) = 0;
    virtual void Message(const char* text) = 0;
    // A note that is no error.
    virtual void Log(const char* /*text*/) {}
};

// Collects the files of a multi-file download: a name relative to the depot's remote URL ('\' may
// separate folders), its expected size, and the sub-folder of the patch folder that receives it
// (null or empty: the patch folder itself).
class DownloadListCallback {
public:
    virtual ~DownloadListCallback() {}
    virtual void AddFile(const char* relativeUrl, uint64_t expectedSize, const char* localSubfolder) = 0;
};

} // namespace HLX
