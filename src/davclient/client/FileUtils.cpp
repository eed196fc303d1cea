/*
 * Keeps local copies comparable with the cached server objects they came from: dates and write
 * permissions go onto a file or a whole package tree, and a later look at size and times tells
 * whether the copy was changed. That comparison works only if updateFileTime or settlePackageTimes
 * stamped the entries before. Server facts come from properties the objects already hold. The
 * other helpers swap an archive for its unpacked content, turn server names into paths that stay
 * below a root, and answer questions about cached folders by walking down or up the tree.
 */
#include "davclient/client/FileUtils.h"

#include "common/DateTime.h"
#include "common/Exception.h"
#include "common/FileInfo.h"
#include "common/PackageFiles.h"
#include "common/StringUtil.h"
#include "common/System.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/DavDocument.h"
#include "davlib/WebDavNames.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

namespace VelLox::DavClient {

namespace {

namespace fs = std::filesystem;
namespace Names = WebDAV::PropertyNames;

std::optional<std::string> propertyText(const std::shared_ptr<const DavObject>& object,
                                        const std::string& name)
{
    if (!object->hasProperty(name))
        return std::nullopt;
    // The lookup raises when it finds nothing, so a failure after a positive test also ends as an
    // absent value instead of reaching the caller.
    try {
        return object->getPropertyString(name);
    } catch (const VelLox::Exception&) {
        return std::nullopt;
    }
}

// The local file's own time wins over the server's.
std::optional<std::string> modificationText(const std::shared_ptr<const DavObject>& object)
{
    if (auto text = propertyText(object, Names::FileModified))
        return text;
    return propertyText(object, Names::GetLastModified);
}

// The whole text must be the number: "12 KB" stops short of the end and is refused, as are a
// leading blank or plus sign. For 16 unsigned bits "65535" is read, while "65536" and "-1" give
// nothing.
template <typename Number> std::optional<Number> parseNumber(const std::string& text)
{
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

void stampDates(const FileName& path, const std::optional<DateTime>& modified,
                const std::optional<DateTime>& created)
{
    if (modified)
        System::setFileModifyTime(path, *modified);
    if (created)
        System::setFileCreatedTime(path, *created);
}

// Every entry below a package folder, depth first; links are listed as entries of their own and never
// followed (a link's time would be its target's, which may lie outside the package).
template <typename Visit> bool forEachPackageEntry(const FileName& package, Visit visit)
{
    std::error_code error;
    // Without skip_permission_denied an unreadable subfolder is an error that ends the loop;
    // isModified needs this to notice a tree it could not see whole.
    for (fs::recursive_directory_iterator it(package.str(), fs::directory_options::none, error), end;
         !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (error)
            return false;
        // A visitor that has seen enough ends the walk, which still counts as success; false is
        // kept for a tree that could not be read.
        if (!visit(it->path(), fs::is_symlink(status)))
            return true;
    }
    return !error;
}

bool isPackageFolder(const std::shared_ptr<DavObject>& object, const FileName& local)
{
    std::error_code error;
    // Both conditions matter: a package whose local copy is a plain file, or absent, is handled
    // like a single file.
    return object->hasProperty(Names::CompositeFileType) && fs::is_directory(local.str(), error);
}

constexpr auto s_allWriteBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

// The process's file-creation mask, read without changing it (umask() would, for every thread at once).
fs::perms creationMask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0)
            continue;
        try {
            // In "Umask:" followed by a tab and "0022", stoul skips the tab and reads base 8,
            // giving group and others write.
            return static_cast<fs::perms>(std::stoul(line.substr(6), nullptr, 8) & 0777);
        } catch (const std::exception&) {
            break;
        }
    }
    // With no readable mask 022 is assumed, so that writableBits gives the owner alone write
    // permission.
    return fs::perms::group_write | fs::perms::others_write;
}

// A working copy becomes writable as a new file of the user would be (the creation mask decides for the
// group), but never for others: it holds a server document under the user's name.
fs::perms writableBits()
{
    // Mask 022 leaves the owner's bit only; mask 002 leaves the owner's and the group's.
    return fs::perms::owner_write | (fs::perms::group_write & ~creationMask());
}

void changeWritePermission(const FileName& path, bool writable)
{
    std::error_code error;
    fs::path root(path.str());
    if (!fs::exists(root, error))
        return;
    const auto added = writable ? writableBits() : fs::perms::none;
    // An entry that refuses the change is passed over; the walk goes on.
    const auto change = [&](const fs::path& entry, fs::perm_options nofollow) {
        std::error_code ignored;
        // Bits about to be granted are not taken first, so an entry that has them keeps them
        // throughout; for read-only `added` is empty and all three go.
        fs::permissions(entry, s_allWriteBits & ~added, fs::perm_options::remove | nofollow, ignored);
        if (writable)
            fs::permissions(entry, added, fs::perm_options::add | nofollow, ignored);
    };
    // The root itself may be a link and is followed; links inside the tree are not, as their
    // targets may lie elsewhere.
    change(root, fs::perm_options{});
    if (!fs::is_directory(root, error))
        return;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error))
        change(it->path(), fs::perm_options::nofollow);
}

using Unpacker = void (*)(const FileName&, const FileName&);

// The archive must move aside first because its content is unpacked to the very path it occupied.
void unpack(const FileName& file, Unpacker unpacker, bool deletionMustSucceed)
{
    const std::string failure = "Error unpacking " + file.getBaseName();
    FileName temporary = System::getNoOverwriteFilename(FileName(file.str() + ".tmp"));
    if (!System::moveFile(file, temporary))
        throw VelLox::Exception(failure);
    unpacker(temporary, file);
    // The deletion stands first in the condition so that it is tried in either case; the flag only
    // decides whether its failure is raised.
    if (!System::deleteFile(temporary) && deletionMustSucceed)
        throw VelLox::Exception(failure);
}

} // namespace

namespace FileUtils {

void updateFileTime(const std::shared_ptr<DavObject>& object, const FileName& local)
{
    std::optional<DateTime> modified, created;
    if (auto text = modificationText(object))
        modified = DateTime::fromRfc1123(*text);
    if (auto text = propertyText(object, Names::FileCreated))
        created = DateTime::fromRfc1123(*text);
    // A package's entries first and at every depth: a change inside it is then seen by its time alone.
    if (isPackageFolder(object, local))
        forEachPackageEntry(local, [&](const fs::path& entry, bool link) {
            if (!link)
                stampDates(FileName(entry.string()), modified, created);
            return true;
        });
    stampDates(local, modified, created);
}

void settlePackageTimes(const FileName& local)
{
    const FileInfo info(local);
    std::error_code error;
    if (!info.exists() || !fs::is_directory(local.str(), error))
        return;
    // The time the upload recorded is the folder's own: its entries take it, as a download gives them.
    const DateTime recorded(info.getModifiedTime());
    // The folder's time was read before this walk, so every entry gets one and the same value.
    forEachPackageEntry(local, [&](const fs::path& entry, bool link) {
        if (!link)
            System::setFileModifyTime(FileName(entry.string()), recorded);
        return true;
    });
    System::setFileModifyTime(local, recorded);
}

void makeReadonly(const FileName& path)
{
    changeWritePermission(path, false);
}

void makeWriteable(const FileName& path)
{
    changeWritePermission(path, true);
}

bool isModified(const std::shared_ptr<DavObject>& object, const FileName& local)
{
    FileInfo info(local);
    if (!info.exists())
        return false;
    // A package is a folder on disk, whose own size says nothing about its content, so only times
    // are compared for it.
    if (!object->hasProperty(Names::CompositeFileType)) {
        if (auto length = propertyText(object, Names::GetContentLength)) {
            auto size = parseNumber<std::int64_t>(*length);
            // A length that is no number counts as changed, while an absent one merely skips this
            // test. "-1" becomes the largest unsigned value in the cast and matches no real size.
            if (!size || static_cast<std::uint64_t>(*size) != info.getSize())
                return true;
        }
    }
    // Without a server time nothing can prove the copy unchanged, so it counts as changed.
    auto modified = modificationText(object);
    if (!modified)
        return true;
    const auto stamp = DateTime::fromRfc1123(*modified).toTimeT();
    // The test is for equality, not for a later time: a copy replaced by an older file is noticed
    // too.
    if (info.getModifiedTime() != stamp)
        return true;
    if (!isPackageFolder(object, local))
        return false;
    // A package is changed in place, as programs save it: a file written, added or removed inside
    // changes that file's time or its folder's, not the package folder's own. A tree that cannot be read
    // whole counts as changed.
    bool changed = false;
    const bool read = forEachPackageEntry(local, [&](const fs::path& entry, bool link) {
        if (link)
            return true;
        // The first entry with another time settles the answer and stops the walk.
        changed = FileInfo(FileName(entry.string())).getModifiedTime() != stamp;
        return !changed;
    });
    // After an early stop `read` is still true, so `changed` carries that result and `!read`
    // covers a walk that broke off.
    return changed || !read;
}

void unTarPackage(const FileName& file)
{
    // Here a temporary archive that cannot be deleted is tolerated; unTarFile differs only in
    // raising an error for it.
    unpack(file, &PackageFiles::unpackTarFile, false);
}

void unZipPackage(const FileName& file)
{
    unpack(file, &PackageFiles::unpackZipFile, true);
}

void unTarFile(const FileName& file)
{
    unpack(file, &PackageFiles::unpackTarFile, true);
}

std::int64_t fileSizeOnServer(const std::shared_ptr<DavObject>& object)
{
    auto length = propertyText(object, Names::GetContentLength);
    return length ? parseNumber<std::int64_t>(*length).value_or(0) : 0;
}

std::string safePathComponent(const std::string& serverName)
{
    // The special names are caught whole because the loop below would let them through: "." and
    // ".." hold no character it replaces. A name such as "a/b" becomes "a%2Fb" there.
    if (serverName.empty())
        return "%00";
    if (serverName == ".")
        return "%2E";
    if (serverName == "..")
        return "%2E%2E";
    std::string result;
    result.reserve(serverName.size());
    for (const char c : serverName) {
        if (c == '/')
            result += "%2F";
        else if (c == '\0')
            result += "%00";
        else
            result += c;
    }
    return result;
}

// The comparison is on text alone: links are not resolved and neither path has to exist. Going
// element by element keeps "/data/ab" from passing as below "/data/a", which a plain prefix test
// would allow.
bool isPathBelow(const FileName& root, const FileName& path)
{
    const fs::path base = fs::path(root.str()).lexically_normal();
    const fs::path full = fs::path(path.str()).lexically_normal();
    auto inner = full.begin();
    for (auto outer = base.begin(); outer != base.end(); ++outer, ++inner) {
        // A trailing separator normalises to an empty last element.
        if (outer->empty() && std::next(outer) == base.end())
            return true;
        // The path ended before the root did, or differs from it at this element.
        if (inner == full.end() || *inner != *outer)
            return false;
    }
    return true;
}

FileName safeLocalPath(const FileName& root, const std::vector<std::string>& serverNames)
{
    FileName path = root;
    for (const std::string& name : serverNames)
        path.addPath(safePathComponent(name));
    // The finished path is checked as a whole, so the result does not rest on the escaping of
    // single names alone. An empty list gives the root itself, which passes.
    if (!isPathBelow(root, path))
        throw Exception("Path outside " + root.str() + ": " + path.str());
    return path;
}

} // namespace FileUtils

long long getTotalFileSize(const std::shared_ptr<DavObject>& object)
{
    // The folder stays locked while its children are summed and lock themselves in turn: folder
    // before child, the order DavObject asks for. The object must not be null.
    std::lock_guard lock(object->propertyMutex());
    auto collection = std::dynamic_pointer_cast<DavCollection>(object);
    if (!collection)
        return FileUtils::fileSizeOnServer(object);
    long long total = 0;
    // addFileSize calls back into getTotalFileSize, so subfolders are summed to any depth:
    // documents of 10 and 5 beside a subfolder holding 20 give 35.
    for (const auto& child : collection->getCollectionList())
        total = addFileSize(total, child);
    for (const auto& child : collection->getDocumentList())
        total = addFileSize(total, child);
    return total;
}

long long addFileSize(long long total, const std::shared_ptr<DavObject>& object)
{
    return total + getTotalFileSize(object);
}

bool isAdminFolder(const std::shared_ptr<const DavCollection>& collection)
{
    // The mark counts for everything below it, so the folder and then each ancestor is tested; a
    // null folder gives false.
    for (std::shared_ptr<const DavCollection> folder = collection; folder; folder = folder->getParent())
        if (folder->hasProperty(Names::AdminFolder))
            return true;
    return false;
}

bool someoneElsesFolder(const std::shared_ptr<const DavCollection>& collection, const std::string& user)
{
    if (!collection)
        return false;
    std::vector<std::string> parts;
    StringUtil::split(collection->getUrl().getUrlPath(), '/', parts);
    // The parts "Home", "user2", "Docs" give true for "user1". "Home" alone gives false, and the
    // size test keeps parts[1] valid.
    return parts.size() >= 2 && (parts[0] == "Trash" || parts[0] == "Home") && parts[1] != user;
}

bool SMTPDavObjectHelper::hasEmailProp(const std::shared_ptr<const DavObject>& object)
{
    return object && object->hasProperty(Extension::Smtp::EmailPropName);
}

std::uint16_t SMTPDavObjectHelper::getEmailProp(const std::shared_ptr<const DavObject>& object)
{
    if (!object)
        return 0;
    auto text = propertyText(object, Extension::Smtp::EmailPropName);
    // "70000" does not fit 16 bits and gives 0; hasEmailProp tells a stored 0 from an absent
    // property.
    return text ? parseNumber<std::uint16_t>(*text).value_or(0) : 0;
}

} // namespace VelLox::DavClient
