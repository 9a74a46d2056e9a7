#pragma once
// Shared by the fuzz targets: a private scratch folder for inputs that the parsers read from files,
// and the check that stops a run when an invariant fails.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

namespace zarnfuzz {

// A private folder of this process (created on first use, removed at exit).
const std::string& ScratchDir();
// Writes the bytes to ScratchDir()/name, replacing any earlier file; the full path, or an empty
// string when it cannot be written.
std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size);
// Removes everything below dir (dir itself stays); symbolic links are removed, never followed.
void EmptyDir(const std::string& dir);
// The bytes as a read-only stream (fclose it); never null.
FILE* OpenBytes(const uint8_t* data, size_t size);
// Everything the stream holds from its start.
std::string ReadAll(FILE* file);

[[noreturn]] void Fail(const char* file, int line, const char* what);

} // namespace zarnfuzz

#define FUZZ_CHECK(condition)                                                                                     \
    do {                                                                                                          \
        if (!(condition))                                                                                         \
            zarnfuzz::Fail(__FILE__, __LINE__, #condition);                                                       \
    } while (0)
