/*
 * Finds one resource in a PE file with positioned reads, never mapping or running the file.
 * PeReadResource turns type and name into keys and hands the open file to ResourceReader. Open
 * parses the headers, keeps the section table and pins the resource tree to its section. Find then
 * walks type, name and first language down to a data entry, whose RVA is mapped back to a file
 * offset and read into the caller's vector.
 */
#include "platform/peresource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <string>

namespace HLX {

namespace {

const uint32_t kMaxSections = 96;        // the most a loadable image may have
// The largest named count plus id count, each of which is a 16-bit field of a directory header.
const uint32_t kMaxDirectoryEntries = 65535 * 2;
// Set in an entry's id, it marks a name offset; set in its target, it marks a subdirectory.
const uint32_t kHighBit = 0x80000000u;

struct Section {
    uint32_t virtualAddress;
    uint32_t size;       // bytes of raw data that belong to the image
    uint32_t rawPointer;
};

class PeFile {
public:
    explicit PeFile(int fd, uint64_t size) : m_fd(fd), m_size(size) {}

    // Reads len bytes at offset; false when they are not all inside the file.
    bool ReadAt(uint64_t offset, void* out, size_t len) const
    {
        // Written as len > m_size - offset so that a large offset plus len cannot wrap around.
        if (offset > m_size || len > m_size - offset)
            return false;
        unsigned char* p = static_cast<unsigned char*>(out);
        while (len > 0) {
            // pread may return fewer bytes, so the loop keeps reading. It retries on EINTR and
            // fails on end of file or error.
            ssize_t got = pread(m_fd, p, len, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            p += got;
            offset += static_cast<uint64_t>(got);
            len -= static_cast<size_t>(got);
        }
        return true;
    }

    uint64_t size() const { return m_size; }

private:
    int m_fd;
    uint64_t m_size;
};

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t U32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A resource key: a name (compared without regard to ASCII case) or a number.
struct Key {
    bool isId;
    uint16_t id;
    std::u16string name;
};

// "#<digits>" becomes a number: "#12" gives id 12, while "#", "#1a" and "#70000" (over 0xFFFF) are
// refused. Any other text becomes UTF-16, the form the file stores names in.
bool MakeKey(const wchar_t* text, Key* key)
{
    key->isId = false;
    key->id = 0;
    key->name.clear();
    if (!text || !*text)
        return false;
    if (text[0] == L'#') {
        unsigned long value = 0;
        const wchar_t* p = text + 1;
        if (!*p)
            return false;
        for (; *p; p++) {
            if (*p < L'0' || *p > L'9')
                return false;
            value = value * 10 + static_cast<unsigned long>(*p - L'0');
            if (value > 0xFFFF)
                return false;
        }
        key->isId = true;
        key->id = static_cast<uint16_t>(value);
        return true;
    }
    for (const wchar_t* p = text; *p; p++) {
        uint32_t cp = static_cast<uint32_t>(*p);
        if (cp > 0x10FFFF)
            return false;
        // Code points above 16 bits become a surrogate pair: U+1F600 leaves 0xF600 after the
        // subtraction, giving 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            key->name.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            key->name.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            key->name.push_back(static_cast<char16_t>(cp));
        }
    }
    return true;
}

// Upper-cases only a to z, so all other characters must match exactly.
char16_t FoldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

class ResourceReader {
public:
    ResourceReader(const PeFile& file) : m_file(file) {}

    PeResourceResult Open()
    {
        unsigned char dos[64];
        if (!m_file.ReadAt(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
            return PERES_NOT_PE;
        // The DOS header's field at 0x3C holds the file offset of the "PE\0\0" signature; the
        // 20-byte COFF header follows it.
        uint64_t pe = U32(dos + 0x3C);
        unsigned char head[24];
        if (!m_file.ReadAt(pe, head, sizeof head) || head[0] != 'P' || head[1] != 'E' || head[2] != 0 ||
            head[3] != 0)
            return PERES_NOT_PE;
        // The section count and the optional-header size sit 2 and 16 bytes into the COFF header.
        uint32_t sectionCount = U16(head + 4 + 2);
        uint32_t optionalSize = U16(head + 4 + 16);
        if (sectionCount > kMaxSections)
            return PERES_NOT_PE;

        uint64_t optional = pe + sizeof head;
        unsigned char magic[2];
        if (optionalSize < 2 || !m_file.ReadAt(optional, magic, sizeof magic))
            return PERES_NOT_PE;
        uint32_t countOffset;
        uint32_t directoriesOffset;
        // 0x10B is a 32-bit optional header and 0x20B a 64-bit one. Their directory count and
        // directory table sit at different offsets.
        if (U16(magic) == 0x10B) {
            countOffset = 92;
            directoriesOffset = 96;
        } else if (U16(magic) == 0x20B) {
            countOffset = 108;
            directoriesOffset = 112;
        } else {
            return PERES_NOT_PE;
        }
        if (optionalSize < directoriesOffset)
            return PERES_NOT_PE;
        unsigned char count[4];
        if (!m_file.ReadAt(optional + countOffset, count, sizeof count))
            return PERES_NOT_PE;
        // The resource directory is entry 2 of the data directories.
        uint64_t entry = directoriesOffset + 2 * 8;
        // Fewer than three directories, or a resource entry that lies past the declared optional
        // header, means there is no resource directory.
        if (U32(count) < 3 || optionalSize < entry + 8)
            return PERES_NO_RESOURCES;
        unsigned char directory[8];
        if (!m_file.ReadAt(optional + entry, directory, sizeof directory))
            return PERES_NOT_PE;
        uint32_t rsrcRva = U32(directory);
        uint32_t rsrcSize = U32(directory + 4);
        if (rsrcRva == 0 || rsrcSize == 0)
            return PERES_NO_RESOURCES;

        m_sectionCount = sectionCount;
        // The section table follows the optional header at its declared size, with 40 bytes per
        // header.
        uint64_t table = optional + optionalSize;
        for (uint32_t i = 0; i < sectionCount; i++) {
            unsigned char raw[40];
            if (!m_file.ReadAt(table + 40ull * i, raw, sizeof raw))
                return PERES_NOT_PE;
            Section& s = m_sections[i];
            uint32_t virtualSize = U32(raw + 8);
            s.virtualAddress = U32(raw + 12);
            s.size = U32(raw + 16);
            s.rawPointer = U32(raw + 20);
            // Bytes past the virtual size are padding, not part of the image.
            if (virtualSize != 0 && virtualSize < s.size)
                s.size = virtualSize;
        }

        // The directory tree must lie in the section that holds its start.
        uint64_t start;
        uint64_t end;
        // Requires the 16-byte root header to fit. Every later directory read is relative to
        // m_base and limited to the rest of that section's raw data, not to rsrcSize.
        if (!Locate(rsrcRva, 16, &start, &end))
            return PERES_BAD_RESOURCES;
        m_base = start;
        m_limit = end - start;
        return PERES_OK;
    }

    // Walks three levels: type, then name, then the first language entry. That entry's target is a
    // 16-byte data entry holding the data's RVA and size.
    PeResourceResult Find(const Key& type, const Key& name, uint32_t* dataRva, uint32_t* dataSize)
    {
        uint32_t next;
        PeResourceResult r = Lookup(0, &type, true, &next);
        if (r != PERES_OK)
            return r;
        r = Lookup(next, &name, true, &next);
        if (r != PERES_OK)
            return r;
        // The first language of the name.
        r = Lookup(next, nullptr, false, &next);
        if (r != PERES_OK)
            return r;
        unsigned char data[16];
        if (!ReadDirectory(next, data, sizeof data))
            return PERES_BAD_RESOURCES;
        *dataRva = U32(data);
        *dataSize = U32(data + 4);
        return PERES_OK;
    }

    // File offset of [rva, rva + len) inside one section's raw data.
    bool Locate(uint32_t rva, uint32_t len, uint64_t* offset, uint64_t* sectionEnd) const
    {
        // Example: a section at RVA 0x3000 with 0x800 bytes at file offset 0x1200 maps rva 0x3100
        // with len 0x40 to offset 0x1300, and the section ends at 0x1A00. A section of size 0
        // matches no RVA.
        for (uint32_t i = 0; i < m_sectionCount; i++) {
            const Section& s = m_sections[i];
            if (rva < s.virtualAddress || rva - s.virtualAddress >= s.size)
                continue;
            uint64_t within = rva - s.virtualAddress;
            if (len > s.size - within)
                return false;
            // Clipped to the file, so a section running past the end still serves the bytes that
            // exist.
            uint64_t end = static_cast<uint64_t>(s.rawPointer) + s.size;
            if (end > m_file.size())
                end = m_file.size();
            uint64_t at = static_cast<uint64_t>(s.rawPointer) + within;
            if (at > end || len > end - at)
                return false;
            *offset = at;
            if (sectionEnd)
                *sectionEnd = end;
            return true;
        }
        return false;
    }

private:
    bool ReadDirectory(uint64_t rel, void* out, size_t len) const
    {
        if (rel > m_limit || len > m_limit - rel)
            return false;
        return m_file.ReadAt(m_base + rel, out, len);
    }

    // Finds key in the directory at rel; with a null key takes the first entry.
    // Entries of the first two levels lead to directories, the last level to data.
    PeResourceResult Lookup(uint32_t rel, const Key* key, bool wantDirectory, uint32_t* next)
    {
        unsigned char head[16];
        if (!ReadDirectory(rel, head, sizeof head))
            return PERES_BAD_RESOURCES;
        // The named and numbered counts sit at 12 and 14. All entries follow the 16-byte header, 8
        // bytes each (id, target).
        uint32_t count = static_cast<uint32_t>(U16(head + 12)) + U16(head + 14);
        if (count > kMaxDirectoryEntries)
            return PERES_BAD_RESOURCES;
        std::vector<unsigned char> entries(static_cast<size_t>(count) * 8);
        if (count > 0 && !ReadDirectory(static_cast<uint64_t>(rel) + 16, entries.data(), entries.size()))
            return PERES_BAD_RESOURCES;
        for (uint32_t i = 0; i < count; i++) {
            const unsigned char* e = entries.data() + 8 * i;
            uint32_t id = U32(e);
            uint32_t target = U32(e + 4);
            if (key) {
                bool match;
                PeResourceResult r = Matches(id, *key, &match);
                if (r != PERES_OK)
                    return r;
                if (!match)
                    continue;
            }
            // A matched entry of the wrong kind, such as a directory at the language level or data
            // above it, counts as damage.
            if (((target & kHighBit) != 0) != wantDirectory)
                return PERES_BAD_RESOURCES;
            *next = target & ~kHighBit;
            return PERES_OK;
        }
        // A null key that finds no entries means an empty language level, which is damage. A key
        // that is simply absent gives not found.
        return key ? PERES_NOT_FOUND : PERES_BAD_RESOURCES;
    }

    PeResourceResult Matches(uint32_t id, const Key& key, bool* match)
    {
        *match = false;
        // With the high bit clear the entry is numbered, and only a numbered key can match it.
        if (!(id & kHighBit)) {
            *match = key.isId && id == key.id;
            return PERES_OK;
        }
        if (key.isId)
            return PERES_OK;
        unsigned char len[2];
        // Otherwise the low bits are an offset from the directory base to a 16-bit length,
        // followed by that many UTF-16 units.
        uint64_t at = id & ~kHighBit;
        if (!ReadDirectory(at, len, sizeof len))
            return PERES_BAD_RESOURCES;
        size_t units = U16(len);
        std::vector<unsigned char> text(units * 2);
        if (units > 0 && !ReadDirectory(at + 2, text.data(), text.size()))
            return PERES_BAD_RESOURCES;
        if (units != key.name.size())
            return PERES_OK;
        for (size_t i = 0; i < units; i++) {
            if (FoldAscii(static_cast<char16_t>(U16(text.data() + 2 * i))) != FoldAscii(key.name[i]))
                return PERES_OK;
        }
        *match = true;
        return PERES_OK;
    }

    // Referenced, not owned, so the PeFile must outlive the reader.
    const PeFile& m_file;
    Section m_sections[kMaxSections] = {};
    uint32_t m_sectionCount = 0;
    // m_base and m_limit stay 0 until Open succeeds, so any directory read made before that fails.
    uint64_t m_base = 0;
    uint64_t m_limit = 0;
};

} // namespace

PeResourceResult PeReadResource(const char* path, const wchar_t* type, const wchar_t* name, size_t maxSize,
                                std::vector<unsigned char>* data)
{
    data->clear();
    Key typeKey;
    Key nameKey;
    // A missing path or an unusable type or name reports not found rather than an error.
    if (!path || !MakeKey(type, &typeKey) || !MakeKey(name, &nameKey))
        return PERES_NOT_FOUND;

    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return PERES_OPEN_FAILED;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return PERES_OPEN_FAILED;
    }
    PeFile file(fd, static_cast<uint64_t>(st.st_size));
    ResourceReader reader(file);
    PeResourceResult result = reader.Open();
    uint32_t rva = 0;
    uint32_t size = 0;
    if (result == PERES_OK)
        result = reader.Find(typeKey, nameKey, &rva, &size);
    // The size is checked against maxSize before any buffer is sized. An empty resource skips
    // Locate and the read, leaving data empty.
    if (result == PERES_OK && size > maxSize)
        result = PERES_TOO_LARGE;
    uint64_t offset = 0;
    // The data RVA is mapped through the sections again, because it need not lie in the resource
    // directory's section.
    if (result == PERES_OK && size > 0 && !reader.Locate(rva, size, &offset, nullptr))
        result = PERES_BAD_RESOURCES;
    if (result == PERES_OK && size > 0) {
        data->resize(size);
        if (!file.ReadAt(offset, data->data(), size)) {
            data->clear();
            result = PERES_OPEN_FAILED;
        }
    }
    close(fd);
    return result;
}

// A value outside the enum gives "unknown failure".
const char* PeResourceResultText(PeResourceResult result)
{
    switch (result) {
    case PERES_OK:
        return "ok";
    case PERES_OPEN_FAILED:
        return "the file cannot be read";
    case PERES_NOT_PE:
        return "not a Windows program file";
    case PERES_NO_RESOURCES:
        return "the file has no resources";
    case PERES_NOT_FOUND:
        return "resource not found";
    case PERES_BAD_RESOURCES:
        return "the resource directory is damaged";
    case PERES_TOO_LARGE:
        return "the resource is too large";
    }
    return "unknown failure";
}

} // namespace HLX
