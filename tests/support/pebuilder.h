#pragma once
// Builds small Windows PE files (DLLs without code) that carry chosen resources, so tests make
// their own provider files. The layout of the last build is reported for tests that damage it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zarntest {

struct PeLayout {
    size_t optionalHeader = 0;          // file offset of the optional header
    size_t resourceDirectoryEntry = 0;  // file offset of the resource entry of the data directories
    size_t sectionTable = 0;            // file offset of the first section header
    size_t resourceSection = 0;         // file offset of the resource section's raw data
    size_t resourceSectionSize = 0;     // bytes of resource data in it
    uint32_t resourceRva = 0;           // where the section is mapped
    std::vector<size_t> dataEntries;    // file offset of each resource's data entry, in Add order
    std::vector<size_t> dataOffsets;    // file offset of each resource's bytes, in Add order
};

class PeBuilder {
public:
    // type and name: a resource name ("DATA"), or "#<decimal>" for a numbered one.
    PeBuilder& Add(const std::string& type, const std::string& name, const std::string& data,
                   uint16_t language = 0x0409);
    // PE32+ (64-bit) instead of PE32.
    PeBuilder& Wide(bool pe32Plus);

    std::string Build(PeLayout* layout = nullptr) const;

private:
    struct Resource {
        std::string type;
        std::string name;
        uint16_t language;
        std::string data;
    };
    std::vector<Resource> m_resources;
    bool m_pe32Plus = false;
};

// Little-endian stores into a byte string, for building and for damaging files.
void PutU16(std::string& bytes, size_t offset, uint16_t value);
void PutU32(std::string& bytes, size_t offset, uint32_t value);

// UTF-8 text as UTF-16 little-endian bytes, with a byte-order mark when asked.
std::string Utf16Le(const std::string& utf8, bool bom);

} // namespace zarntest
