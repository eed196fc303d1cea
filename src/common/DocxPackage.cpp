/*
 * Keeps edits to a Word package in memory until commit() rewrites the zip. A part's content can
 * sit in the archive, in m_newBytes once it is added, or in a parsed tree in m_xml, and bytes()
 * decides which of them counts. A tree counts once its part is listed in m_changed, so code that
 * edits what xml() returns must also call changed(), or the edit is not written. Relationships and
 * content types are parts too, read and edited through the same xml() and changed().
 */
#include "common/DocxPackage.h"

#include "common/XML_Document.h"
#include "common/ZipArchive.h"

#include <xercesc/dom/DOM.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace VelLox::Docx {

namespace {

constexpr char contentTypesPart[] = "[Content_Types].xml";
constexpr char officeDocumentType[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr char emptyRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";

// The slash stays on, so the result can be put straight in front of a file name:
// "word/document.xml" gives "word/", and a name without a slash gives an empty string.
std::string folderOf(const std::string& part)
{
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string lowered(std::string text)
{
    // ASCII letters alone are changed, whatever the locale; other bytes, such as those of UTF-8
    // sequences, pass through.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// Extensions are compared without regard to case.
std::string extensionOf(const std::string& part)
{
    const auto dot = part.rfind('.');
    const auto slash = part.rfind('/');
    // A dot before the last slash belongs to a folder name: "a.b/c" has no extension, while
    // "_rels/.rels" has "rels".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return lowered(part.substr(dot + 1));
}

} // namespace

DocxPackage::DocxPackage(const FileName& path, std::size_t partCap)
    : m_path(path), m_partCap(partCap), m_zip(std::make_unique<PackageFiles::ZipArchive>(path))
{
    for (const std::string& name : m_zip->entryNames())
        m_entries.insert(name);
    if (!hasPart(contentTypesPart))
        throw DocxException(
            fmt::format("{} is no Word document: it has no {}", path.str(), contentTypesPart));
    // The empty part name stands for the package itself, whose relationships are in "_rels/.rels".
    // Should several internal ones have the main document type, the last one counts.
    for (const Relationship& relationship : relationships("")) {
        if (relationship.type == officeDocumentType && !relationship.external)
            m_mainPart = resolveTarget("", relationship.target);
    }
    if (m_mainPart.empty() || !hasPart(m_mainPart))
        throw DocxException(fmt::format("{} is no Word document: it has no main document part", path.str()));
}

// Defined here because the unique_ptr members need ZipArchive and XML_Document as complete types,
// and the header just declares them.
DocxPackage::~DocxPackage() = default;

bool DocxPackage::hasPart(const std::string& name) const
{
    return m_entries.count(name) || m_newBytes.count(name);
}

std::string DocxPackage::bytes(const std::string& name) const
{
    // A tree that was parsed but not marked changed is passed over, so reading a part does not
    // alter how it is written. The null test matters because xml() calls this function while its
    // new slot is still empty; an added part then falls through to m_newBytes.
    const auto parsed = m_xml.find(name);
    if (parsed != m_xml.end() && parsed->second &&
        std::find(m_changed.begin(), m_changed.end(), name) != m_changed.end())
        return parsed->second->toBytes(XML_Document::Layout::AsRead);
    const auto added = m_newBytes.find(name);
    if (added != m_newBytes.end())
        return added->second;
    return m_zip->read(name, m_partCap);
}

XML_Document& DocxPackage::xml(const std::string& name)
{
    // This creates an empty slot, so each failure below erases it again before throwing.
    // References into a std::map survive later insertions, which keeps `slot` usable.
    auto& slot = m_xml[name];
    if (!slot) {
        if (!hasPart(name)) {
            m_xml.erase(name);
            throw DocxException(fmt::format("{} has no part {}", m_path.str(), name));
        }
        auto document = std::make_unique<XML_Document>();
        try {
            document->fromBytes(bytes(name));
        } catch (const XML_Document::Exception& e) {
            m_xml.erase(name);
            throw DocxException(fmt::format("Part {} of {}: {}", name, m_path.str(), e.what()));
        } catch (...) {
            m_xml.erase(name);
            throw;
        }
        slot = std::move(document);
    }
    return *slot;
}

void DocxPackage::changed(const std::string& name)
{
    // Each name is listed once, so commit() hands over one change per part however often it was
    // edited.
    if (std::find(m_changed.begin(), m_changed.end(), name) == m_changed.end())
        m_changed.push_back(name);
}

void DocxPackage::addPart(const std::string& name, const std::string& bytes, const std::string& contentType)
{
    // Checked before any member is touched, so a refused name leaves the package as it was.
    PackageFiles::ZipArchive::checkEntryName(name);
    m_newBytes[name] = bytes;
    // A tree parsed from the old bytes would win over the new ones in bytes(). References that
    // xml() gave out for this part are invalid from here on.
    m_xml.erase(name);
    changed(name);
    if (!contentType.empty())
        setContentType(name, contentType);
}

std::string DocxPackage::freePartName(const std::string& folder, const std::string& stem,
                                      const std::string& extension) const
{
    // The name is not reserved: a second call before addPart() gives the same one. With
    // "image1.png" taken, the result is "image2.png".
    for (int number = 1;; ++number) {
        std::string name = fmt::format("{}{}{}{}", folder, stem, number, extension);
        if (!hasPart(name))
            return name;
    }
}

std::string DocxPackage::relationshipsPart(const std::string& part)
{
    const std::string folder = folderOf(part);
    return folder + "_rels/" + part.substr(folder.size()) + ".rels";
}

std::string DocxPackage::resolveTarget(const std::string& part, const std::string& target)
{
    const std::string path = target.starts_with("/") ? target.substr(1) : folderOf(part) + target;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The last piece ends at path.size(), which sets `start` one past it and ends the loop. From
    // "word/document.xml", the target "../media/a.png" becomes "word/../media/a.png"; "word" is
    // pushed and popped again, and "media/a.png" remains.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string piece = path.substr(start, end - start);
        if (piece == "..") {
            // Nothing is left to climb out of, so the target points above the package root.
            if (parts.empty())
                throw DocxException(fmt::format("Refused part \"{}\": it leaves the package", target));
            parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = end + 1;
    }
    std::string name;
    for (const std::string& piece : parts)
        name += (name.empty() ? "" : "/") + piece;
    try {
        PackageFiles::ZipArchive::checkEntryName(name);
    } catch (const PackageFiles::ZipArchive::BadEntryName& e) {
        throw DocxException(e.what());
    }
    return name;
}

std::string DocxPackage::relativeTarget(const std::string& part, const std::string& targetPart)
{
    const std::string folder = folderOf(part);
    // From "word/document.xml", "word/media/image1.png" becomes "media/image1.png". A part outside
    // that folder gets a rooted target instead of a chain of "..", and resolveTarget() reads both
    // forms back.
    if (!folder.empty() && targetPart.starts_with(folder))
        return targetPart.substr(folder.size());
    return "/" + targetPart;
}

std::vector<DocxPackage::Relationship> DocxPackage::relationships(const std::string& part)
{
    const std::string name = relationshipsPart(part);
    std::vector<Relationship> found;
    // Having no relationships is normal for a part, so this returns an empty list where xml()
    // would throw.
    if (!hasPart(name))
        return found;
    XML_Document& rels = xml(name);
    for (const xercesc::DOMElement* element : rels.findElements(packageRelationshipsNs, "Relationship")) {
        found.push_back({XML_Document::attribute(element, "Id"), XML_Document::attribute(element, "Type"),
                         XML_Document::attribute(element, "Target"),
                         XML_Document::attribute(element, "TargetMode") == "External"});
    }
    return found;
}

std::string DocxPackage::addRelationship(const std::string& part, const std::string& type,
                                         const std::string& target, bool external)
{
    const std::string name = relationshipsPart(part);
    if (!hasPart(name))
        addPart(name, emptyRelationships, {});
    std::set<std::string> used;
    for (const Relationship& relationship : relationships(part))
        used.insert(relationship.id);
    std::string id;
    // Counting starts after the number of ids in use: with rId1 to rId3 the first try is rId4, and
    // if that is taken the loop goes on to rId5. The empty `id` forces the first pass.
    for (std::size_t number = used.size() + 1; id.empty() || used.count(id); ++number)
        id = fmt::format("rId{}", number);

    XML_Document& rels = xml(name);
    xercesc::DOMElement* element = rels.createElement(packageRelationshipsNs, "Relationship");
    rels.setAttribute(element, "Id", id);
    rels.setAttribute(element, "Type", type);
    rels.setAttribute(element, "Target", target);
    if (external)
        rels.setAttribute(element, "TargetMode", "External");
    rels.documentElement()->appendChild(element);
    changed(name);
    return id;
}

std::string DocxPackage::contentType(const std::string& name)
{
    XML_Document& types = xml(contentTypesPart);
    // An override names one part and is looked at before the defaults by extension. PartName
    // starts with a slash, which part names in this class do not have.
    for (const xercesc::DOMElement* element : types.findElements(contentTypesNs, "Override")) {
        if (XML_Document::attribute(element, "PartName") == "/" + name)
            return XML_Document::attribute(element, "ContentType");
    }
    const std::string extension = extensionOf(name);
    for (const xercesc::DOMElement* element : types.findElements(contentTypesNs, "Default")) {
        if (lowered(XML_Document::attribute(element, "Extension")) == extension)
            return XML_Document::attribute(element, "ContentType");
    }
    return {};
}

void DocxPackage::setContentType(const std::string& name, const std::string& type)
{
    // A default that already gives this type is enough: a new ".png" part adds no override when
    // "png" is declared with the same type.
    if (contentType(name) == type)
        return;
    XML_Document& types = xml(contentTypesPart);
    changed(contentTypesPart);
    for (xercesc::DOMElement* element : types.findElements(contentTypesNs, "Override")) {
        if (XML_Document::attribute(element, "PartName") == "/" + name) {
            types.setAttribute(element, "ContentType", type);
            return;
        }
    }
    xercesc::DOMElement* element = types.createElement(contentTypesNs, "Override");
    types.setAttribute(element, "PartName", "/" + name);
    types.setAttribute(element, "ContentType", type);
    types.documentElement()->appendChild(element);
}

void DocxPackage::commit()
{
    // All bytes are gathered while the archive is still open, because bytes() may have to read
    // from it.
    std::vector<PackageFiles::ZipArchive::Change> changes;
    for (const std::string& name : m_changed)
        changes.emplace_back(name, bytes(name));
    // The reader goes first: the rewrite replaces the file it reads.
    m_zip.reset();
    PackageFiles::ZipArchive::rewrite(m_path, changes);
    m_zip = std::make_unique<PackageFiles::ZipArchive>(m_path);
    // Added parts are now entries of the zip, so the list is read again and the pending bytes can
    // go. The trees in m_xml stay, which keeps references from xml() valid after a commit.
    m_entries.clear();
    for (const std::string& name : m_zip->entryNames())
        m_entries.insert(name);
    m_newBytes.clear();
    m_changed.clear();
}

} // namespace VelLox::Docx
