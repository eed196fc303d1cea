#pragma once

#include "common/FileName.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VelLox::DavClient {

class DavCollection;
class DavObject;

// Helpers that compare, stamp, protect and unpack local copies of cached server objects. None of them
// sends a request.
namespace FileUtils {

// Stamps the local copy with the server's dates; for a package, each entry directly inside it.
void updateFileTime(const std::shared_ptr<DavObject>& object, const FileName& local);
// Remove / add the write permissions (0222) of the file, or of a folder's whole tree.
void makeReadonly(const FileName& path);
void makeWriteable(const FileName& path);
// Whether the local copy differs from the server's version in size or modification time; false when
// nothing exists at `local`.
bool isModified(const std::shared_ptr<DavObject>& object, const FileName& local);
// Turn a downloaded package file into the folder of its name. The archive is unpacked safely: an entry
// that would land outside the folder is refused. Raise VelLox::Exception "Error unpacking <name>".
void unTarPackage(const FileName& file);
void unZipPackage(const FileName& file);
void unTarFile(const FileName& file);
// The server's length; 0 when absent or not a number.
std::int64_t fileSizeOnServer(const std::shared_ptr<DavObject>& object);

} // namespace FileUtils

// A document's length, or the sum over a folder's cached tree; no request.
long long getTotalFileSize(const std::shared_ptr<DavObject>& object);
long long addFileSize(long long total, const std::shared_ptr<DavObject>& object);
bool isAdminFolder(const std::shared_ptr<const DavCollection>& collection);
// A folder below another user's home or trash folder.
bool someoneElsesFolder(const std::shared_ptr<const DavCollection>& collection, const std::string& user);

// The e-mail notification setting of an object.
class SMTPDavObjectHelper
{
public:
    static bool hasEmailProp(const std::shared_ptr<const DavObject>& object);
    // 0 when absent or not an unsigned 16-bit number.
    static std::uint16_t getEmailProp(const std::shared_ptr<const DavObject>& object);
};

} // namespace VelLox::DavClient
