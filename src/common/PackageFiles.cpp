/*
 * Offers zip and tar packing as free functions, so callers need neither archive class. Each
 * function builds a packager or unpackager for one archive and folder, runs it to completion and
 * destroys it before returning, so no state passes between calls.
 */
#include "common/PackageFiles.h"

#include "common/FileName.h"
#include "common/TarFile.h"
#include "common/ZipFile.h"

namespace VelLox::PackageFiles {

std::string to_string(std::filesystem::file_type type)
{
    using std::filesystem::file_type;
    switch (type) {
    case file_type::none:
        return "none";
    case file_type::regular:
        return "regular";
    case file_type::directory:
        return "directory";
    case file_type::symlink:
        return "symlink";
    case file_type::block:
        return "block";
    case file_type::character:
        return "character";
    case file_type::fifo:
        return "fifo";
    case file_type::socket:
        return "socket";
    case file_type::unknown:
        return "unknown";
    case file_type::not_found:
        return "not_found";
    }
    // The standard lets implementations add file types of their own, which end up here with their
    // number. The std:: qualifier is needed, as this function hides the standard one.
    return "implementation-defined(" + std::to_string(static_cast<int>(type)) + ")";
}

void packZipFile(const FileName& archive, const FileName& folder)
{
    ZipFilePackager(archive, folder).package();
}

void unpackZipFile(const FileName& archive, const FileName& folder)
{
    ZipFileUnpackager(archive, folder).unpackage();
}

void packTarFile(const FileName& archive, const FileName& folder)
{
    TarFilePackager(archive, folder).package();
}

void unpackTarFile(const FileName& archive, const FileName& folder)
{
    TarFileUnpackager(archive, folder).unpackage();
}

} // namespace VelLox::PackageFiles
