// Patch-information files: reading, the manifests they imply, and applying them.
#include "patchinfo.h"

#include <string.h>

#include "base/filehandle.h"
#include "bundle.h"
#include "core/boundedtext.h"
#include "core/fileutil.h"
#include "core/foldertree.h"
#include "core/pathjoin.h"
#include "core/sendline.h"
#include "core/sha1.h"
#include "core/sharedpool.h"
#include "core/tokenizer.h"
#include "formatline.h"
#include "manifest.h"
#include "platform/fs.h"
#include "safename.h"

namespace HLX {

// The type starts as UNRECOGNISED and both digests are zeroed, so an instruction that is never
// parsed is not taken for a valid ADD, DELETE or MODIFY; ApplyFile reports such an instruction as
// unknown.
PatchInstruction::PatchInstruction() : m_type(UNRECOGNISED), m_oldSize(0), m_newSize(0)
{
    memset(m_oldDigest, 0, sizeof(m_oldDigest));
    memset(m_newDigest, 0, sizeof(m_newDigest));
}

// Same defaults, but the delta list allocates its nodes from the given pool, which Read takes from
// DeltaPool for every instruction it parses.
PatchInstruction::PatchInstruction(const hlx::fixed_size_allocator<hlx::allocator>& deltaPool)
    : m_type(UNRECOGNISED), m_oldSize(0), m_newSize(0), m_delta(deltaPool)
{
    memset(m_oldDigest, 0, sizeof(m_oldDigest));
    memset(m_newDigest, 0, sizeof(m_newDigest));
}

// With no callback, *cancel is left as the caller set it. Otherwise the callback's answer is
// latched in m_cancel, so IsCancelled still reports it after the file is done.
void FileProgressUpdaterProxy::UpdateProgress(uint64_t done, uint64_t total, bool* cancel)
{
    if (!m_callback)
        return;
    m_callback->FileProgress(done, total, &m_cancel);
    *cancel = m_cancel;
}

void FileProgressUpdaterProxy::Error(const char* text)
{
    if (m_callback)
        m_callback->Error(text);
}

PatchInfo::PatchInfo()
    : m_instructions(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator")),
      m_index(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator")),
      m_deltaPool("fixed_size_allocator")
{
}

// The name index holds iterators into the instruction list, so copying other's index would leave
// it pointing into other's list. It is rebuilt from this object's own copies instead, and the
// delta pool starts fresh.
PatchInfo::PatchInfo(const PatchInfo& other)
    : m_fromVersion(other.m_fromVersion), m_toVersion(other.m_toVersion), m_instructions(other.m_instructions),
      m_index(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator")),
      m_deltaPool("fixed_size_allocator")
{
    RebuildIndex();
}

// Self-assignment is skipped; otherwise the index is rebuilt after the list is copied, for the
// same reason as the copy constructor.
PatchInfo& PatchInfo::operator=(const PatchInfo& other)
{
    if (this != &other) {
        m_fromVersion = other.m_fromVersion;
        m_toVersion = other.m_toVersion;
        m_instructions = other.m_instructions;
        RebuildIndex();
    }
    return *this;
}

// Each instruction's name is mapped to its position in the list.
void PatchInfo::RebuildIndex()
{
    m_index.clear();
    for (Instructions::iterator it = m_instructions.begin(); it != m_instructions.end(); ++it)
        m_index.insert(it->m_name, it);
}

const hlx::fixed_size_allocator<hlx::allocator>& PatchInfo::DeltaPool()
{
    return SharedPool(m_deltaPool, sizeof(DeltaInstructionList::Instructions::node));
}

void PatchInfo::SetVersions(const char* from, const char* to)
{
    m_fromVersion = from;
    m_toVersion = to;
}

// A null name is looked up as the empty string; find_as searches with the raw text and builds no
// string.
const PatchInstruction* PatchInfo::FindInstruction(const char* name) const
{
    NameIndex::const_iterator it = m_index.find_as(name ? name : "");
    return it == m_index.end() ? nullptr : &*it->value;
}

bool PatchInfo::AppendInstruction(const PatchInstruction& instruction)
{
    // A duplicate name is refused before anything is added, so the list and the index stay one
    // entry per name.
    if (m_index.find(instruction.m_name) != m_index.end())
        return false;
    m_instructions.push_back(instruction);
    // The index entry points at the element just pushed, which is the one before end().
    Instructions::iterator last = m_instructions.end();
    --last;
    m_index.insert(instruction.m_name, last);
    return true;
}

// A size field: decimal digits only. Sizes are never negative.
static bool ParseSize(const char* field, int64_t* size)
{
    uint64_t v;
    // Values above INT64_MAX are rejected so the cast cannot turn negative; "9223372036854775808"
    // fails, while "9223372036854775807" passes.
    if (!ParseWholeDecimal(field, &v) || v > (uint64_t)INT64_MAX)
        return false;
    *size = (int64_t)v;
    return true;
}

// "kind:name:old size:old digest:new size:new digest"; the line is cut in place.
static bool ParseInstructionLine(char* line, PatchInstruction* out)
{
    // For "m:a/b.txt:10:<digest>:12:<digest>", each ':' is overwritten with a terminator and
    // fields[0..5] point at "m", "a/b.txt", "10", the old digest, "12" and the new digest. Fewer
    // than six fields makes the line bad.
    const int kFields = 6;
    char* fields[kFields];
    int count = 0;
    char* p = line;
    fields[count++] = p;
    while (count < kFields && (p = strchr(p, ':')) != nullptr) {
        *p++ = '\0';
        fields[count++] = p;
    }
    if (count < kFields)
        return false;
    char* extra = strchr(fields[5], ':'); // further fields are ignored
    if (extra)
        *extra = '\0';

    // Only the first character of the kind is checked, so "a" and "add" both mean ADD. An unknown
    // kind still parses and stays UNRECOGNISED, for ApplyFile to reject later.
    switch (fields[0][0]) {
    case 'a':
        out->m_type = PatchInstruction::ADD;
        break;
    case 'd':
        out->m_type = PatchInstruction::DELETE;
        break;
    case 'm':
        out->m_type = PatchInstruction::MODIFY;
        break;
    default:
        out->m_type = PatchInstruction::UNRECOGNISED;
        break;
    }
    out->m_name = fields[1];
    if (!ParseSize(fields[2], &out->m_oldSize) || !ParseSize(fields[4], &out->m_newSize))
        return false;
    TextToDigest(fields[3], out->m_oldDigest);
    TextToDigest(fields[5], out->m_newDigest);
    return true;
}

bool PatchInfo::Read(const char* path)
{
    return Read(path, nullptr);
}

// Instructions already held are not cleared first; a name read again fails as a duplicate. The
// filter sees every parsed instruction and decides whether it is kept, dropped or refused.
bool PatchInfo::Read(const char* path, PatchInstructionFilter* filter)
{
    FileHandle file(fs::OpenFile(path, "r"));
    if (!file)
        return false;
    FILE* in = file.Get();

    char line[kFormatLineSize];
    // The header line must read cleanly: its first token is skipped, then the from and to versions
    // follow. The versions are stored even if a later line fails.
    if (ReadFormatLine(in, line, sizeof(line)) != kFormatLineOk)
        return false;
    Tokenizer header(line);
    hlx::fixed_string from, to;
    header >> Tokenizer::skip >> from >> to;
    if (!header.IsOk())
        return false;
    m_fromVersion = from;
    m_toVersion = to;

    bool ok = true;
    FormatLineResult r;
    // Reading stops at the first line that is too long, bad, unsafe, refused or repeated.
    while ((r = ReadFormatLine(in, line, sizeof(line))) != kFormatLineEnd) {
        if (r == kFormatLineTooLong) {
            fprintf(stderr, "\tPatch line too long in '%s'\n", path);
            ok = false;
            break;
        }
        PatchInstruction instruction(DeltaPool());
        if (!ParseInstructionLine(line, &instruction)) {
            fprintf(stderr, "\tBad patch line in '%s'\n", path);
            ok = false;
            break;
        }
        // Names from the server must stay inside the folders they are joined to.
        if (!IsSafeRelativeName(instruction.m_name.c_str())) {
            fprintf(stderr, "\tUnsafe file name '%s' in '%s'\n", instruction.m_name.c_str(), path);
            ok = false;
            break;
        }
        // The delta is read from the stream before the filter decides. A dropped instruction has
        // still consumed its delta data, so the next line read starts at the next instruction.
        if (instruction.HasDelta())
            instruction.m_delta.Read(in);
        PatchInstructionFilter::Verdict verdict = filter ? filter->Consider(instruction) : PatchInstructionFilter::KEEP;
        if (verdict == PatchInstructionFilter::DROP)
            continue;
        if (verdict == PatchInstructionFilter::REFUSE) {
            fprintf(stderr, "\tFile '%s' refused in '%s'\n", instruction.m_name.c_str(), path);
            ok = false;
            break;
        }
        if (!AppendInstruction(instruction)) {
            fprintf(stderr, "\tFile '%s' appears twice in '%s'\n", instruction.m_name.c_str(), path);
            ok = false;
            break;
        }
    }
    // On any failure the list and the index are emptied together, leaving no partial patch; the
    // versions from the header remain.
    if (!ok) {
        m_index.clear();
        m_instructions.clear();
    }
    return ok;
}

// Every instruction except ADD had an old file, listed with its old size and digest.
void PatchInfo::GetOldFilesManifest(Manifest& out) const
{
    out.SetVersion(m_fromVersion.c_str());
    for (const PatchInstruction& i : m_instructions) {
        if (i.m_type != PatchInstruction::ADD)
            out.SetEntry(i.m_name, (uint64_t)i.m_oldSize, i.m_oldDigest);
    }
}

// Every instruction except DELETE leaves a new file, listed with its new size and digest.
void PatchInfo::GetNewFilesManifest(Manifest& out) const
{
    out.SetVersion(m_toVersion.c_str());
    for (const PatchInstruction& i : m_instructions) {
        if (i.m_type != PatchInstruction::DELETE)
            out.SetEntry(i.m_name, (uint64_t)i.m_newSize, i.m_newDigest);
    }
}

// A MODIFY whose old and new size and digest match changes nothing. PrepareFilter applies the same
// test while reading.
void PatchInfo::GetUnchangedFilesManifest(Manifest& out) const
{
    out.SetVersion(m_toVersion.c_str());
    for (const PatchInstruction& i : m_instructions) {
        if (i.m_type == PatchInstruction::MODIFY && i.m_oldSize == i.m_newSize &&
            memcmp(i.m_oldDigest, i.m_newDigest, sizeof(i.m_oldDigest)) == 0)
            out.SetEntry(i.m_name, (uint64_t)i.m_newSize, i.m_newDigest);
    }
}

void PatchInfo::RemoveFiles(const Manifest& files)
{
    for (Instructions::iterator it = m_instructions.begin(); it != m_instructions.end();) {
        // The index entry is erased before the list element it points to. It is erased only when
        // it refers to this very element.
        if (files.FindEntry(it->m_name.c_str())) {
            NameIndex::iterator entry = m_index.find(it->m_name);
            if (entry != m_index.end() && entry->value == it)
                m_index.erase(entry);
            it = m_instructions.erase(it);
        } else {
            ++it;
        }
    }
}

// The sum of new sizes over every non-DELETE instruction. Apply passes it to SetTotalBytes, so it
// must count the same files ApplyFile adds to bytesBefore.
uint64_t PatchInfo::GetTotalNewBytes() const
{
    uint64_t total = 0;
    for (const PatchInstruction& i : m_instructions) {
        if (i.m_type != PatchInstruction::DELETE)
            total += (uint64_t)i.m_newSize;
    }
    return total;
}

uint64_t PatchInfo::GetTotalOldBytes() const
{
    uint64_t total = 0;
    for (const PatchInstruction& i : m_instructions) {
        if (i.m_type != PatchInstruction::ADD)
            total += (uint64_t)i.m_oldSize;
    }
    return total;
}

bool PatchInfo::ApplyFromDirectory(const char* oldDir, const char* patchDir, const char* newDir,
                                   PatchProgressCallback* callback)
{
    return Apply(oldDir, patchDir, newDir, nullptr, callback);
}

bool PatchInfo::ApplyFromBundle(const char* oldDir, Bundle* bundle, const char* newDir, PatchProgressCallback* callback)
{
    // With a bundle, the delta data comes from the bundle by name. The empty patch folder only
    // feeds a patch path that is never opened.
    return Apply(oldDir, "", newDir, bundle, callback);
}

bool PatchInfo::ApplyFile(const PatchInstruction& instruction, const char* oldDir, const char* patchDir,
                          FolderTree& newDir, Bundle* bundle, PatchProgressCallback* callback, uint64_t* bytesBefore,
                          DeltaStats* totals)
{
    const char* name = instruction.m_name.c_str();
    char oldPath[kMaxPathLength], patchPath[kMaxPathLength], newPath[kMaxPathLength];
    // All three paths must fit kMaxPathLength, and the name must pass the same safety check as in
    // Read, or nothing is touched.
    bool pathsOk = IsSafeRelativeName(name) && JoinPath(oldPath, sizeof(oldPath), oldDir, "\\", name) &&
                   JoinPath(patchPath, sizeof(patchPath), patchDir, "\\", name) &&
                   JoinPath(newPath, sizeof(newPath), newDir.Root(), "\\", name);
    if (!pathsOk) {
        fprintf(stderr, "\tUnusable file name '%s'\n", name);
        SendLine(callback, &PatchProgressCallback::Error, "\tApplying %s failed!", name);
        return false;
    }

    fprintf(stdout, "\tApplying %s...\n", name);
    fflush(stdout);

    // BeginFile gets the new bytes of every earlier instruction. The counter advances even when
    // this file is skipped or fails: with files of 100 and 50 bytes, the second begins at 100.
    bool skip = false;
    if (callback)
        callback->BeginFile(name, *bytesBefore, &skip);
    *bytesBefore += (uint64_t)instruction.m_newSize;

    // A data source is made for every instruction, DELETE included, and freed after the outcome is
    // reported.
    DeltaDataSource* source;
    if (bundle)
        source = new PatchDataSource(bundle, name);
    else
        source = new FileDataSource(patchPath);
    FileProgressUpdaterProxy proxy(callback);

    bool result = false;
    uint64_t newSize = (uint64_t)instruction.m_newSize;
    // A DELETE needs no work here and counts as applied.
    if (instruction.m_type == PatchInstruction::DELETE) {
        result = true;
    } else if (skip) {
        SendLine(callback, &PatchProgressCallback::Error, "\tSkipping '%s'", name);
        bool scratch = false;
        if (callback)
            callback->FileProgress(newSize, newSize, &scratch);
    } else if (instruction.m_type != PatchInstruction::ADD && instruction.m_type != PatchInstruction::MODIFY) {
        fprintf(stderr, "\tUnknown patch instruction for '%s'\n", name);
    } else if (instruction.m_newSize < 0 || !instruction.m_delta.CoversFile(newSize)) {
        fprintf(stderr, "\tDelta of '%s' does not cover its %lld bytes\n", name, (long long)instruction.m_newSize);
    } else {
        // A MODIFY rebuilds from its old file; an ADD has no base and is built from the delta
        // alone.
        const char* base = (instruction.m_type == PatchInstruction::MODIFY) ? oldPath : nullptr;
        // Its folders are made on the way, and no link below the apply folder is followed.
        result = instruction.m_delta.Apply(base, source, newDir, name, &proxy);
        // A rebuilt file whose size on disk differs from the instruction's new size counts as
        // failed.
        if (result && GetFileSize(newPath) != newSize) {
            fprintf(stderr, "\tRebuilt '%s' does not have its %lld bytes\n", name, (long long)instruction.m_newSize);
            result = false;
        }
    }

    // Cancellation is reported in place of failure and makes the file fail even when the delta
    // applied.
    if (proxy.IsCancelled())
        SendLine(callback, &PatchProgressCallback::Error, "\tApplying '%s' cancelled by user!", name);
    else if (!result)
        SendLine(callback, &PatchProgressCallback::Error, "\tApplying %s failed!", name);
    bool ok = result && !proxy.IsCancelled();

    delete source;

    // Delta statistics are added to the totals whether or not the file succeeded. The KB figures
    // are truncated, so 1500 bytes print as 1KB.
    DeltaStats stats = instruction.m_delta.GetStats();
    totals->addBytes += stats.addBytes;
    totals->copyBytes += stats.copyBytes;
    fprintf(stdout, "\t\tAdds: %lluKB\tCopies: %lluKB\n", (unsigned long long)(stats.addBytes / 1024),
            (unsigned long long)(stats.copyBytes / 1024));
    fflush(stdout);
    return ok;
}

bool PatchInfo::Apply(const char* oldDir, const char* patchDir, const char* newDir, Bundle* bundle,
                      PatchProgressCallback* callback)
{
    FolderTree tree;
    // Open returning 0 means the apply folder is ready. When it fails, no instruction runs, but
    // the total bytes are still set and the zero totals are printed.
    bool ok = newDir && tree.Open(newDir, false) == 0;
    if (!ok) {
        fprintf(stderr, "\tCouldn't create folder '%s'\n", OrEmpty(newDir));
        SendLine(callback, &PatchProgressCallback::Error, "\tApplying %s failed!", OrEmpty(newDir));
    }
    if (callback)
        callback->SetTotalBytes(GetTotalNewBytes());
    uint64_t bytesBefore = 0;
    DeltaStats totals = {0, 0, 0, 0};
    // Instructions are applied in list order and the walk stops at the first failure. Files
    // rebuilt before it stay in the apply folder.
    for (Instructions::const_iterator it = m_instructions.begin(); ok && it != m_instructions.end(); ++it)
        ok = ApplyFile(*it, oldDir, patchDir, tree, bundle, callback, &bytesBefore, &totals);
    fprintf(stdout, "\tAdds: %lluKB\tCopies: %lluKB\n", (unsigned long long)(totals.addBytes / 1024),
            (unsigned long long)(totals.copyBytes / 1024));
    fflush(stdout);
    return ok;
}

} // namespace HLX
