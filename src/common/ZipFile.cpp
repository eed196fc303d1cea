/*
 * Packs a folder into a zip archive and unpacks an archive into a folder. Both directions keep
 * their libzip handle in the shared base class, whose destructor releases it when an exception
 * cuts the work short. Packing only registers entries while it walks the folder; the explicit
 * close() at the end writes the archive and reports errors. Unpacking handles entries in archive
 * order, lets EntryTarget turn each name into a target path, copies the data in blocks, and then
 * restores permissions, with folders left until last.
 */
#include "common/ZipFile.h"

#include "common/EntryTarget.h"
#include "common/Logger.h"
#include "common/PackageFiles.h"
#include "common/System.h"
#include "common/ZipArchive.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace VelLox::PackageFiles {

namespace {

constexpr size_t copyBlockSize = 1024;
constexpr unsigned permissionBits = 07777;
// Unix mode bits sit in the upper 16 bits of the external attributes: 0644 is 0x1A4 and is stored
// as 0x01A40000.
constexpr int attributeShift = 16;

// Closes a descriptor on every way out.
class OutputFile
{
public:
    explicit OutputFile(int fd) : m_fd(fd) {}
    ~OutputFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool valid() const { return m_fd >= 0; }
    // write() may take only part of the data, so the loop advances until nothing is left. An
    // interrupted call is repeated; a return of 0 counts as failure, which keeps the loop from
    // spinning. On false, errno is left for the caller's message.
    bool writeAll(const char* data, size_t size)
    {
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= static_cast<size_t>(written);
        }
        return true;
    }
    bool close()
    {
        // The member is cleared first so that the destructor does not close the same number again,
        // which by then may belong to another file.
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

} // namespace

ZipFileBase::~ZipFileBase()
{
    // A destructor cannot report a failed close, so the handle is just discarded; package() calls
    // close() itself to get the error.
    if (m_zip && zip_close(m_zip) != 0)
        zip_discard(m_zip);
}

void ZipFileBase::close(const FileName& archive)
{
    // Ownership moves to the local variable, so the base destructor finds null and does not
    // release the handle twice, even when this method throws.
    struct zip* archiveHandle = m_zip;
    m_zip = nullptr;
    if (zip_close(archiveHandle) != 0) {
        // Copied before zip_discard frees the handle that the text comes from.
        const std::string text = zip_strerror(archiveHandle);
        zip_discard(archiveHandle);
        throw PackagerException("Error writing " + archive.str() + ": " + text);
    }
}

ZipFilePackager::ZipFilePackager(const FileName& archive, const FileName& folder)
    : m_folder(folder), m_archive(archive)
{
}

void ZipFilePackager::package()
{
    int error = 0;
    // ZIP_TRUNCATE ignores the contents of an existing archive, so the result holds only what this
    // run adds.
    m_zip = zip_open(m_archive.str().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!m_zip)
        throw PackagerException("Error creating " + m_archive.str() + ZipArchive::errorText(error));

    namespace fs = std::filesystem;
    const std::string& base = m_folder.str();
    try {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(base)) {
            const std::string path = entry.path().string();
            // Strips the folder prefix and one leading slash: with base "/a/b", "/a/b/c/d.txt"
            // becomes "c/d.txt". The slash is tested because a base that ends in "/" leaves none
            // behind.
            std::string name = path.substr(std::min(base.size(), path.size()));
            if (!name.empty() && name.front() == '/')
                name.erase(0, 1);

            const fs::file_status status = entry.status();
            // Stays negative when a source or entry cannot be created, so the single check below
            // covers files and folders alike.
            zip_int64_t index = -1;
            if (status.type() == fs::file_type::directory) {
                // libzip ends the name of a folder entry with "/", which is how unpackage() tells
                // folders from files.
                index = zip_dir_add(m_zip, name.c_str(), ZIP_FL_ENC_UTF_8);
            } else if (status.type() == fs::file_type::regular) {
                // The data is read from the path when the archive is written at close.
                zip_source_t* source = zip_source_file(m_zip, path.c_str(), 0, -1);
                if (source) {
                    index = zip_file_add(m_zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
                    // A successful zip_file_add takes over the source; after a failure it must be
                    // freed here.
                    if (index < 0)
                        zip_source_free(source);
                }
            } else {
                throw PackagerException(
                    fmt::format("Unhandled file type: {}, file: {}", to_string(status.type()), path));
            }
            const zip_uint32_t attributes = (static_cast<zip_uint32_t>(status.permissions()) & permissionBits)
                                            << attributeShift;
            if (index < 0 || zip_file_set_external_attributes(m_zip, static_cast<zip_uint64_t>(index), 0,
                                                              ZIP_OPSYS_MACINTOSH, attributes) != 0)
                throw PackagerException("Error adding " + path + " to " + m_archive.str() + ": " +
                                        zip_strerror(m_zip));
        }
    } catch (const fs::filesystem_error& e) {
        throw PackagerException("Error reading folder " + base + " for " + m_archive.str() + ": " + e.what());
    }
    // Closing here rather than in the destructor turns a write error, or a source file that can no
    // longer be read, into an exception.
    close(m_archive);
}

ZipFileUnpackager::ZipFileUnpackager(const FileName& archive, const FileName& folder)
    : m_folder(folder), m_archive(archive)
{
}

ZipFileUnpackager::~ZipFileUnpackager()
{
    // Set only when unpackage() was left by an exception in the middle of an entry. This runs
    // before the base destructor, so the entry is closed before its archive.
    if (m_entry)
        zip_fclose(m_entry);
}

void ZipFileUnpackager::unpackage()
{
    if (!System::isFile(m_archive))
        throw PackagerException("File does not exist" + m_archive.str());
    int error = 0;
    m_zip = zip_open(m_archive.str().c_str(), ZIP_RDONLY, &error);
    if (!m_zip)
        throw PackagerException("Error opening " + m_archive.str() + ZipArchive::errorText(error));

    EntryTarget targets(m_folder, m_archive);
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    // The count is clamped at 0 because a negative error value would become a huge number in the
    // unsigned cast.
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(std::max<zip_int64_t>(count, 0));
         ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            continue;
        const std::string name = stat.name;
        const FileName target = targets.resolve(name);
        const bool isFolder = name.back() == '/';
        if (isFolder) {
            System::makeDirectory(target);
        } else {
            // A file entry can resolve to the destination folder itself, which cannot be opened as
            // a file.
            if (target.str() == m_folder.str())
                throw PackagerException("Error reading entry " + name + " of " + m_archive.str() +
                                        ": not a file name");
            targets.makeParent(target);
            m_entry = zip_fopen_index(m_zip, index, 0);
            if (!m_entry)
                throw PackagerException("Error opening entry " + name + " of " + m_archive.str() + ": " +
                                        zip_strerror(m_zip));
            // No following of a link put in place behind the check.
            OutputFile out(
                ::open(target.str().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (!out.valid())
                throw PackagerException("Error creating " + target.str() + ": " + std::strerror(errno));
            char block[copyBlockSize];
            zip_uint64_t copied = 0;
            // Reads no more than the declared size: 2500 bytes arrive in blocks of at most 1024,
            // 1024 and 452 when each read is filled. Data that stops earlier raises an exception
            // instead of leaving a short file unnoticed.
            while (copied < stat.size) {
                const zip_int64_t read =
                    zip_fread(m_entry, block, std::min<zip_uint64_t>(copyBlockSize, stat.size - copied));
                if (read <= 0)
                    throw PackagerException("Error reading entry " + name + " of " + m_archive.str() + ": " +
                                            (read < 0 ? zip_file_strerror(m_entry) : "data ends early"));
                if (!out.writeAll(block, static_cast<size_t>(read)))
                    throw PackagerException("Error writing " + target.str() + ": " + std::strerror(errno));
                copied += static_cast<zip_uint64_t>(read);
            }
            // Closed explicitly because a delayed write error may show up only here, and the
            // destructor would ignore it.
            if (!out.close())
                throw PackagerException("Error writing " + target.str() + ": " + std::strerror(errno));
            zip_fclose(m_entry);
            // Cleared so that the destructor does not close the entry a second time.
            m_entry = nullptr;
        }

        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Without attributes the entry keeps the mode it was created with.
        if (zip_file_get_external_attributes(m_zip, index, 0, &opsys, &attributes) != 0)
            continue;
        if (opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_MACINTOSH) {
            zip_uint32_t mode = attributes >> attributeShift;
            // The upper half is empty, so the value is taken as a mode in the lower half: 0x1A4
            // shifted right gives 0, but used as it stands it is 0644.
            if (attributes <= 0xFFFF) {
                StaticLog::writeMessage(
                    StaticLog::LOGKEY_DEFAULT,
                    fmt::format("Fixing zip file attributes for {} in {}", name, target.str()),
                    ILogger::NOTICE);
                mode = attributes;
            }
            // Folder modes wait until the loop is over, since a folder without write permission
            // would block entries still to be created in it.
            if (isFolder)
                targets.deferFolderMode(target, EntryTarget::restorableMode(mode));
            else
                System::setAttributes(target, EntryTarget::restorableMode(mode));
        } else {
            // Attributes from other systems are not read as Unix modes; the entry is kept and only
            // a log message is written.
            LogServerFmtError(
                "Unable to set file permissions, opsys={},permissions={:#o} (see zip.h for definitions)",
                static_cast<unsigned>(opsys), attributes);
        }
    }
    targets.applyFolderModes();
}

} // namespace VelLox::PackageFiles
