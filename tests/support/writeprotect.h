#pragma once
// Makes a file or folder refuse writes to this process for the life of the object. Without root the
// write permission bits are cleared; root passes those by, so it sets the immutable flag instead,
// which refuses everyone (EPERM). Either is undone when the object goes.
#include <string>

namespace zarntest {

class WriteProtect {
public:
    explicit WriteProtect(const std::string& path);
    ~WriteProtect();
    WriteProtect(const WriteProtect&) = delete;
    WriteProtect& operator=(const WriteProtect&) = delete;

    // False when neither way is available here; why() then says what stood in the way.
    bool ok() const { return m_how != How::None; }
    const std::string& why() const { return m_why; }

private:
    enum class How { None, Mode, Immutable };
    std::string m_path;
    How m_how = How::None;
    unsigned m_mode = 0;
    std::string m_why;
};

} // namespace zarntest
