#pragma once
// Test bodies whose bytes differ from each other along the way, so a shifted or cut copy shows.
#include <cstddef>
#include <cstdint>
#include <string>

namespace renewertest {

inline std::string PatternBytes(size_t count)
{
    std::string bytes(count, '\0');
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = (char)(x & 0xff);
    }
    return bytes;
}

} // namespace renewertest
