#pragma once

#include "common/FileName.h"

struct zip;
struct zip_file;

namespace VelLox::PackageFiles {

// Owns an open libzip archive; the destructor closes one still open.
class ZipFileBase
{
public:
    ZipFileBase() = default;
    ~ZipFileBase();
    ZipFileBase(const ZipFileBase&) = delete;
    ZipFileBase& operator=(const ZipFileBase&) = delete;

protected:
    // Closes the archive, which is when libzip writes a new one; raises PackagerException when that
    // fails.
    void close(const FileName& archive);

    struct zip* m_zip = nullptr;
};

// Zips the contents of a folder. Entries are named by their path below the folder and carry their
// permission bits in the upper half of the external attributes (operating system "Macintosh").
class ZipFilePackager : public ZipFileBase
{
public:
    ZipFilePackager(const FileName& archive, const FileName& folder);
    void package();

private:
    FileName m_folder;
    FileName m_archive;
};

// Unzips into a folder; see unpackZipFile.
class ZipFileUnpackager : public ZipFileBase
{
public:
    ZipFileUnpackager(const FileName& archive, const FileName& folder);
    ~ZipFileUnpackager();
    void unpackage();

private:
    FileName m_folder;
    FileName m_archive;
    struct zip_file* m_entry = nullptr;
};

} // namespace VelLox::PackageFiles
