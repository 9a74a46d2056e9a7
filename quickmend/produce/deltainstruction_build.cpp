// The producing side of delta lists: a whole file as one ADD, neighbours merged and short copies
// traded for added data, two lists composed into one, and the listings for people to read.
#include <stdio.h>

#include "core/fileutil.h"
#include "deltainstruction.h"
#include "platform/fs.h"

namespace HLX {

static const uint64_t kCopyRunThreshold = 1000;

bool DeltaInstructionList::MakeWholeFileAdd(const char* path)
{
    Clear();
    fs::FileInfo info;
    if (fs::Stat(path, &info) != 0 || info.isDirectory)
        return false;
    Append(DeltaInstruction(DeltaInstruction::ADD, 0, info.size, 0));
    return true;
}

// Length of the run of COPY instructions from p, counted until it reaches the threshold.
// *after gets the place after the run.
static uint64_t CopyRunLength(DeltaInstructionList::Position p, DeltaInstructionList::Position end,
                              DeltaInstructionList::Position* after)
{
    uint64_t total = 0;
    while (p != end && p->m_kind == DeltaInstruction::COPY) {
        total = (p->m_length >= kCopyRunThreshold) ? kCopyRunThreshold : total + p->m_length;
        ++p;
    }
    *after = p;
    return total;
}

void DeltaInstructionList::Optimize()
{
    // Leading copies too short to be worth an instruction: the ADD after them covers their bytes.
    Position after;
    uint64_t lead = CopyRunLength(begin(), end(), &after);
    if (lead > 0 && lead < kCopyRunThreshold && after != end() && after->m_kind == DeltaInstruction::ADD &&
        after->m_targetOffset >= lead) {
        for (Position p = begin(); p != after;)
            p = Erase(p);
        after->m_length += lead;
        Reindex(after, after->m_targetOffset - lead);
    }

    Position p = begin();
    while (p != end()) {
        Position next = p;
        ++next;
        if (next == end())
            break;
        if (p->m_kind == DeltaInstruction::ADD && next->m_kind == DeltaInstruction::ADD) {
            p->m_length += next->m_length;
            Erase(next);
            continue;
        }
        if (p->m_kind == DeltaInstruction::ADD && next->m_kind == DeltaInstruction::COPY) {
            uint64_t run = CopyRunLength(next, end(), &after);
            if (run > 0 && run < kCopyRunThreshold) {
                p->m_length += run;
                for (Position q = next; q != after;)
                    q = Erase(q);
                continue;
            }
        }
        if (p->m_kind == DeltaInstruction::COPY && next->m_kind == DeltaInstruction::COPY &&
            p->m_targetOffset + p->m_length == next->m_targetOffset &&
            p->m_sourceOffset + p->m_length == next->m_sourceOffset) {
            p->m_length += next->m_length;
            Erase(next);
            continue;
        }
        p = next;
    }
}

bool DeltaInstructionList::Compose(const DeltaInstructionList& first, const DeltaInstructionList& second)
{
    first.EnsureIndex();
    OffsetIndex& firstIndex = first.m_index;
    for (const DeltaInstruction& s : second) {
        if (s.m_kind != DeltaInstruction::COPY) {
            Append(s);
            continue;
        }
        if (s.m_length > ~0ull - s.m_sourceOffset) {
            fprintf(stderr, "\tCopy range %llu+%llu is out of range\n", (unsigned long long)s.m_sourceOffset,
                    (unsigned long long)s.m_length);
            Clear();
            return false;
        }
        // The first instruction starting at or before the offset; none when every one starts after it.
        OffsetIndex::iterator entry = firstIndex.upper_bound(s.m_sourceOffset);
        ConstPosition f = (entry == firstIndex.begin()) ? first.end() : ConstPosition((--entry)->value);
        uint64_t done = 0;
        while (done < s.m_length) {
            uint64_t position = s.m_sourceOffset + done;
            // Skip instructions that end at or before the position (zero-length ones included).
            while (f != first.end() && f->m_targetOffset <= position && f->m_length <= position - f->m_targetOffset)
                ++f;
            if (f == first.end() || f->m_targetOffset > position) {
                fprintf(stderr, "\tCopy of %llu-%llu is not covered by the first delta\n",
                        (unsigned long long)s.m_sourceOffset, (unsigned long long)(s.m_sourceOffset + s.m_length));
                Clear();
                return false;
            }
            uint64_t skip = position - f->m_targetOffset;
            uint64_t n = hlx::min(f->m_length - skip, s.m_length - done);
            if (f->m_kind == DeltaInstruction::COPY)
                Append(DeltaInstruction(DeltaInstruction::COPY, s.m_targetOffset + done, n, f->m_sourceOffset + skip));
            else
                Append(DeltaInstruction(DeltaInstruction::ADD, s.m_targetOffset + done, n, 0));
            done += n;
            ++f;
        }
    }
    return true;
}

void DeltaInstructionList::Dump(FILE* out) const
{
    for (const DeltaInstruction& i : m_instructions) {
        if (i.m_kind == DeltaInstruction::ADD)
            fprintf(out, "  %llu\tADD\t%llu\n", (unsigned long long)i.m_targetOffset, (unsigned long long)i.m_length);
        else if (i.m_kind == DeltaInstruction::COPY)
            fprintf(out, "  %llu\tCOPY\t%llu\tS@%llu\n", (unsigned long long)i.m_targetOffset,
                    (unsigned long long)i.m_length, (unsigned long long)i.m_sourceOffset);
        else
            fprintf(out, "  NONE\n");
    }
}

void DeltaInstructionList::PrintStats(FILE* out) const
{
    DeltaStats s = GetStats();
    fprintf(out, "ADDITIONS: %llu\tfor %llu bytes\n", (unsigned long long)s.addCount, (unsigned long long)s.addBytes);
    fprintf(out, "     COPY: %llu\tfor %llu bytes\n", (unsigned long long)s.copyCount, (unsigned long long)s.copyBytes);
}

} // namespace HLX
