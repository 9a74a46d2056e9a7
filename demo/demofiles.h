#pragma once
// Writing the demo's folders and files. Each call returns false on the first failure and says in
// *error what could not be written and why, so the demo programs report it themselves.
#include <string>

#include "support/testdata.h"

namespace zarndemo {

// Creates path and the folders missing above it.
bool MakeDemoDirs(const std::string& path, std::string* error);
// Writes bytes as the whole file at path; its folder must exist.
bool WriteDemoFile(const std::string& path, const std::string& bytes, std::string* error);
// Writes every file of files below dir, creating the folders they need.
bool WriteDemoTree(const std::string& dir, const zarntest::Tree& files, std::string* error);

} // namespace zarndemo
