#pragma once
// Small helpers shared by the benchmark commands: a monotonic stopwatch, the process's peak
// resident memory, and the one-line "key=value" reports that bench/run reads.
#include <stdint.h>

#include <string>
#include <vector>

namespace zarnbench {

// Seconds on the monotonic clock.
double Now();

// Peak resident set of this process in bytes (VmHWM); 0 when it cannot be read.
uint64_t PeakResidentBytes();

// Prints "key=value" on its own line to stdout, flushed.
void Report(const char* key, double value);
void Report(const char* key, uint64_t value);
void Report(const char* key, const char* value);

// Relative names ('/' between folders) of the regular files below root, sorted.
bool ListFiles(const std::string& root, std::vector<std::string>* names);

// Creates every missing folder of path.
bool MakeDirs(const std::string& path);

// Whole-file helpers; false on any failure.
bool ReadWholeFile(const std::string& path, std::string* bytes);
bool WriteWholeFile(const std::string& path, const void* data, size_t size);

// A fast deterministic generator for test data (not for secrets).
class Random {
public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t Next();
    void Fill(void* out, size_t size);

private:
    uint64_t m_state;
};

} // namespace zarnbench
