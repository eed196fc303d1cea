#pragma once

#include "common/FileName.h"

#include <cstdint>
#include <sys/stat.h>

namespace VelLox {

// The status of one path, taken once at construction with symbolic links followed; never refreshed.
class FileInfo
{
public:
    explicit FileInfo(const FileName& path);

    bool exists() const { return m_exists; }
    std::uint64_t getSize() const;
    // Seconds since the Unix epoch.
    std::int64_t getModifiedTime() const;
    // The birth time where the file system records one, else the modification time.
    std::int64_t getCreatedTime() const;
    bool isFile() const;

private:
    bool m_exists = false;
    struct statx m_status = {};
};

} // namespace VelLox
