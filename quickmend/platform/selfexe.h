#pragma once
// The running program's own executable file.
#include <string>

namespace HLX {

// The path of the running executable; false when it cannot be read.
bool GetOwnExecutablePath(std::string& path);

} // namespace HLX
