#include "platform/rsrcsection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace HLX {

namespace {

// Reads exactly size bytes at offset; false on a short read or an error.
bool ReadAt(int fd, uint64_t offset, void* out, size_t size)
{
    auto* dest = static_cast<unsigned char*>(out);
    while (size > 0) {
        ssize_t got = pread(fd, dest, size, (off_t)offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        dest += got;
        offset += (uint64_t)got;
        size -= (size_t)got;
    }
    return true;
}

uint64_t Le(const unsigned char* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The fields of a section header that are needed, for both ELF classes.
struct SectionHeader {
    uint32_t name;
    uint32_t type;
    uint64_t offset;
    uint64_t size;
};

struct ElfLayout {
    bool is64;
    uint64_t shoff;
    uint32_t shentsize;
    uint32_t shnum;
    uint32_t shstrndx;
};

void ParseSectionHeader(const ElfLayout& elf, const unsigned char* raw, SectionHeader& sh)
{
    sh.name = (uint32_t)Le(raw + 0, 4);
    sh.type = (uint32_t)Le(raw + 4, 4);
    if (elf.is64) {
        sh.offset = Le(raw + 24, 8);
        sh.size = Le(raw + 32, 8);
    } else {
        sh.offset = Le(raw + 16, 4);
        sh.size = Le(raw + 20, 4);
    }
}

const uint32_t kNoBits = 8;       // SHT_NOBITS: occupies no bytes in the file
const uint32_t kMaxSections = 65535;
const uint64_t kMaxNameTable = 1u << 20;

SectionResult Find(int fd, uint64_t fileSize, const char* name, size_t maxBytes, std::string& bytes)
{
    unsigned char ident[64];
    if (fileSize < 52 || !ReadAt(fd, 0, ident, fileSize >= 64 ? 64 : 52))
        return SectionResult::NotElf;
    if (std::memcmp(ident, "\x7f" "ELF", 4) != 0 || ident[5] != 1)
        return SectionResult::NotElf;
    ElfLayout elf{};
    if (ident[4] == 2 && fileSize >= 64) {
        elf.is64 = true;
        elf.shoff = Le(ident + 40, 8);
        elf.shentsize = (uint32_t)Le(ident + 58, 2);
        elf.shnum = (uint32_t)Le(ident + 60, 2);
        elf.shstrndx = (uint32_t)Le(ident + 62, 2);
    } else if (ident[4] == 1) {
        elf.is64 = false;
        elf.shoff = Le(ident + 32, 4);
        elf.shentsize = (uint32_t)Le(ident + 46, 2);
        elf.shnum = (uint32_t)Le(ident + 48, 2);
        elf.shstrndx = (uint32_t)Le(ident + 50, 2);
    } else {
        return SectionResult::NotElf;
    }
    const uint32_t minEntry = elf.is64 ? 64 : 40;
    if (elf.shnum == 0 || elf.shnum > kMaxSections || elf.shentsize < minEntry || elf.shstrndx >= elf.shnum)
        return SectionResult::NotElf;
    const uint64_t tableSize = (uint64_t)elf.shnum * elf.shentsize;
    if (elf.shoff > fileSize || tableSize > fileSize - elf.shoff)
        return SectionResult::NotElf;

    std::vector<unsigned char> table(tableSize);
    if (!ReadAt(fd, elf.shoff, table.data(), table.size()))
        return SectionResult::CannotOpen;

    SectionHeader names{};
    ParseSectionHeader(elf, &table[(size_t)elf.shstrndx * elf.shentsize], names);
    if (names.type == kNoBits || names.offset > fileSize || names.size > fileSize - names.offset ||
        names.size > kMaxNameTable)
        return SectionResult::NotElf;
    std::vector<char> nameTable(names.size + 1, '\0');
    if (names.size && !ReadAt(fd, names.offset, nameTable.data(), names.size))
        return SectionResult::CannotOpen;

    for (uint32_t i = 0; i < elf.shnum; ++i) {
        SectionHeader sh{};
        ParseSectionHeader(elf, &table[(size_t)i * elf.shentsize], sh);
        if (sh.name >= names.size || std::strcmp(&nameTable[sh.name], name) != 0)
            continue;
        if (sh.type == kNoBits)
            return SectionResult::NotFound;
        if (sh.offset > fileSize || sh.size > fileSize - sh.offset)
            return SectionResult::NotElf;
        if (sh.size > maxBytes)
            return SectionResult::TooLarge;
        std::string content((size_t)sh.size, '\0');
        if (sh.size && !ReadAt(fd, sh.offset, content.data(), content.size()))
            return SectionResult::CannotOpen;
        bytes.swap(content);
        return SectionResult::Ok;
    }
    return SectionResult::NotFound;
}

} // namespace

SectionResult ReadElfSection(const char* path, const char* name, size_t maxBytes, std::string& bytes)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return SectionResult::CannotOpen;
    off_t end = lseek(fd, 0, SEEK_END);
    SectionResult result = end < 0 ? SectionResult::CannotOpen : Find(fd, (uint64_t)end, name, maxBytes, bytes);
    close(fd);
    return result;
}

} // namespace HLX
