#pragma once
// Delta instructions: how to write one new file from front to back by copying ranges of the old
// file (COPY) and appending added data (ADD) that a data source supplies.
#include <stdint.h>
#include <stdio.h>

#include "base/filehandle.h"
#include "core/allocator.h"
#include "core/fileutil.h"
#include "core/list.h"
#include "core/map.h"

namespace HLX {

class FolderTree;

struct DeltaInstruction {
    enum Kind : int32_t { ADD = 0, COPY = 1, NONE = 2 };

    DeltaInstruction() : m_kind(NONE), m_targetOffset(0), m_length(0), m_sourceOffset(0) {}
    DeltaInstruction(int32_t kind, uint64_t targetOffset, uint64_t length, uint64_t sourceOffset = 0)
        : m_kind(kind), m_targetOffset(targetOffset), m_length(length), m_sourceOffset(sourceOffset)
    {
    }

    bool operator==(const DeltaInstruction& o) const
    {
        return m_kind == o.m_kind && m_targetOffset == o.m_targetOffset && m_length == o.m_length &&
               m_sourceOffset == o.m_sourceOffset;
    }
    bool operator!=(const DeltaInstruction& o) const { return !(*this == o); }

    // "ADD", "COPY", "NONE", or "???" for any other kind.
    const char* GetKindName() const;

    int32_t m_kind;
    uint64_t m_targetOffset; // where the bytes land in the new file
    uint64_t m_length;
    uint64_t m_sourceOffset; // COPY: where the bytes start in the old file
};

// How one file's rebuilding reports progress and errors.
class DeltaProgressUpdater {
public:
    virtual void UpdateProgress(uint64_t done, uint64_t total, bool* cancel) = 0;
    virtual void Error(const char* text) = 0;

protected:
    ~DeltaProgressUpdater() = default;
};

// Supplies the added data of one new file.
class DeltaDataSource {
public:
    virtual ~DeltaDataSource() {}
    // Appends the new file's bytes [offset, offset + length) to out.
    virtual bool ReadRange(uint64_t offset, uint64_t length, FILE* out, CopyBytesCallback* progress) = 0;
};

// Added data taken from a full copy of the new file (a patch directory).
class FileDataSource : public DeltaDataSource {
public:
    explicit FileDataSource(const char* path);

    bool ReadRange(uint64_t offset, uint64_t length, FILE* out, CopyBytesCallback* progress) override;

private:
    char m_path[kMaxPathLength];
    FileHandle m_file;
};

// Turns the block reports of one copy into the file's running progress.
class DeltaSliceProgress : public CopyBytesCallback {
public:
    DeltaSliceProgress(DeltaProgressUpdater* updater, uint64_t total, uint64_t done)
        : m_updater(updater), m_total(total), m_done(done)
    {
    }
    void Progress(uint64_t length, bool* cancel) override;
    void Error(const char* message) override;

    uint64_t GetDone() const { return m_done; }

private:
    DeltaProgressUpdater* m_updater;
    uint64_t m_total;
    uint64_t m_done;
};

struct DeltaStats {
    uint64_t addCount;
    uint64_t addBytes;
    uint64_t copyCount; // every instruction that is not an ADD
    uint64_t copyBytes;
};

class DeltaInstructionList {
public:
    using Instructions = hlx::list<DeltaInstruction, hlx::fixed_size_allocator<hlx::allocator>>;
    using Position = Instructions::iterator;
    using ConstPosition = Instructions::const_iterator;

    DeltaInstructionList();
    // Instructions come from the given pool (a copy of the handle); a copy of a list shares its pool.
    explicit DeltaInstructionList(const hlx::fixed_size_allocator<hlx::allocator>& pool);
    DeltaInstructionList(const DeltaInstructionList& other);
    DeltaInstructionList& operator=(const DeltaInstructionList& other);

    void Append(const DeltaInstruction& instruction);
    // Removes the instruction and its index entry; returns the next place.
    Position Erase(Position position);
    void Clear();

    size_t Count() const { return m_instructions.size(); }
    bool IsEmpty() const { return m_instructions.empty(); }
    Position begin() { return m_instructions.begin(); }
    Position end() { return m_instructions.end(); }
    ConstPosition begin() const { return m_instructions.begin(); }
    ConstPosition end() const { return m_instructions.end(); }

    bool operator==(const DeltaInstructionList& other) const;
    bool operator!=(const DeltaInstructionList& other) const { return !(*this == other); }

    DeltaStats GetStats() const;
    // True when the instructions write exactly the bytes [0, size): each starts where the one
    // before it ended, every one is an ADD or a COPY, and nothing reaches past size.
    bool CoversFile(uint64_t size) const;

    // Text form: one "a" or "c" line per instruction, then the end line "f" (written by
    // WriteDeltaInstructions, produce/patchinfo_build.h). Reads lines up to the end line or the end of the file; lines that do not parse are skipped.
    bool Read(FILE* in);
    // Kept for readers of a delta list saved on its own; nothing here calls it.
    bool ReadFromFile(const char* path);

    // Rebuilds one file into outPath. basePath (the old file) may be null when no COPY needs it.
    // The output is never written through a link, and never when it is the base file itself.
    bool Apply(const char* basePath, DeltaDataSource* source, const char* outPath,
               DeltaProgressUpdater* progress) const;
    // The same into outName below outFolder (see FolderTree): no link anywhere below it is followed.
    bool Apply(const char* basePath, DeltaDataSource* source, FolderTree& outFolder, const char* outName,
               DeltaProgressUpdater* progress) const;

    // Producing side, in the quickmend_produce library (produce/xdeltabuilder.cpp).
    // Builds the list with the xdelta3 program; true only when its instructions cover the new file.
    bool RunXdelta(const char* oldPath, const char* newPath);
    // Reads xdelta3's instruction listing ("printdelta").
    bool ParseXdeltaOutput(FILE* in);
    // Kept for a listing xdelta3 wrote to a file; nothing here calls it.
    bool ParseXdeltaFile(const char* path);

    // Producing side, in the quickmend_produce library (produce/deltainstruction_build.cpp).
    // One ADD of the whole file (length 0 for an empty file); false when it cannot be examined.
    bool MakeWholeFileAdd(const char* path);
    // Merges neighbours and trades short copy runs for added data.
    void Optimize();
    // Appends the instructions that turn first's source file into second's target file. False (and
    // an empty list) when a range that second copies is not written by first.
    bool Compose(const DeltaInstructionList& first, const DeltaInstructionList& second);

    void Dump(FILE* out) const;
    void PrintStats(FILE* out) const;

private:
    using OffsetIndex = hlx::map<uint64_t, Position, hlx::fixed_size_allocator<hlx::allocator>>;

    // The index by target offset is built when a composition first needs it and kept up to date
    // from then on; lists that are only read and applied (one per file of a patch) never pay for it.
    void EnsureIndex() const;
    void Unindex(Position position);
    void Reindex(Position position, uint64_t newTargetOffset);

    Instructions m_instructions;
    mutable OffsetIndex m_index;
    mutable bool m_indexed;
};

} // namespace HLX
