// Bundles, producing side: collecting the added ranges of a patch, splitting them into parts and
// writing the part files.
#include <string.h>

#include "base/filehandle.h"
#include "bundle.h"
#include "core/pathjoin.h"
#include "patchinfo.h"
#include "platform/fs.h"
#include "safename.h"

namespace HLX {

void Bundle::SetName(const char* name)
{
    if (m_name == name)
        return;
    m_name = name;
    m_nextPartNumber = 0;
    NewPart();
}

void Bundle::NewPart()
{
    hlx::string partName;
    partName.format(kMaxPathLength, "%s.%d", m_name.c_str(), m_nextPartNumber);
    m_parts.push_back(BundlePart());
    m_parts.back().m_name = partName.c_str();
    m_nextPartNumber++;
}

bool Bundle::AddPatchInfo(const PatchInfo& patch)
{
    bool ok = true;
    for (const PatchInstruction& i : patch.GetInstructions()) {
        if (i.m_type == PatchInstruction::ADD || i.m_type == PatchInstruction::MODIFY)
            ok = AddFileData(i.m_name.c_str(), i.m_delta) && ok;
    }
    return ok;
}

bool Bundle::AddFileData(const char* name, const DeltaInstructionList& delta)
{
    if (!IsSafeRelativeName(name)) {
        fprintf(stderr, "\tRefusing unsafe file name '%s'\n", name);
        return false;
    }
    uint64_t added = delta.GetStats().addBytes;
    // A part that holds nothing yet takes the file whatever its size: no part is left empty.
    if (m_parts.empty() || m_parts.back().m_dataSize > kBundlePartSoftLimit ||
        (m_parts.back().m_dataSize > 0 &&
         added > kBundlePartHardLimit - hlx::min(m_parts.back().m_dataSize, kBundlePartHardLimit)))
        NewPart();
    BundlePart& part = m_parts.back();
    hlx::fixed_string key(name);
    for (const DeltaInstruction& i : delta) {
        if (i.m_kind == DeltaInstruction::ADD)
            AddRange(part, key, i.m_targetOffset, i.m_length);
    }
    return true;
}

// Stores only the bytes of [offset, offset + length) that no part holds yet for that file.
void Bundle::AddRange(BundlePart& part, const hlx::fixed_string& name, uint64_t offset, uint64_t length)
{
    if (length > ~0ull - offset)
        length = ~0ull - offset;
    OffsetMap& offsets = GetOffsetMap(name);
    // Start at the last slice starting at or before offset, else at the first.
    OffsetMap::iterator it = offsets.upper_bound(offset);
    if (it != offsets.begin())
        --it;
    while (it != offsets.end() && length != 0) {
        const BundleSlice* slice = it->value;
        uint64_t sliceStart = slice->m_fileOffset;
        uint64_t sliceEnd = sliceStart + slice->m_length;
        if (sliceStart <= offset && offset < sliceEnd) {
            uint64_t covered = sliceEnd - offset;
            length = length > covered ? length - covered : 0;
            offset = sliceEnd;
        } else if (offset < sliceStart) {
            uint64_t n = hlx::min(sliceStart - offset, length);
            StoreRange(part, name, offsets, offset, n);
            offset += n;
            length -= n;
        } else {
            ++it;
        }
    }
    if (length != 0)
        StoreRange(part, name, offsets, offset, length);
}

void Bundle::StoreRange(BundlePart& part, const hlx::fixed_string& name, OffsetMap& offsets, uint64_t offset,
                        uint64_t length)
{
    BundleFileEntry* entry = nullptr;
    // The ranges of one file arrive together: its entry is usually the last one.
    if (!part.m_entries.empty() && part.m_entries.back().m_name == name) {
        entry = &part.m_entries.back();
    } else {
        for (BundleFileEntry& e : part.m_entries) {
            if (e.m_name == name) {
                entry = &e;
                break;
            }
        }
    }
    if (!entry) {
        part.m_entries.push_back(BundleFileEntry(SlicePool()));
        entry = &part.m_entries.back();
        entry->m_owner = &part;
        entry->m_name = name;
    }
    BundleSlice slice;
    slice.m_owner = entry;
    slice.m_fileOffset = offset;
    slice.m_length = length;
    entry->m_slices.push_back(slice);
    part.m_dataSize += length;
    offsets.insert(offset, &entry->m_slices.back());
}

bool Bundle::SaveNewParts()
{
    bool ok = true;
    size_t index = 0;
    for (BundlePart& part : m_parts) {
        if (index++ < m_savedParts)
            continue;
        fprintf(stdout, "Bundle %s\n", part.m_name.c_str());
        ok = SavePart(part) && ok;
    }
    m_savedParts = m_parts.size();
    return ok;
}

static bool WriteU64(FILE* out, uint64_t v)
{
    unsigned char b[8];
    for (int i = 0; i < 8; i++)
        b[i] = (unsigned char)(v >> (8 * i));
    return fwrite(b, 1, 8, out) == 8;
}

static bool WriteU32(FILE* out, uint32_t v)
{
    unsigned char b[4];
    for (int i = 0; i < 4; i++)
        b[i] = (unsigned char)(v >> (8 * i));
    return fwrite(b, 1, 4, out) == 4;
}

// A part that could not be written completely is removed, so no half part can pass for a whole one.
bool Bundle::SavePart(BundlePart& part)
{
    char path[kMaxPathLength];
    if (!JoinPath(path, sizeof(path), m_bundleDirectory.c_str(), "", part.m_name.c_str())) {
        fprintf(stderr, "\tCan't open bundle %s%s\n", m_bundleDirectory.c_str(), part.m_name.c_str());
        return false;
    }
    part.Close();
    RemoveFile(path);
    fprintf(stdout, "\tSaving bundle %s with data from %s\n", path, m_sourceDirectory.c_str());
    FileHandle file(fs::OpenFile(path, "wb"));
    if (!file) {
        fprintf(stderr, "\tCan't open bundle %s\n", path);
        return false;
    }
    FILE* out = file.Get();

    bool ok = true;
    uint64_t dataOffset = 0;
    for (BundleFileEntry& e : part.m_entries) {
        if (!ok)
            break;
        ok = WriteU64(out, e.m_slices.size()) && WriteU32(out, e.m_name.size()) &&
             fwrite(e.m_name.c_str(), 1, e.m_name.size(), out) == e.m_name.size();
        for (BundleSlice& s : e.m_slices) {
            s.bundleData.offset = dataOffset;
            s.bundleData.length = s.m_length;
            dataOffset += s.m_length;
            ok = ok && WriteU64(out, s.m_fileOffset) && WriteU64(out, s.m_length) && WriteU64(out, s.bundleData.offset);
        }
    }
    ok = ok && WriteU64(out, kBundleHeaderEnd);
    off_t headerEnd = ftello(out);
    ok = ok && headerEnd >= 0;
    part.m_headerSize = ok ? (uint64_t)headerEnd : 0;

    for (BundleFileEntry& e : part.m_entries) {
        if (!ok)
            break;
        char source[kMaxPathLength];
        FileHandle in;
        if (JoinPath(source, sizeof(source), m_sourceDirectory.c_str(), "", e.m_name.c_str()))
            in.Reset(fs::OpenFile(source, "rb"));
        if (!in) {
            fprintf(stderr, "Couldn't open %s\n", source);
            ok = false;
            break;
        }
        for (const BundleSlice& s : e.m_slices) {
            off_t at = ftello(out);
            if (at < 0 || (uint64_t)at != part.m_headerSize + s.bundleData.offset ||
                !CopyFileRange(in.Get(), s.m_fileOffset, s.m_length, out, nullptr)) {
                fprintf(stderr, "\tCouldn't copy %llu bytes at %llu of %s\n", (unsigned long long)s.m_length,
                        (unsigned long long)s.m_fileOffset, source);
                ok = false;
                break;
            }
        }
    }
    ok = file.Close() && ok;
    if (!ok)
        RemoveFile(path);
    return ok;
}

bool Bundle::Dump(FILE* out) const
{
    bool ok = true;
    for (const BundlePart& p : m_parts) {
        ok = fprintf(out, "Bundle %s\n", p.m_name.c_str()) >= 0 && ok;
        for (const BundleFileEntry& e : p.m_entries) {
            ok = fprintf(out, "file '%s'\n", e.m_name.c_str()) >= 0 && ok;
            for (const BundleSlice& s : e.m_slices)
                ok = fprintf(out, "\trange %llu-%llu\n", (unsigned long long)s.m_fileOffset,
                             (unsigned long long)(s.m_fileOffset + s.m_length)) >= 0 &&
                     ok;
        }
    }
    return ok;
}

} // namespace HLX
