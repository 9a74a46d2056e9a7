#pragma once
// The version of a file tree: per file, its relative name, size and content digest.
//
// Text form, one manifest:
//   version <version>
//   <name>:<40 lower-case hex digest>:<size>      one line per entry, in key order
//   f
// Several manifests may follow one another in one file (the recovery manifest); ReadFrom reads one
// and leaves the stream at the next. Names keep '\' between folders as stored; '/' is used only
// where a path reaches the file system.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "core/allocator.h"
#include "core/fileutil.h"
#include "core/hlxstring.h"
#include "core/map.h"
#include "core/namestore.h"

namespace HLX {

namespace fs {
class Folder;
}

// Progress and errors of scanning, hashing and verifying a tree.
class VerifyProgressCallback {
public:
    virtual ~VerifyProgressCallback() {}
    // cancel is false on entry; set it to stop the work.
    virtual void Progress(uint64_t bytesDone, uint64_t bytesTotal, bool& cancel) = 0;
    virtual void Error(const char* text) = 0;
};

// Turns the per-block reports of hashing into running totals for a VerifyProgressCallback.
class VerifyCallbackBridge : public CopyBytesCallback {
public:
    // callback may be null: then nothing is reported and nothing cancels.
    VerifyCallbackBridge(VerifyProgressCallback* callback, uint64_t bytesTotal);

    void Progress(uint64_t length, bool* cancel) override;
    void Error(const char* message) override;

    uint64_t GetBytesDone() const { return m_bytesDone; }

private:
    VerifyProgressCallback* m_callback;
    uint64_t m_bytesDone;
    uint64_t m_bytesTotal;
};

// Length of a digest in bytes, and of its text without the terminator.
constexpr size_t kDigestLength = 20;
constexpr size_t kDigestTextLength = 40;

class ManifestEntry {
public:
    // Empty name, size 0, digest of zero bytes.
    ManifestEntry();

    // Equal sizes, names and all digest bytes.
    bool operator==(const ManifestEntry& other) const;
    bool operator!=(const ManifestEntry& other) const { return !(*this == other); }

    // One entry line. False when the line cannot be written, or when the name holds a character
    // that the line cannot carry (':', CR or LF).
    bool Write(FILE* file) const;
    // Reads "name:digest:size" (the line already cut at its end). False for a line that is not an
    // entry: no first or second ':', or a size that does not fit 64 bits.
    bool Parse(const char* line);

    hlx::name_ref m_name;       // relative to the manifest's root, '\' between folders
    uint64_t m_size;
    unsigned char m_digest[kDigestLength];
};

class Manifest {
public:
    // Keyed by the entries' names, which the key shares (one stored copy of each name).
    using EntryMap = hlx::map<hlx::name_ref, ManifestEntry, hlx::fixed_size_allocator<>, hlx::name_less>;

    Manifest();
    Manifest(const Manifest& other);
    Manifest& operator=(const Manifest& other);
    // Exchanges everything with other without copying an entry.
    void Swap(Manifest& other);
    // Back to a new, empty manifest, giving back the memory of the entries (an assignment of an
    // empty manifest would keep it for reuse).
    void Reset();

    // Folder that scanning and hashing work below; empty means names are used as they are.
    void SetRootDir(const char* root);
    const char* GetRootDir() const { return m_rootDir.c_str(); }
    void SetVersion(const char* version);
    const char* GetVersion() const { return m_version.c_str(); }

    // Writes to a temporary file beside path and renames it into place once it is complete and on
    // disk, so a failed save leaves any earlier file untouched. False on any failure.
    bool SaveToFile(const char* path) const;
    // Removes the temporary files that saves of path cut short (by the end of the process) left
    // beside it; nothing else. False when one of them could not be removed.
    static bool RemoveStaleSaveFiles(const char* path);
    // False when any byte could not be written (the stream is flushed to find out).
    bool WriteTo(FILE* file) const;
    // False only when the file cannot be opened or read; what it holds is read as far as it goes.
    bool LoadFromFile(const char* path);
    // Reads one manifest, adding its entries to those present (a name already present keeps its
    // entry). False when there is no first line or its version cannot be read.
    bool ReadFrom(FILE* file);

    // Sum of the entry sizes; UINT64_MAX when it does not fit in 64 bits.
    uint64_t TotalSize() const;
    size_t GetEntryCount() const { return m_entries.size(); }
    EntryMap& GetEntries() { return m_entries; }
    const EntryMap& GetEntries() const { return m_entries; }

    ManifestEntry* FindEntry(const char* name);
    const ManifestEntry* FindEntry(const char* name) const;
    // Adds an empty entry of that name when there is none.
    ManifestEntry& GetOrAddEntry(const char* name);
    // Adds or replaces the entry under its name.
    void SetEntry(const ManifestEntry& entry);
    void SetEntry(const hlx::name_ref& name, uint64_t size, const unsigned char* digest);

    // Adds the file (root\name) with its size and a zero digest; false when it cannot be found.
    bool AddFile(const char* name);
    bool AddFileWithDigest(const char* name, const unsigned char* digest);
    // AddFile, then (unless sizeOnly) the digest, with progress against the file's size.
    bool AddAndHash(const char* name, bool sizeOnly, VerifyProgressCallback* callback);

    // Adds every file below root\relative with its size. Symbolic links and other special files
    // are never followed, and the folders below the root are entered without following links (a
    // folder swapped for a link while the scan runs fails it); names holding ".pdb" (any case) are
    // left out.
    bool ScanDirectory(const char* relative);
    // ScanDirectory, then (unless sizeOnly) ComputeDigests.
    bool Build(const char* relative, bool sizeOnly, VerifyProgressCallback* callback);
    // Hashes every entry's file in key order, stopping at the first failure; progress is reported
    // against TotalSize(). Several files are read at once on up to threads threads (0: one per
    // usable core), but the callback hears everything on this thread, in the same order and with
    // the same values as a one-thread walk, and entries after a failure or cancel stay unchanged.
    bool ComputeDigests(VerifyProgressCallback* callback, unsigned threads = 0);

    void RemoveEntriesOf(const Manifest& other);
    void KeepOnlyEntriesOf(const Manifest& other);
    void MergeFrom(const Manifest& other);
    // True when every entry of other is here and equal (by size alone when sizesOnly).
    bool Contains(const Manifest& other, bool sizesOnly) const;
    bool operator==(const Manifest& other) const;
    bool operator!=(const Manifest& other) const { return !(*this == other); }

    // Measures (and unless sizeOnly, hashes) the file root\name of entry. The entry changes only on
    // success; the file must keep the size it had when measured, or the hash fails.
    static bool HashFile(ManifestEntry& entry, const char* root, bool sizeOnly, CopyBytesCallback* progress);

private:
    // Scans the open folder root\relative and, on its descriptor, the folders inside it.
    bool ScanFolder(const fs::Folder& folder, const char* relative);

    hlx::fixed_string m_rootDir;
    hlx::fixed_string m_version;
    EntryMap m_entries;
};

// For tests: called by Manifest::HashFile with the file's path after each read of the file, so before
// the next read and before the last look for bytes past the measured size. Null removes the hook.
using HashReadHook = void (*)(const char* path);
void SetHashReadHook(HashReadHook hook);

} // namespace HLX
