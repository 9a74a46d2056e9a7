#include "base/filehandle.h"

namespace HLX {

FileHandle::~FileHandle()
{
    Close();
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        Reset(other.m_file);
        other.m_file = nullptr;
    }
    return *this;
}

bool FileHandle::Close()
{
    if (!m_file)
        return true;
    FILE* file = m_file;
    m_file = nullptr;
    return fclose(file) == 0;
}

void FileHandle::Reset(FILE* file)
{
    if (file == m_file)
        return;
    Close();
    m_file = file;
}

} // namespace HLX
