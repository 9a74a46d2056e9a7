#include "platform/selfexe.h"

#include <unistd.h>

#include <vector>

namespace HLX {

bool GetOwnExecutablePath(std::string& path)
{
    // readlink does not say when it cut the name: grow the buffer until the name fits with room to spare.
    for (size_t size = 256; size <= 65536; size *= 2) {
        std::vector<char> buffer(size);
        ssize_t got = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if ((size_t)got < buffer.size()) {
            path.assign(buffer.data(), (size_t)got);
            return true;
        }
    }
    return false;
}

} // namespace HLX
