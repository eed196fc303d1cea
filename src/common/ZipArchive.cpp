/*
 * Reads single entries of a zip archive into memory and rewrites an archive with some entries
 * changed. An object holds one read-only libzip handle from construction to destruction, and
 * listing, lookup and reading share it. rewrite() is static and opens a writable handle of its
 * own. Failures reported by libzip become the class's exception types, with the library's text in
 * the message.
 */
#include "common/ZipArchive.h"

#include <zip.h>

#include <fmt/format.h>

#include <memory>

namespace VelLox::PackageFiles {

namespace {

// The caller owns the handle and must end it with zip_close or zip_discard.
struct zip* openArchive(const FileName& archive, int flags)
{
    int error = 0;
    struct zip* handle = zip_open(archive.str().c_str(), flags, &error);
    if (!handle)
        throw ZipArchive::NotAnArchive(
            fmt::format("Cannot open {}: {}", archive.str(), ZipArchive::errorText(error)));
    return handle;
}

// Closes a zip file entry on every way out.
struct EntryCloser
{
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

std::string ZipArchive::errorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied before zip_error_fini.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

void ZipArchive::checkEntryName(const std::string& name)
{
    bool bad = name.empty() || name.front() == '/' || name.front() == '\\';
    std::size_t start = 0;
    // Compares whole components, with both slashes as separators: "a/../b" is refused at its
    // second component, while "a..b" passes. After a trailing slash, start equals the size and the
    // last component is empty; going further would make compare throw.
    while (!bad && start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
        bad = name.compare(start, end - start, "..") == 0;
        start = end + 1;
    }
    if (bad)
        throw BadEntryName(fmt::format("Refused zip entry name \"{}\"", name));
}

ZipArchive::ZipArchive(const FileName& archive) : m_path(archive), m_zip(openArchive(archive, ZIP_RDONLY)) {}

ZipArchive::~ZipArchive()
{
    // The handle was opened read-only, so there is nothing to write and discarding it is enough.
    zip_discard(m_zip);
}

std::vector<std::string> ZipArchive::entryNames() const
{
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // An entry without a retrievable name is skipped, so positions in the result need not
        // match archive indexes.
        if (const char* name = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), 0))
            names.emplace_back(name);
    }
    return names;
}

bool ZipArchive::hasEntry(const std::string& name) const
{
    return zip_name_locate(m_zip, name.c_str(), 0) >= 0;
}

std::string ZipArchive::read(const std::string& name, std::size_t cap) const
{
    checkEntryName(name);
    const zip_int64_t index = zip_name_locate(m_zip, name.c_str(), 0);
    if (index < 0)
        throw MissingEntry(fmt::format("No entry {} in {}", name, m_path.str()));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE))
        throw NotAnArchive(
            fmt::format("Cannot read entry {} of {}: {}", name, m_path.str(), zip_strerror(m_zip)));
    // Checked before the buffer is allocated, so a huge declared size costs no memory.
    if (stat.size > cap)
        throw EntryTooLarge(fmt::format("Entry {} of {} unpacks to {} bytes, more than {}", name,
                                        m_path.str(), stat.size, cap));
    std::unique_ptr<zip_file_t, EntryCloser> file(
        zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0));
    if (!file)
        throw NotAnArchive(
            fmt::format("Cannot open entry {} of {}: {}", name, m_path.str(), zip_strerror(m_zip)));
    // The size is the header's word: read one byte more to see whether the data holds to it.
    std::string bytes(static_cast<std::size_t>(stat.size) + 1, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const zip_int64_t got = zip_fread(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0)
            throw NotAnArchive(fmt::format("Cannot read entry {} of {}: {}", name, m_path.str(),
                                           zip_file_strerror(file.get())));
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    // With a declared size of 10 the buffer holds 11 bytes: a full buffer means too much data,
    // fewer than 10 bytes mean too little, and exactly 10 passes.
    if (done != stat.size)
        throw NotAnArchive(
            fmt::format("Entry {} of {} is not as long as its header says", name, m_path.str()));
    bytes.resize(done);
    return bytes;
}

void ZipArchive::rewrite(const FileName& archive, const std::vector<Change>& changes)
{
    // All names are checked before the archive is opened, so one bad name stops the whole rewrite.
    for (const Change& change : changes)
        checkEntryName(change.first);
    // libzip writes the new archive to a temporary file beside the old one and renames it over the old
    // one at close; entries left alone are copied packed, as they are.
    struct zip* handle = openArchive(archive, 0);
    // Always throws. The message is built first because zip_strerror reads from the handle that
    // zip_discard frees; discarding drops all pending changes.
    const auto fail = [&](const std::string& what) {
        const std::string text = fmt::format("{} {}: {}", what, archive.str(), zip_strerror(handle));
        zip_discard(handle);
        throw WriteFailed(text);
    };
    for (const Change& change : changes) {
        // The bytes stay with the caller until the archive is closed below.
        zip_source_t* source = zip_source_buffer(handle, change.second.data(), change.second.size(), 0);
        if (!source)
            fail("Cannot prepare");
        const zip_int64_t index = zip_name_locate(handle, change.first.c_str(), 0);
        // The two calls report success differently: replace returns 0, add returns the new index.
        // On success the archive owns the source; on failure it stays ours and must be freed.
        const bool done = index >= 0
                              ? zip_file_replace(handle, static_cast<zip_uint64_t>(index), source, 0) == 0
                              : zip_file_add(handle, change.first.c_str(), source, ZIP_FL_ENC_UTF_8) >= 0;
        if (!done) {
            zip_source_free(source);
            fail("Cannot change " + change.first + " in");
        }
    }
    // A successful zip_close frees the handle; after a failed one it is still ours, and fail()
    // discards it.
    if (zip_close(handle) != 0)
        fail("Cannot write");
}

} // namespace VelLox::PackageFiles
