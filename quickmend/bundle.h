#pragma once
// Bundles: the added data of a patch, stored as part files "<name>.<n>". Each part holds a binary
// header (which ranges of which files it carries) followed by the bytes of those ranges.
#include <stdint.h>
#include <stdio.h>

#include "base/filehandle.h"
#include "core/allocator.h"
#include "core/fileutil.h"
#include "core/hlxstring.h"
#include "core/list.h"
#include "core/map.h"
#include "deltainstruction.h"

namespace HLX {

class PatchInfo;
struct BundleFileEntry;
struct BundlePart;

// The value that ends a part's header, in place of a slice count.
constexpr uint64_t kBundleHeaderEnd = 0x7FFFFFFFull;
// A new part is started when the last one holds more than this...
constexpr uint64_t kBundlePartSoftLimit = 524288000ull;
// ...or when a file's added data would take it past this.
constexpr uint64_t kBundlePartHardLimit = 1572864000ull;

// Where a slice's bytes lie in its part's data region (offset counted from the end of the header).
struct BundleRange {
    BundleRange() : offset(0), length(0) {}
    uint64_t offset;
    uint64_t length;
};

// One range of one file inside one part.
struct BundleSlice {
    BundleSlice() : m_owner(nullptr), m_fileOffset(0), m_length(0) {}
    BundleFileEntry* m_owner;
    uint64_t m_fileOffset; // where the range starts in the new file
    uint64_t m_length;
    BundleRange bundleData;
};

using BundleSliceList = hlx::list<BundleSlice, hlx::fixed_size_allocator<hlx::allocator>>;

struct BundleFileEntry {
    BundleFileEntry();
    // Slices come from the given pool (a copy of the handle).
    explicit BundleFileEntry(const hlx::fixed_size_allocator<hlx::allocator>& slicePool);
    // Copies the slices into the pool of other's slices; each copy's owner is the new entry.
    BundleFileEntry(const BundleFileEntry& other);
    BundleFileEntry& operator=(const BundleFileEntry&) = delete;

    BundlePart* m_owner;
    hlx::fixed_string m_name; // relative path, '\' between folders
    BundleSliceList m_slices;
};

struct BundlePart {
    BundlePart();
    // Copies name, sizes, entries and slices; never the read handle.
    BundlePart(const BundlePart& other);
    BundlePart& operator=(const BundlePart&) = delete;

    uint64_t GetHeaderSize() const { return m_headerSize; }
    void Close();

    hlx::fixed_string m_name; // bundle name, '.', part number
    FileHandle m_file;        // read handle, opened when first needed
    hlx::list<BundleFileEntry, hlx::fixed_size_allocator<hlx::allocator>> m_entries;
    uint64_t m_dataSize;   // sum of the lengths of all slices
    uint64_t m_headerSize; // as last written or read
};

class Bundle {
public:
    Bundle();
    Bundle(const Bundle& other);
    Bundle& operator=(const Bundle& other);
    ~Bundle();

    // Both keep a trailing '\'.
    void SetBundleDirectory(const char* path);
    void SetSourceDirectory(const char* path);
    const char* GetBundleDirectory() const { return m_bundleDirectory.c_str(); }
    const char* GetName() const { return m_name.c_str(); }

    // Reads the header of one part file from the bundle directory and indexes its ranges. A part
    // that cannot be read completely leaves no trace.
    bool LoadPart(const char* partName);
    // Appends the bytes [offset, offset + length) of the named file to out.
    bool ReadRange(const char* name, uint64_t offset, uint64_t length, FILE* out, CopyBytesCallback* progress);
    void CloseAll();

    // Producing side, in the quickmend_produce library (produce/bundlewriter.cpp).
    void SetName(const char* name);
    void NewPart();
    bool AddPatchInfo(const PatchInfo& patch);
    bool AddFileData(const char* name, const DeltaInstructionList& delta);
    bool SaveNewParts();
    bool Dump(FILE* out) const;

    size_t GetPartCount() const { return m_parts.size(); }
    const hlx::list<BundlePart, hlx::fixed_size_allocator<hlx::allocator>>& GetParts() const { return m_parts; }

private:
    using OffsetMap = hlx::map<uint64_t, BundleSlice*, hlx::fixed_size_allocator<hlx::allocator>>;
    using FileIndex = hlx::map<hlx::fixed_string, OffsetMap, hlx::fixed_size_allocator<hlx::allocator>>;

    bool ReadHeader(BundlePart& part, FILE* file, uint64_t fileSize);
    void IndexPart(BundlePart& part);
    OffsetMap& GetOffsetMap(const hlx::fixed_string& name);
    void AddRange(BundlePart& part, const hlx::fixed_string& name, uint64_t offset, uint64_t length);
    void StoreRange(BundlePart& part, const hlx::fixed_string& name, OffsetMap& offsets, uint64_t offset,
                    uint64_t length);
    bool SavePart(BundlePart& part);
    void CopyFrom(const Bundle& other);
    // The pools shared by the slice lists of all entries and the offset maps of all files.
    const hlx::fixed_size_allocator<hlx::allocator>& SlicePool();
    const hlx::fixed_size_allocator<hlx::allocator>& OffsetPool();

    hlx::fixed_string m_name;
    hlx::fixed_string m_bundleDirectory;
    hlx::fixed_string m_sourceDirectory;
    hlx::list<BundlePart, hlx::fixed_size_allocator<hlx::allocator>> m_parts;
    int m_nextPartNumber;
    size_t m_savedParts;
    hlx::fixed_size_allocator<hlx::allocator> m_slicePool;
    hlx::fixed_size_allocator<hlx::allocator> m_offsetPool;
    FileIndex m_index;
};

// Added data of one file, read from a bundle while that file is rebuilt.
class PatchDataSource : public DeltaDataSource {
public:
    PatchDataSource(Bundle* bundle, const char* name);
    // Closes the bundle's part files; the next file's reads open them again.
    ~PatchDataSource() override;
    PatchDataSource(const PatchDataSource&) = delete;
    PatchDataSource& operator=(const PatchDataSource&) = delete;

    bool ReadRange(uint64_t offset, uint64_t length, FILE* out, CopyBytesCallback* progress) override;

private:
    Bundle* m_bundle;
    char m_name[kMaxPathLength];
};

} // namespace HLX
