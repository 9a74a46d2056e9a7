#pragma once
// Readable names for the cases of a parameterized table, so that one case can be run again by name
// (with --gtest_filter, and in CTest, which lists gtest's names as they are).
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

namespace zarntest {

// A case's description as a test name: letters and digits kept, every other run of characters one
// '_' (none at either end).
inline std::string CaseName(const std::string& text)
{
    std::string name;
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            name += char(c);
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "empty" : name;
}

// A value itself as a test name, where every byte counts ("a/b" and "a\b" differ): letters and
// digits kept, any other byte as _XX (its hexadecimal value); the empty value is "empty".
inline std::string ValueName(const std::string& value)
{
    std::string name;
    for (unsigned char c : value) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += char(c);
        } else {
            char hex[4];
            snprintf(hex, sizeof(hex), "_%02X", c);
            name += hex;
        }
    }
    return name.empty() ? "empty" : name;
}

} // namespace zarntest
