/*
 * Rebuilds one new file from delta instructions, which DeltaInstructionList keeps in order. The
 * list reads them from their text form, checks with CoversFile that they tile a file exactly, and
 * in Apply writes them front to back, taking COPY ranges from the old file and ADD ranges from a
 * DeltaDataSource such as FileDataSource. Each copy reports through a DeltaSliceProgress seeded
 * with the bytes already written. A target-offset index is built only on demand and is then kept
 * in step by the edits.
 */
#include "deltainstruction.h"

#include <string.h>

#include "base/filehandle.h"
#include "core/boundedtext.h"
#include "core/foldertree.h"
#include "formatline.h"
#include "platform/fs.h"

namespace HLX {

const char* DeltaInstruction::GetKindName() const
{
    switch (m_kind) {
    case ADD:
        return "ADD";
    case COPY:
        return "COPY";
    case NONE:
        return "NONE";
    default:
        return "???";
    }
}

FileDataSource::FileDataSource(const char* path)
{
    m_path[0] = '\0';
    // A path of kMaxPathLength characters or more leaves m_path empty and no file opened, so every
    // ReadRange then reports the open failure.
    size_t n = strlen(path);
    if (n >= sizeof(m_path))
        return; // a path that does not fit is never cut: reads then fail
    memcpy(m_path, path, n + 1);
    m_file.Reset(fs::OpenFile(m_path, "rb"));
}

bool FileDataSource::ReadRange(uint64_t offset, uint64_t length, FILE* out, CopyBytesCallback* progress)
{
    if (!m_file) {
        fprintf(stderr, "\tCouldn't open data file '%s'\n", m_path);
        return false;
    }
    return CopyFileRange(m_file.Get(), offset, length, out, progress);
}

void DeltaSliceProgress::Progress(uint64_t length, bool* cancel)
{
    // m_done starts at the bytes already written before this instruction, so the updater sees
    // whole-file figures: starting at 1000, a 200-byte block reports 1200 of m_total.
    m_done += length;
    if (m_updater)
        m_updater->UpdateProgress(m_done, m_total, cancel);
}

void DeltaSliceProgress::Error(const char* message)
{
    if (m_updater)
        m_updater->Error(message);
}

DeltaInstructionList::DeltaInstructionList()
    : m_instructions(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator")),
      m_index(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator")),
      m_indexed(false)
{
}

DeltaInstructionList::DeltaInstructionList(const hlx::fixed_size_allocator<hlx::allocator>& pool)
    : m_instructions(pool), m_index(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator")),
      m_indexed(false)
{
}

DeltaInstructionList::DeltaInstructionList(const DeltaInstructionList& other)
    : m_instructions(other.m_instructions),
      m_index(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator")),
      m_indexed(false)
{
}

DeltaInstructionList& DeltaInstructionList::operator=(const DeltaInstructionList& other)
{
    if (this != &other) {
        m_instructions = other.m_instructions;
        // The index is dropped rather than copied, since its entries would point into the other
        // list.
        m_index.clear();
        m_indexed = false;
    }
    return *this;
}

void DeltaInstructionList::EnsureIndex() const
{
    if (m_indexed)
        return;
    m_index.clear();
    // Inserting in list order keeps the first of instructions that share a target offset.
    for (Position p = const_cast<Instructions&>(m_instructions).begin(); p != m_instructions.end(); ++p)
        m_index.insert(p->m_targetOffset, p);
    m_indexed = true;
}

void DeltaInstructionList::Append(const DeltaInstruction& instruction)
{
    m_instructions.push_back(instruction);
    if (!m_indexed)
        return;
    Position last = m_instructions.end();
    --last;
    m_index.insert(instruction.m_targetOffset, last);
}

// Two instructions may share a target offset (a zero-length one before a real one): the index
// holds the first, and only its own entry is removed.
void DeltaInstructionList::Unindex(Position position)
{
    if (!m_indexed)
        return;
    // The entry is looked up by the instruction's current offset, so it must be removed before
    // m_targetOffset changes, as Reindex does.
    OffsetIndex::iterator entry = m_index.find(position->m_targetOffset);
    if (entry != m_index.end() && entry->value == position)
        m_index.erase(entry);
}

void DeltaInstructionList::Reindex(Position position, uint64_t newTargetOffset)
{
    Unindex(position);
    position->m_targetOffset = newTargetOffset;
    if (m_indexed)
        m_index.insert(newTargetOffset, position);
}

DeltaInstructionList::Position DeltaInstructionList::Erase(Position position)
{
    if (position == m_instructions.end())
        return position;
    Unindex(position);
    return m_instructions.erase(position);
}

void DeltaInstructionList::Clear()
{
    // Entries are dropped before the nodes they point to are freed, and the flag is reset so the
    // next EnsureIndex rebuilds from scratch.
    m_index.clear();
    m_indexed = false;
    m_instructions.clear();
}

bool DeltaInstructionList::operator==(const DeltaInstructionList& other) const
{
    if (Count() != other.Count())
        return false;
    ConstPosition b = other.begin();
    for (ConstPosition a = begin(); a != end(); ++a, ++b) {
        if (*a != *b)
            return false;
    }
    return true;
}

DeltaStats DeltaInstructionList::GetStats() const
{
    DeltaStats stats = {0, 0, 0, 0};
    for (const DeltaInstruction& i : m_instructions) {
        if (i.m_kind == DeltaInstruction::ADD) {
            stats.addCount++;
            stats.addBytes += i.m_length;
        } else {
            stats.copyCount++;
            stats.copyBytes += i.m_length;
        }
    }
    return stats;
}

bool DeltaInstructionList::CoversFile(uint64_t size) const
{
    // expected is where the next instruction must start; each check keeps it at or below size, so
    // size - expected never wraps.
    uint64_t expected = 0;
    for (const DeltaInstruction& i : m_instructions) {
        if (i.m_kind != DeltaInstruction::ADD && i.m_kind != DeltaInstruction::COPY)
            return false;
        // Comparing against the remaining room avoids overflowing targetOffset + length: with size
        // 100, an ADD at 0 of 60 then a COPY at 60 of 40 ends exactly at 100.
        if (i.m_targetOffset != expected || i.m_length > size - expected)
            return false;
        if (i.m_kind == DeltaInstruction::COPY && i.m_length > ~0ull - i.m_sourceOffset)
            return false;
        expected += i.m_length;
    }
    return expected == size;
}

// Reads up to three comma-separated numbers after the kind letter, stopping at the first that
// does not parse. -1 when a number overflows.
static int ParseInstructionNumbers(const char* text, uint64_t numbers[3])
{
    // For "12,34,56" it returns 3; for "12,x" it returns 1; after three numbers anything further
    // is left unread.
    int count = 0;
    const char* p = text;
    while (count < 3) {
        const char* end;
        if (*p < '0' || *p > '9')
            break;
        // An overflow gives -1, which matches neither count 2 nor 3, so Read skips that line.
        if (!ParseDecimal(p, &numbers[count], &end))
            return -1;
        count++;
        if (*end != ',')
            break;
        p = end + 1;
    }
    return count;
}

bool DeltaInstructionList::Read(FILE* in)
{
    char line[kFormatLineSize];
    while (ReadFormatLine(in, line, sizeof(line), kFormatLineSkipsTooLong) == kFormatLineOk) {
        if (line[0] == 'f')
            break;
        uint64_t n[3];
        // line + 1 skips the kind letter; an ADD line gives target offset and length, a COPY line
        // gives target offset, length and source offset, in the constructor's order.
        int count = ParseInstructionNumbers(line + 1, n);
        if (line[0] == 'a' && count == 2)
            Append(DeltaInstruction(DeltaInstruction::ADD, n[0], n[1], 0));
        else if (line[0] == 'c' && count == 3)
            Append(DeltaInstruction(DeltaInstruction::COPY, n[0], n[1], n[2]));
    }
    // Always true: skipped lines and a missing end line are not reported.
    return true;
}

bool DeltaInstructionList::ReadFromFile(const char* path)
{
    FileHandle in(fs::OpenFile(path, "r"));
    if (!in)
        return false;
    Read(in.Get());
    return true;
}

bool DeltaInstructionList::Apply(const char* basePath, DeltaDataSource* source, const char* outPath,
                                 DeltaProgressUpdater* progress) const
{
    FolderTree folder;
    const char* name;
    if (folder.OpenParent(outPath, &name) != 0) {
        fprintf(stderr, "\tCouldn't open output file '%s'\n", OrEmpty(outPath));
        return false;
    }
    return Apply(basePath, source, folder, name, progress);
}

bool DeltaInstructionList::Apply(const char* basePath, DeltaDataSource* source, FolderTree& outFolder,
                                 const char* outName, DeltaProgressUpdater* progress) const
{
    hlx::string outPath = outFolder.Root();
    outPath.append("/", 1);
    outPath.append(OrEmpty(outName));
    FileHandle baseFile;
    if (basePath) {
        baseFile.Reset(fs::OpenFile(basePath, "rb"));
        if (!baseFile) {
            fprintf(stderr, "\tCouldn't open base file '%s'\n", basePath);
            return false;
        }
    }
    FILE* base = baseFile.Get();
    // Never through a link, and nothing is cut before it is known not to be the base file.
    FileHandle outFile(outFolder.OpenForWriting(outName));
    if (!outFile) {
        fprintf(stderr, "\tCouldn't open output file '%s'\n", outPath.c_str());
        return false;
    }
    // Emptying the output must never empty the file the copies read from.
    fs::FileInfo baseInfo, outInfo;
    // Device and inode of the two open descriptors identify the same file even when the paths
    // differ, for example through a second hard link.
    bool same = base && fs::DescriptorStat(fileno(base), &baseInfo) == 0 &&
                fs::DescriptorStat(fileno(outFile.Get()), &outInfo) == 0 && baseInfo.device == outInfo.device &&
                baseInfo.inode == outInfo.inode;
    // Truncation comes only after that check, since cutting a shared file would destroy the bytes
    // COPY reads.
    if (same || !TruncateFile(outFile.Get(), 0)) {
        if (same)
            fprintf(stderr, "\tOutput file '%s' is the base file\n", outPath.c_str());
        else
            fprintf(stderr, "\tCouldn't open output file '%s'\n", outPath.c_str());
        return false;
    }
    FILE* out = outFile.Get();

    DeltaStats stats = GetStats();
    uint64_t total = stats.addBytes + stats.copyBytes;
    uint64_t done = 0;
    bool ok = true;
    for (ConstPosition p = begin(); ok && p != end(); ++p) {
        const DeltaInstruction& i = *p;
        // Each instruction gets its own slice starting at done; with ADD 100 then COPY 300, total
        // is 400 and the COPY's slice starts at 100.
        DeltaSliceProgress slice(progress, total, done);
        switch (i.m_kind) {
        case DeltaInstruction::ADD:
            if (!source) {
                fprintf(stderr, "\tNo added data for '%s'\n", outPath.c_str());
                ok = false;
            } else {
                // The source is a full copy of the new file, so added bytes are read at their
                // target offset.
                ok = source->ReadRange(i.m_targetOffset, i.m_length, out, &slice);
            }
            done += i.m_length;
            break;
        case DeltaInstruction::COPY:
            if (!base) {
                fprintf(stderr, "\tCopy without a base file for '%s'\n", outPath.c_str());
                ok = false;
            } else {
                // Output is only ever appended, so the list must be in target order; CoversFile is
                // what checks that.
                ok = CopyFileRange(base, i.m_sourceOffset, i.m_length, out, &slice);
            }
            done += i.m_length;
            break;
        case DeltaInstruction::NONE:
            break;
        default:
            fprintf(stderr, "\tUnknown delta instruction %d for '%s'\n", (int)i.m_kind, outPath.c_str());
            ok = false;
            break;
        }
    }

    baseFile.Close();
    // Bytes still buffered are written here: a failure now is a failed rebuild.
    return outFile.Close() && ok;
}

} // namespace HLX
