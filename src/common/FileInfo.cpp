/*
 * Makes one statx call at construction and answers every later question from that record; after a
 * failed call, sizes and times read 0 and isFile() is false.
 */
#include "common/FileInfo.h"

#include <fcntl.h>

namespace VelLox {

FileInfo::FileInfo(const FileName& path)
{
    m_exists = statx(AT_FDCWD, path.str().c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
                     &m_status) == 0;
}

std::uint64_t FileInfo::getSize() const
{
    return m_exists ? m_status.stx_size : 0;
}

std::int64_t FileInfo::getModifiedTime() const
{
    return m_exists ? m_status.stx_mtime.tv_sec : 0;
}

std::int64_t FileInfo::getCreatedTime() const
{
    if (!m_exists)
        return 0;
    // stx_mask tells which fields the kernel filled in, so the birth time counts only when its bit
    // is set.
    return (m_status.stx_mask & STATX_BTIME) ? m_status.stx_btime.tv_sec : m_status.stx_mtime.tv_sec;
}

bool FileInfo::isFile() const
{
    return m_exists && S_ISREG(m_status.stx_mode);
}

} // namespace VelLox
