#pragma once

#include "common/Exception.h"
#include "common/FileName.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct zip;

namespace VelLox::PackageFiles {

// Single entries of a zip archive, read into memory and written back, without unpacking anything to
// disk. Entry names that are absolute or hold a ".." component are refused.
class ZipArchive
{
public:
    // Every failure; callers that only need to know whether the archive was readable catch this one.
    class Exception : public VelLox::Exception
    {
    public:
        explicit Exception(const std::string& text) : VelLox::Exception(text) {}
    };
    // No file, or a file that is no zip archive or a damaged one.
    class NotAnArchive : public Exception
    {
    public:
        using Exception::Exception;
    };
    class MissingEntry : public Exception
    {
    public:
        using Exception::Exception;
    };
    // The entry unpacks to more than the caller allows.
    class EntryTooLarge : public Exception
    {
    public:
        using Exception::Exception;
    };
    class BadEntryName : public Exception
    {
    public:
        using Exception::Exception;
    };
    // The new archive could not be written; the old one is still in place.
    class WriteFailed : public Exception
    {
    public:
        using Exception::Exception;
    };

    // An entry's new content: it replaces the entry of that name, or is added after the others.
    using Change = std::pair<std::string, std::string>;

    // Opens for reading; NotAnArchive when it cannot.
    explicit ZipArchive(const FileName& archive);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    const FileName& path() const { return m_path; }
    std::vector<std::string> entryNames() const;
    bool hasEntry(const std::string& name) const;
    // The unpacked bytes of the entry; EntryTooLarge when they would be more than `cap`.
    std::string read(const std::string& name, std::size_t cap) const;

    // Writes the archive anew beside itself with the changes applied, every other entry copied unchanged
    // (its packed bytes, in its place), and renames the new one over it. On failure the archive is left as
    // it was.
    static void rewrite(const FileName& archive, const std::vector<Change>& changes);

    // libzip's text for one of its error codes.
    static std::string errorText(int code);
    // BadEntryName for an empty, absolute or ".."-holding name.
    static void checkEntryName(const std::string& name);

private:
    FileName m_path;
    struct zip* m_zip = nullptr;
};

} // namespace VelLox::PackageFiles
