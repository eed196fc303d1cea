#pragma once

#include "common/Exception.h"
#include "common/FileName.h"

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace VelLox {

class XML_Document;

namespace PackageFiles {
class ZipArchive;
}

namespace Docx {

inline constexpr char wordNs[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr char officeRelationshipsNs[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr char packageRelationshipsNs[] =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr char contentTypesNs[] = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr char markupCompatibilityNs[] = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// A Word document that cannot be worked on: not a Word package, a part missing or not well formed, a
// snippet refused. Zip failures come as PackageFiles::ZipArchive::Exception.
class DocxException : public Exception
{
public:
    explicit DocxException(const std::string& text) : Exception(text) {}
};

// A Word (.docx) package opened for editing: its parts are read from the zip one at a time, under a size
// cap, parsed on first use, and written back together by commit(), which leaves every part nobody
// changed as it was packed.
class DocxPackage
{
public:
    // Far above the parts of any real document; a part unpacking to more is refused.
    static constexpr std::size_t s_defaultPartCap = std::size_t(256) << 20;

    struct Relationship
    {
        std::string id;
        std::string type; // the full type URI
        std::string target;
        bool external = false;
    };

    // Opens the package; zip errors as ZipArchive throws them.
    explicit DocxPackage(const FileName& path, std::size_t partCap = s_defaultPartCap);
    ~DocxPackage();
    DocxPackage(const DocxPackage&) = delete;
    DocxPackage& operator=(const DocxPackage&) = delete;

    const FileName& path() const { return m_path; }
    // The main document part named by the package relationships ("word/document.xml").
    const std::string& mainPart() const { return m_mainPart; }

    bool hasPart(const std::string& name) const;
    // The part's bytes, changed or new ones as they are now.
    std::string bytes(const std::string& name) const;
    // The parsed part, the same object on every call; DocxException when it is missing or not well
    // formed.
    XML_Document& xml(const std::string& name);
    // The part is written at commit.
    void changed(const std::string& name);
    // A new part (or new bytes for one), typed with `contentType` unless a default of its extension
    // already gives that type.
    void addPart(const std::string& name, const std::string& bytes, const std::string& contentType);
    // A name no part has yet: `folder` + `stem` + a number + `extension` (".png").
    std::string freePartName(const std::string& folder, const std::string& stem,
                             const std::string& extension) const;

    // "word/_rels/document.xml.rels" for "word/document.xml".
    static std::string relationshipsPart(const std::string& part);
    // The part a relative (or "/"-rooted) target names from `part`; DocxException when it leaves the
    // package or is no acceptable entry name.
    static std::string resolveTarget(const std::string& part, const std::string& target);
    // The target that names `targetPart` from `part`.
    static std::string relativeTarget(const std::string& part, const std::string& targetPart);

    std::vector<Relationship> relationships(const std::string& part);
    // Adds a relationship under an id the part does not use yet, and returns the id.
    std::string addRelationship(const std::string& part, const std::string& type, const std::string& target,
                                bool external);

    // The part's type from [Content_Types].xml (override, else the default of its extension); empty when
    // untyped.
    std::string contentType(const std::string& name);
    void setContentType(const std::string& name, const std::string& type);

    // Writes the changed and added parts into the package (written beside it, renamed over it).
    void commit();

private:
    FileName m_path;
    std::size_t m_partCap;
    std::unique_ptr<PackageFiles::ZipArchive> m_zip;
    std::set<std::string> m_entries;
    std::string m_mainPart;
    std::map<std::string, std::unique_ptr<XML_Document>> m_xml;
    std::map<std::string, std::string> m_newBytes;
    // Parts to write, in the order they were first changed or added.
    std::vector<std::string> m_changed;
};

} // namespace Docx
} // namespace VelLox
