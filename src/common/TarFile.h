#pragma once

#include "common/FileName.h"

#include <memory>

namespace VelLox::PackageFiles {

// Owns an open libtar handle; the destructor closes it.
class TarFileBase
{
public:
    TarFileBase();
    ~TarFileBase();
    TarFileBase(const TarFileBase&) = delete;
    TarFileBase& operator=(const TarFileBase&) = delete;

protected:
    struct Handle;
    std::unique_ptr<Handle> m_tar;
};

// Tars a folder tree: the folder becomes "." and its contents "./" plus their relative paths.
class TarFilePackager : public TarFileBase
{
public:
    TarFilePackager(const FileName& archive, const FileName& folder);
    void package();

private:
    FileName m_folder;
    FileName m_archive;
};

// Untars into a folder; see unpackTarFile.
class TarFileUnpackager : public TarFileBase
{
public:
    TarFileUnpackager(const FileName& archive, const FileName& folder);
    void unpackage();

private:
    FileName m_folder;
    FileName m_archive;
};

} // namespace VelLox::PackageFiles
