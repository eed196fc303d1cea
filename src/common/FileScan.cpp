/*
 * Walks one folder with a directory_iterator and turns errors, on opening or advancing, into the
 * end position, so they look like the end of the list. hasItems() must be true before an entry is
 * read or next() is called.
 */
#include "common/FileScan.h"

#include "common/System.h"

namespace VelLox {

FileScan::FileScan(const FileName& folder)
{
    std::error_code error;
    m_current = std::filesystem::directory_iterator(folder.str(), error);
    if (error)
        m_current = m_end;
}

bool FileScan::hasItems() const
{
    return m_current != m_end;
}

void FileScan::next()
{
    std::error_code error;
    m_current.increment(error);
    if (error)
        m_current = m_end;
}

std::string FileScan::getName() const
{
    return m_current->path().filename().string();
}

FileName FileScan::getFullName() const
{
    return FileName(m_current->path().string());
}

bool FileScan::isFile() const
{
    return System::isFile(getFullName());
}

bool FileScan::isDir() const
{
    return System::isDir(getFullName());
}

bool FileScan::isRealDir() const
{
    std::error_code error;
    // is_symlink() looks at the entry itself, which isDir() cannot do since it follows links.
    return !m_current->is_symlink(error) && isDir();
}

} // namespace VelLox
