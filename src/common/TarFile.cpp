#include "common/TarFile.h"

#include "common/EntryTarget.h"
#include "common/PackageFiles.h"
#include "common/System.h"

#include <fcntl.h>
#include <libtar.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace VelLox::PackageFiles {

struct TarFileBase::Handle
{
    TAR* tar = nullptr;

    ~Handle()
    {
        if (tar) {
            releaseLongNames(tar);
            tar_close(tar);
        }
    }
    // Closes now; false when the close fails.
    bool close()
    {
        TAR* open = tar;
        tar = nullptr;
        releaseLongNames(open);
        return tar_close(open) == 0;
    }
    // The next th_read frees the long names of the last header read, but tar_close does not.
    static void releaseLongNames(TAR* open)
    {
        std::free(open->th_buf.gnu_longname);
        open->th_buf.gnu_longname = nullptr;
        std::free(open->th_buf.gnu_longlink);
        open->th_buf.gnu_longlink = nullptr;
    }
};

namespace {

constexpr int archiveMode = 0777;

std::string withErrno(const std::string& text, const FileName& archive)
{
    return text + archive.str() + ", errno=" + std::to_string(errno);
}

std::string fieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// The entry name as the archive holds it, without libtar's own rewriting, so that hostile names are seen.
std::string entryName(const TAR* tar)
{
    const tar_header& header = tar->th_buf;
    if (header.gnu_longname)
        return header.gnu_longname;
    const std::string name = fieldText(header.name, sizeof(header.name));
    if (std::strncmp(header.magic, TMAGIC, TMAGLEN - 1) == 0 && header.prefix[0] != '\0')
        return fieldText(header.prefix, sizeof(header.prefix)) + "/" + name;
    return name;
}

std::string linkName(const TAR* tar)
{
    const tar_header& header = tar->th_buf;
    if (header.gnu_longlink)
        return header.gnu_longlink;
    return fieldText(header.linkname, sizeof(header.linkname));
}

// A numeric header field: octal digits after optional spaces, ended by NUL, space or the field's end; or,
// with the high bit of its first byte set, the GNU base-256 form for sizes past 8 GiB. libtar's own reading
// (sscanf into an int) runs past a field without terminator and overflows on large sizes.
uint64_t numericField(const char* field, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(field);
    uint64_t value = 0;
    if (size > 0 && (bytes[0] & 0x80) != 0) {
        for (size_t i = 1; i < size; ++i) {
            if (value > (UINT64_MAX >> 8))
                return UINT64_MAX;
            value = (value << 8) | bytes[i];
        }
        return value;
    }
    size_t i = 0;
    while (i < size && bytes[i] == ' ')
        ++i;
    for (; i < size && bytes[i] >= '0' && bytes[i] <= '7'; ++i) {
        if (value > (UINT64_MAX >> 3))
            return UINT64_MAX;
        value = (value << 3) | (bytes[i] - '0');
    }
    return value;
}

// What an entry is, decided as libtar's TH_IS* tests do, but without their unbounded reads: the old-style
// folder mark (a regular entry whose name ends in "/") was found with strlen on a field that need not end.
struct EntryKind
{
    mode_t mode = 0;
    bool folder = false, hardLink = false, symbolicLink = false, character = false, block = false,
         fifo = false, regular = false;

    explicit EntryKind(const tar_header& header)
        : mode(static_cast<mode_t>(numericField(header.mode, sizeof(header.mode)) & 07777777))
    {
        const char type = header.typeflag;
        const size_t nameLength = strnlen(header.name, sizeof(header.name));
        folder = type == DIRTYPE || S_ISDIR(mode) ||
                 (type == AREGTYPE && nameLength > 0 && header.name[nameLength - 1] == '/');
        hardLink = type == LNKTYPE;
        symbolicLink = type == SYMTYPE || S_ISLNK(mode);
        character = type == CHRTYPE || S_ISCHR(mode);
        block = type == BLKTYPE || S_ISBLK(mode);
        fifo = type == FIFOTYPE || S_ISFIFO(mode);
        regular =
            type == REGTYPE || type == AREGTYPE || type == CONTTYPE || (S_ISREG(mode) && type != LNKTYPE);
    }
};

// Removes what stands where a new non-folder entry goes, as libtar's own extraction does.
void clearPlace(const FileName& target)
{
    struct stat status;
    if (lstat(target.str().c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
        ::unlink(target.str().c_str());
}

} // namespace

TarFileBase::TarFileBase() : m_tar(std::make_unique<Handle>()) {}

TarFileBase::~TarFileBase() = default;

TarFilePackager::TarFilePackager(const FileName& archive, const FileName& folder)
    : m_folder(folder), m_archive(archive)
{
}

void TarFilePackager::package()
{
    if (tar_open(&m_tar->tar, m_archive.str().c_str(), nullptr, O_WRONLY | O_CREAT | O_TRUNC, archiveMode,
                 0) != 0) {
        m_tar->tar = nullptr;
        throw PackagerException(withErrno("Error creating ", m_archive));
    }
    std::vector<char> folder(m_folder.str().begin(), m_folder.str().end());
    folder.push_back('\0');
    char root[] = ".";
    if (tar_append_tree(m_tar->tar, folder.data(), root) != 0)
        throw PackagerException(withErrno("Error adding tree to tar ", m_archive));
    // The two zero blocks that end an archive, so that every tar reader sees a complete one.
    if (tar_append_eof(m_tar->tar) != 0 || !m_tar->close())
        throw PackagerException(withErrno("Error writing ", m_archive));
}

TarFileUnpackager::TarFileUnpackager(const FileName& archive, const FileName& folder)
    : m_folder(folder), m_archive(archive)
{
}

void TarFileUnpackager::unpackage()
{
    if (tar_open(&m_tar->tar, m_archive.str().c_str(), nullptr, O_RDONLY, archiveMode, 0) != 0) {
        m_tar->tar = nullptr;
        throw PackagerException(withErrno("Error opening ", m_archive));
    }
    TAR* tar = m_tar->tar;
    EntryTarget targets(m_folder, m_archive);
    for (;;) {
        const int state = th_read(tar);
        if (state == 1)
            break;
        if (state != 0)
            throw PackagerException(withErrno("Error reading ", m_archive));

        const std::string name = entryName(tar);
        const tar_header& header = tar->th_buf;
        const EntryKind kind(header);
        const unsigned short mode = EntryTarget::restorableMode(kind.mode);
        if (kind.character || kind.block) {
            // Device nodes never belong in a document package.
            throw PackagerException("Unhandled file type: " +
                                    to_string(kind.character ? std::filesystem::file_type::character
                                                             : std::filesystem::file_type::block) +
                                    ", file: " + name);
        }
        if (kind.folder) {
            const FileName target = targets.resolve(name);
            System::makeDirectory(target);
            targets.deferFolderMode(target, mode);
            continue;
        }

        const FileName target = targets.resolve(name, kind.symbolicLink || kind.hardLink);
        if (target.str() == m_folder.str())
            throw PackagerException("Error reading entry " + name + " of " + m_archive.str() +
                                    ": not a file name");
        targets.makeParent(target);
        const std::string extractFailure = "Error extracting " + name + " from ";
        if (kind.hardLink) {
            const FileName source = targets.resolve(linkName(tar));
            clearPlace(target);
            if (::link(source.str().c_str(), target.str().c_str()) != 0)
                throw PackagerException(withErrno(extractFailure, m_archive));
        } else if (kind.symbolicLink) {
            clearPlace(target);
            if (::symlink(linkName(tar).c_str(), target.str().c_str()) != 0)
                throw PackagerException(withErrno(extractFailure, m_archive));
        } else if (kind.fifo) {
            clearPlace(target);
            if (::mkfifo(target.str().c_str(), mode) != 0)
                throw PackagerException(withErrno(extractFailure, m_archive));
        } else if (kind.regular) {
            // No following of a link put in place behind the check, and no waiting for a reader of a
            // FIFO that an earlier entry of the same name made: that open fails at once.
            const int fd = ::open(target.str().c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            if (fd < 0)
                throw PackagerException(withErrno(extractFailure, m_archive));
            bool ok = true;
            char block[T_BLOCKSIZE];
            for (size_t left = numericField(header.size, sizeof(header.size)); ok && left > 0;) {
                ok = tar_block_read(tar, block) == T_BLOCKSIZE;
                const size_t used = std::min<size_t>(left, T_BLOCKSIZE);
                ok = ok && ::write(fd, block, used) == static_cast<ssize_t>(used);
                left -= used;
            }
            const auto mtime = static_cast<time_t>(
                std::min<uint64_t>(numericField(header.mtime, sizeof(header.mtime)), INT64_MAX));
            const timespec times[2] = {{mtime, 0}, {mtime, 0}};
            ok = ok && ::fchmod(fd, mode) == 0 && ::futimens(fd, times) == 0;
            ok = ::close(fd) == 0 && ok;
            if (!ok)
                throw PackagerException(withErrno(extractFailure, m_archive));
        } else {
            throw PackagerException("Unhandled file type: " + to_string(std::filesystem::file_type::unknown) +
                                    ", file: " + name);
        }
    }
    targets.applyFolderModes();
    if (!m_tar->close())
        throw PackagerException(withErrno("Error reading ", m_archive));
}

} // namespace VelLox::PackageFiles
