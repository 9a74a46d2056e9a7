#pragma once
// Patch-information files: how one version of the installed tree becomes another. For every file
// of either version: added, deleted or modified, its size and digest before and after, and the
// delta instructions that rebuild the new file.
#include <stdint.h>
#include <stdio.h>

#include "core/allocator.h"
#include "core/hlxstring.h"
#include "core/list.h"
#include "core/map.h"
#include "core/namestore.h"
#include "deltainstruction.h"

namespace HLX {

class Bundle;
class FolderTree;
class Manifest;

struct PatchInstruction {
    enum Type : int32_t { ADD = 0, DELETE = 1, MODIFY = 2, UNRECOGNISED = 3 };

    PatchInstruction();
    // The delta draws its instructions from deltaPool (a copy of the handle).
    explicit PatchInstruction(const hlx::fixed_size_allocator<hlx::allocator>& deltaPool);

    int32_t m_type;
    hlx::name_ref m_name;     // relative path, '\' between folders
    int64_t m_oldSize;        // 0 for ADD
    unsigned char m_oldDigest[20];
    int64_t m_newSize;        // 0 for DELETE
    unsigned char m_newDigest[20];
    DeltaInstructionList m_delta; // empty for DELETE

    // ADD and MODIFY rebuild a file from delta instructions.
    bool HasDelta() const { return m_type == ADD || m_type == MODIFY; }
};

// How an apply reports; implemented by the director's adapter.
class PatchProgressCallback {
public:
    virtual ~PatchProgressCallback() {}
    virtual void SetTotalBytes(uint64_t total) = 0;
    // bytesBefore: the new sizes of all earlier files. Setting *skip skips this file.
    virtual void BeginFile(const char* name, uint64_t bytesBefore, bool* skip) = 0;
    virtual void FileProgress(uint64_t done, uint64_t total, bool* cancel) = 0;
    virtual void Error(const char* text) = 0;
    virtual void Log(const char* text) = 0;
};

// Forwards one file's rebuilding progress to the patch callback and keeps its cancel request.
class FileProgressUpdaterProxy : public DeltaProgressUpdater {
public:
    explicit FileProgressUpdaterProxy(PatchProgressCallback* callback) : m_cancel(false), m_callback(callback) {}
    void UpdateProgress(uint64_t done, uint64_t total, bool* cancel) override;
    void Error(const char* text) override;
    bool IsCancelled() const { return m_cancel; }

private:
    bool m_cancel;
    PatchProgressCallback* m_callback;
};

// Sees every instruction of a patch as it is read; what it does not keep is never stored.
class PatchInstructionFilter {
public:
    enum Verdict { KEEP, DROP, REFUSE };
    // REFUSE fails the read as a malformed line does.
    virtual Verdict Consider(const PatchInstruction& instruction) = 0;

protected:
    ~PatchInstructionFilter() = default;
};

class PatchInfo {
public:
    using Instructions = hlx::list<PatchInstruction, hlx::fixed_size_allocator<hlx::allocator>>;

    PatchInfo();
    PatchInfo(const PatchInfo& other);
    PatchInfo& operator=(const PatchInfo& other);

    const char* GetFromVersion() const { return m_fromVersion.c_str(); }
    const char* GetToVersion() const { return m_toVersion.c_str(); }
    void SetVersions(const char* from, const char* to);
    const Instructions& GetInstructions() const { return m_instructions; }
    // Null when the patch holds no instruction of that name.
    const PatchInstruction* FindInstruction(const char* name) const;
    // Appends and indexes; false (nothing added) when the name is already present.
    bool AppendInstruction(const PatchInstruction& instruction);

    // False when the file cannot be opened, its header is missing, or any line is malformed
    // (unsafe or repeated name, bad size, over-long line).
    bool Read(const char* path);
    // Read, keeping only what filter keeps (all when it is null). A name repeated among the kept
    // instructions fails the read; the filter sees, and may refuse, the others.
    bool Read(const char* path, PatchInstructionFilter* filter);

    void GetOldFilesManifest(Manifest& out) const;
    void GetNewFilesManifest(Manifest& out) const;
    void GetUnchangedFilesManifest(Manifest& out) const;
    void RemoveFiles(const Manifest& files);
    uint64_t GetTotalNewBytes() const;
    uint64_t GetTotalOldBytes() const;

    // Rebuilds every new or changed file into newDir; added data from the bundle, or without one
    // from full copies of the new files under patchDir. Stops at the first file that fails, is
    // skipped or is cancelled. newDir is the patcher's own folder: neither it nor anything below
    // it is written through a link (a link there fails the file).
    bool Apply(const char* oldDir, const char* patchDir, const char* newDir, Bundle* bundle,
               PatchProgressCallback* callback);
    bool ApplyFromDirectory(const char* oldDir, const char* patchDir, const char* newDir, PatchProgressCallback* callback);
    bool ApplyFromBundle(const char* oldDir, Bundle* bundle, const char* newDir, PatchProgressCallback* callback);

    // Producing side, in the quickmend_produce library (produce/patchbuilder.cpp; the writer is in
    // produce/patchinfo_build.h).
    bool CreateFromManifests(const char* oldDir, const Manifest& oldManifest, const char* newDir,
                             const Manifest& newManifest);
    bool DiffManifests(const Manifest& oldManifest, const Manifest& newManifest);
    bool BuildDeltas(const char* oldDir, const char* newDir);
    // Optimize on every modified file's delta; BuildDeltas and Combine already do it, nothing here calls it.
    void OptimizeDeltas();
    // This becomes the patch from first's from version to second's to version. False when a file
    // could not be combined (it is then left out and reported).
    bool Combine(const PatchInfo& first, const PatchInfo& second);

private:
    using NameIndex =
        hlx::map<hlx::name_ref, Instructions::iterator, hlx::fixed_size_allocator<hlx::allocator>, hlx::name_less>;

    void RebuildIndex();
    // The pool shared by the delta lists of every instruction read, instead of one pool per file.
    const hlx::fixed_size_allocator<hlx::allocator>& DeltaPool();
    bool ApplyFile(const PatchInstruction& instruction, const char* oldDir, const char* patchDir, FolderTree& newDir,
                   Bundle* bundle, PatchProgressCallback* callback, uint64_t* bytesBefore, DeltaStats* stats);

    hlx::fixed_string m_fromVersion;
    hlx::fixed_string m_toVersion;
    Instructions m_instructions;
    NameIndex m_index;
    hlx::fixed_size_allocator<hlx::allocator> m_deltaPool;
};

} // namespace HLX
