#pragma once

#include "common/FileName.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VelLox::DavClient {

class DavCollection;
class DavObject;

// Helpers that compare, stamp, protect and unpack local copies of cached server objects. None of them
// sends a request.
namespace FileUtils {

// Stamps the local copy with the server's dates; for a package, every entry below it too.
void updateFileTime(const std::shared_ptr<DavObject>& object, const FileName& local);
// After a package's upload: every entry below the folder takes the folder's own time, the one the upload
// recorded, so that the copy compares unchanged until something inside changes. Nothing for a file.
void settlePackageTimes(const FileName& local);
// Remove / add the write permissions of the file, or of a folder's whole tree. Removing takes all three;
// adding gives the owner's, the group's when the creation mask allows it, and never others'.
void makeReadonly(const FileName& path);
void makeWriteable(const FileName& path);
// Whether the local copy differs from the server's version in size or modification time; for a package,
// also when any entry below it has another time than the server's. False when nothing exists at `local`.
bool isModified(const std::shared_ptr<DavObject>& object, const FileName& local);
// Turn a downloaded package file into the folder of its name. The archive is unpacked safely: an entry
// that would land outside the folder is refused. Raise VelLox::Exception "Error unpacking <name>".
void unTarPackage(const FileName& file);
void unZipPackage(const FileName& file);
void unTarFile(const FileName& file);
// The server's length; 0 when absent or not a number.
std::int64_t fileSizeOnServer(const std::shared_ptr<DavObject>& object);
// A decoded server name made fit to be one local path component: "/" and NUL become "%2F" and "%00",
// the names "." and ".." become "%2E" and "%2E%2E", the empty name "%00"; any other name is unchanged,
// so the working copies of ordinary names keep their places.
std::string safePathComponent(const std::string& serverName);
// Whether `path` is `root` or lies below it, once "." and ".." are resolved in both texts.
bool isPathBelow(const FileName& root, const FileName& path);
// `root` followed by every server name made safe. Raises VelLox::Exception "Path outside <root>: <path>"
// when the result does not lie below `root`.
FileName safeLocalPath(const FileName& root, const std::vector<std::string>& serverNames);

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
