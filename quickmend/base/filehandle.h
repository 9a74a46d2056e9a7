#pragma once
// An open stdio file owned by one scope, so that no early return leaves it open.
#include <stdio.h>

namespace HLX {

// Owns a FILE*: it is closed when the handle goes, or by Close, whose result counts for a written
// file (buffered bytes that cannot be written make fclose fail). Moves, never copies.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(FILE* file) : m_file(file) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : m_file(other.m_file) { other.m_file = nullptr; }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    FILE* Get() const { return m_file; }
    explicit operator bool() const { return m_file != nullptr; }
    // Closes the file: false when that failed. True when none is open.
    bool Close();
    // Holds file from now on; the one held before is closed, its result unused (Close first where
    // it counts).
    void Reset(FILE* file = nullptr);

private:
    FILE* m_file = nullptr;
};

} // namespace HLX
