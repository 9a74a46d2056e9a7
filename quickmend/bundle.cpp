// Bundles, reading side: loading part headers and reading ranges of added data.
#include "bundle.h"

#include <string.h>

#include "core/pathjoin.h"
#include "core/sharedpool.h"
#include "platform/fs.h"
#include "safename.h"

namespace HLX {

static const uint64_t kSliceRecordSize = 24;

BundleFileEntry::BundleFileEntry()
    : m_owner(nullptr), m_slices(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator"))
{
}

BundleFileEntry::BundleFileEntry(const hlx::fixed_size_allocator<hlx::allocator>& slicePool)
    : m_owner(nullptr), m_slices(slicePool)
{
}

BundleFileEntry::BundleFileEntry(const BundleFileEntry& other)
    : m_owner(other.m_owner), m_name(other.m_name), m_slices(other.m_slices)
{
    // Constructed in place inside its list node, so 'this' is where the entry stays.
    for (BundleSlice& s : m_slices)
        s.m_owner = this;
}

BundlePart::BundlePart()
    : m_entries(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator")), m_dataSize(0),
      m_headerSize(0)
{
}

BundlePart::BundlePart(const BundlePart& other)
    : m_name(other.m_name),
      m_entries(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator")), m_dataSize(other.m_dataSize),
      m_headerSize(other.m_headerSize)
{
    for (const BundleFileEntry& e : other.m_entries) {
        m_entries.push_back(e);
        m_entries.back().m_owner = this;
    }
}

void BundlePart::Close()
{
    m_file.Close();
}

Bundle::Bundle()
    : m_parts(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator")), m_nextPartNumber(0),
      m_savedParts(0), m_slicePool("fixed_size_allocator"), m_offsetPool("fixed_size_allocator"),
      m_index(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator"))
{
}

Bundle::Bundle(const Bundle& other)
    : m_parts(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator")), m_nextPartNumber(0),
      m_savedParts(0), m_slicePool("fixed_size_allocator"), m_offsetPool("fixed_size_allocator"),
      m_index(hlx::fixed_size_allocator<hlx::allocator>("fixed_size_allocator"))
{
    CopyFrom(other);
}

Bundle& Bundle::operator=(const Bundle& other)
{
    if (this != &other) {
        m_index.clear();
        m_parts.clear();
        CopyFrom(other);
    }
    return *this;
}

Bundle::~Bundle()
{
    CloseAll();
}

void Bundle::CopyFrom(const Bundle& other)
{
    m_name = other.m_name;
    m_bundleDirectory = other.m_bundleDirectory;
    m_sourceDirectory = other.m_sourceDirectory;
    m_nextPartNumber = other.m_nextPartNumber;
    m_savedParts = other.m_savedParts;
    for (const BundlePart& p : other.m_parts) {
        m_parts.push_back(p);
        IndexPart(m_parts.back());
    }
}

static void SetDirectory(hlx::fixed_string& out, const char* path)
{
    out = path;
    if (out.size() == 0 || out[out.size() - 1] != '\\')
        out.push_back('\\');
}

void Bundle::SetBundleDirectory(const char* path)
{
    SetDirectory(m_bundleDirectory, path);
}

void Bundle::SetSourceDirectory(const char* path)
{
    SetDirectory(m_sourceDirectory, path);
}

const hlx::fixed_size_allocator<hlx::allocator>& Bundle::SlicePool()
{
    return SharedPool(m_slicePool, sizeof(BundleSliceList::node));
}

const hlx::fixed_size_allocator<hlx::allocator>& Bundle::OffsetPool()
{
    return SharedPool(m_offsetPool, sizeof(OffsetMap::node));
}

Bundle::OffsetMap& Bundle::GetOffsetMap(const hlx::fixed_string& name)
{
    FileIndex::iterator it = m_index.find(name);
    if (it == m_index.end())
        it = m_index.insert(name, OffsetMap(OffsetPool())).first;
    return it->value;
}

// When two parts hold a slice of one file at the same offset, the first one loaded is kept.
void Bundle::IndexPart(BundlePart& part)
{
    for (BundleFileEntry& e : part.m_entries) {
        OffsetMap& offsets = GetOffsetMap(e.m_name);
        for (BundleSlice& s : e.m_slices)
            offsets.insert(s.m_fileOffset, &s);
    }
}

static uint64_t DecodeU64(const unsigned char* b)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = (v << 8) | b[i];
    return v;
}

static uint32_t DecodeU32(const unsigned char* b)
{
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

// Every count and length is checked against the bytes left in the file before it is used.
bool Bundle::ReadHeader(BundlePart& part, FILE* file, uint64_t fileSize)
{
    uint64_t position = 0;
    part.m_dataSize = 0;
    for (;;) {
        unsigned char word[8];
        if (fileSize - position < 8 || fread(word, 1, 8, file) != 8) {
            fprintf(stderr, "\tBundle %s has no end of header\n", part.m_name.c_str());
            return false;
        }
        position += 8;
        uint64_t sliceCount = DecodeU64(word);
        if (sliceCount == kBundleHeaderEnd)
            break;

        unsigned char lengthBytes[4];
        if (fileSize - position < 4 || fread(lengthBytes, 1, 4, file) != 4) {
            fprintf(stderr, "\tBundle %s ends inside an entry\n", part.m_name.c_str());
            return false;
        }
        position += 4;
        uint32_t nameLength = DecodeU32(lengthBytes);
        char name[kMaxPathLength];
        if (nameLength == 0 || nameLength >= sizeof(name) || nameLength > fileSize - position) {
            fprintf(stderr, "\tBundle %s has a bad name length %u\n", part.m_name.c_str(), nameLength);
            return false;
        }
        if (fread(name, 1, nameLength, file) != nameLength) {
            fprintf(stderr, "\tBundle %s ends inside an entry\n", part.m_name.c_str());
            return false;
        }
        position += nameLength;
        name[nameLength] = '\0';
        if (strlen(name) != nameLength || !IsSafeRelativeName(name)) {
            fprintf(stderr, "\tBundle %s holds an unsafe file name\n", part.m_name.c_str());
            return false;
        }
        if (sliceCount > (fileSize - position) / kSliceRecordSize) {
            fprintf(stderr, "\tBundle %s has a bad slice count for '%s'\n", part.m_name.c_str(), name);
            return false;
        }

        part.m_entries.push_back(BundleFileEntry(SlicePool()));
        BundleFileEntry& entry = part.m_entries.back();
        entry.m_owner = &part;
        entry.m_name = name;
        for (uint64_t i = 0; i < sliceCount; i++) {
            unsigned char record[kSliceRecordSize];
            if (fread(record, 1, sizeof(record), file) != sizeof(record)) {
                fprintf(stderr, "\tBundle %s ends inside an entry\n", part.m_name.c_str());
                return false;
            }
            position += kSliceRecordSize;
            BundleSlice slice;
            slice.m_owner = &entry;
            slice.m_fileOffset = DecodeU64(record);
            slice.m_length = DecodeU64(record + 8);
            slice.bundleData.offset = DecodeU64(record + 16);
            slice.bundleData.length = slice.m_length;
            if (slice.m_length == 0 || slice.m_length > ~0ull - slice.m_fileOffset) {
                fprintf(stderr, "\tBundle %s has a bad range for '%s'\n", part.m_name.c_str(), name);
                return false;
            }
            entry.m_slices.push_back(slice);
            part.m_dataSize += slice.m_length;
        }
    }
    part.m_headerSize = position;

    // Every slice's bytes must lie inside the data region.
    uint64_t dataRegion = fileSize - position;
    for (const BundleFileEntry& e : part.m_entries) {
        for (const BundleSlice& s : e.m_slices) {
            if (s.bundleData.offset > dataRegion || s.m_length > dataRegion - s.bundleData.offset) {
                fprintf(stderr, "\tBundle %s: data of '%s' lies outside the part\n", part.m_name.c_str(),
                        e.m_name.c_str());
                return false;
            }
        }
    }
    return true;
}

bool Bundle::LoadPart(const char* partName)
{
    char path[kMaxPathLength];
    if (!IsSafeRelativeName(partName) || !JoinPath(path, sizeof(path), m_bundleDirectory.c_str(), "", partName)) {
        fprintf(stderr, "\tCouldn't open bundle '%s'\n", partName);
        return false;
    }
    FileHandle handle(fs::OpenFile(path, "rb"));
    if (!handle) {
        fprintf(stderr, "\tCouldn't open bundle '%s'\n", path);
        return false;
    }
    FILE* file = handle.Get();
    uint64_t fileSize = 0;
    bool sized = fseeko(file, 0, SEEK_END) == 0;
    if (sized) {
        off_t end = ftello(file);
        sized = end >= 0 && fseeko(file, 0, SEEK_SET) == 0;
        fileSize = (uint64_t)end;
    }

    m_parts.push_back(BundlePart());
    BundlePart& part = m_parts.back();
    part.m_name = partName;
    bool ok = sized && ReadHeader(part, file, fileSize);
    handle.Close();
    if (!ok) {
        fprintf(stderr, "\tCouldn't read bundle '%s'\n", path);
        m_parts.pop_back();
        return false;
    }
    IndexPart(part);
    return true;
}

bool Bundle::ReadRange(const char* name, uint64_t offset, uint64_t length, FILE* out, CopyBytesCallback* progress)
{
    FileIndex::iterator file = m_index.find(hlx::fixed_string(name));
    if (file == m_index.end()) {
        fprintf(stderr, "\tFile %s not found\n", name);
        return false;
    }
    OffsetMap& offsets = file->value;
    const uint64_t start = offset;
    const uint64_t end = offset + length;
    while (length > 0) {
        // The last slice starting at or before offset; one that ends at or before offset leaves the
        // block missing: never loop on it.
        OffsetMap::iterator found = offsets.upper_bound(offset);
        BundleSlice* slice = (found == offsets.begin()) ? nullptr : (--found)->value;
        if (!slice || offset - slice->m_fileOffset >= slice->m_length) {
            fprintf(stderr, "\tRange of file %s from %llu - %llu not found\n", name, (unsigned long long)start,
                    (unsigned long long)end);
            return false;
        }
        BundlePart* part = slice->m_owner->m_owner;
        if (!part->m_file) {
            char path[kMaxPathLength];
            if (JoinPath(path, sizeof(path), m_bundleDirectory.c_str(), "", part->m_name.c_str()))
                part->m_file.Reset(fs::OpenFile(path, "rb"));
            if (!part->m_file) {
                fprintf(stderr, "\tCouldn't open bundle %s\n", path);
                return false;
            }
        }
        uint64_t skip = offset - slice->m_fileOffset;
        uint64_t n = hlx::min(length, slice->m_length - skip);
        if (!CopyFileRange(part->m_file.Get(), part->m_headerSize + slice->bundleData.offset + skip, n, out, progress))
            return false;
        offset += n;
        length -= n;
    }
    return true;
}

void Bundle::CloseAll()
{
    for (BundlePart& p : m_parts)
        p.Close();
}

PatchDataSource::PatchDataSource(Bundle* bundle, const char* name) : m_bundle(bundle)
{
    m_name[0] = '\0';
    size_t n = strlen(name);
    if (n < sizeof(m_name))
        memcpy(m_name, name, n + 1);
}

PatchDataSource::~PatchDataSource()
{
    if (m_bundle)
        m_bundle->CloseAll();
}

bool PatchDataSource::ReadRange(uint64_t offset, uint64_t length, FILE* out, CopyBytesCallback* progress)
{
    if (length == 0)
        return true;
    if (!m_bundle || m_name[0] == '\0') {
        fprintf(stderr, "\tNo bundle data for '%s'\n", m_name);
        return false;
    }
    return m_bundle->ReadRange(m_name, offset, length, out, progress);
}

} // namespace HLX
