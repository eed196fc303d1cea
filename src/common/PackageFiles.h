#pragma once

#include "common/Exception.h"

#include <filesystem>
#include <string>

namespace VelLox {
class FileName;
}

// Zip and tar packages of folder trees: package documents before upload and after download, and zipped
// crash reports. Each function runs on the caller's thread and raises PackagerException on failure; a
// partly written archive or a partly filled folder stays on disk.
namespace VelLox::PackageFiles {

class PackagerException : public Exception
{
public:
    explicit PackagerException(const std::string& text) : Exception(text) {}
};

// "none", "regular", "directory", ... as the standard file types are named; "implementation-defined(n)"
// for any other value.
std::string to_string(std::filesystem::file_type type);

// Zips the folder's contents (not the folder itself) into `archive`, replacing it.
void packZipFile(const FileName& archive, const FileName& folder);
// Unzips `archive` into `folder`, making the folders needed. An entry that would land outside the folder
// (absolute name, "..", or through a symbolic link) is refused; set-user, set-group and sticky bits are
// not restored.
void unpackZipFile(const FileName& archive, const FileName& folder);
// Tars the folder's tree under the name "." into `archive`, replacing it.
void packTarFile(const FileName& archive, const FileName& folder);
// Untars `archive` into `folder` with the same refusals as unpackZipFile.
void unpackTarFile(const FileName& archive, const FileName& folder);

} // namespace VelLox::PackageFiles
