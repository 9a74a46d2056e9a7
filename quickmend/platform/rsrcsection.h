#pragma once
// Reads a named section of an ELF file: resources are stored as non-loaded sections that
// `objcopy --update-section NAME=FILE` can replace after linking.
#include <cstddef>
#include <string>

namespace HLX {

enum class SectionResult {
    Ok,
    CannotOpen,   // the file cannot be opened or read
    NotElf,       // not a little-endian ELF file, or its headers lie outside the file
    NotFound,     // no section of that name
    TooLarge,     // the section is bigger than the caller allows
};

// Reads the whole content of the section called name from the ELF file at path into bytes.
SectionResult ReadElfSection(const char* path, const char* name, size_t maxBytes, std::string& bytes);

} // namespace HLX
