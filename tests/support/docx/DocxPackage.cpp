/*
 * Builds small .docx packages with libzip and looks for broken links between the parts of written
 * ones. The builder collects parts, types and relationships as strings, and the archive comes into
 * being only in `write`, so the chained calls must come before it. Reading works entry by entry:
 * each read opens the archive anew and discards the handle when done. The check takes the entry
 * names first, then the content types, then the XML parts one after another, and collects its
 * findings as text.
 */
#include "support/docx/DocxPackage.h"

#include "common/DocxPackage.h"
#include "common/XML.h"
#include "common/XML_Document.h"

#include <xercesc/dom/DOM.hpp>

#include <zip.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace VelLox::Test {

namespace {

// Namespace of the elements inside .rels parts. The next one marks attributes such as r:id in the
// parts that use a relationship, and is also the stem of the relationship type URIs.
const std::string relationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
const std::string officeRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string contentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";

// Keeps the trailing slash, so a file name can be put straight behind the result:
// "word/document.xml" gives "word/". "word/_rels/" gives itself, which is why a caller who wants
// the folder above cuts the last slash off first. A name without a slash gives an empty string.
std::string parentOf(const std::string& name)
{
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

struct ZipCloser
{
    // Discarding closes the archive without writing, which is enough for one opened read-only, and
    // frees the handle.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

std::unique_ptr<zip_t, ZipCloser> openZip(const std::filesystem::path& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        throw std::runtime_error("cannot open zip " + path.string());
    return std::unique_ptr<zip_t, ZipCloser>(archive);
}

} // namespace

const char* const wordNamespaces =
    "xmlns:wpc=\"http://schemas.microsoft.com/office/word/2010/wordprocessingCanvas\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" "
    "xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "mc:Ignorable=\"w14\"";

void writeZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, std::string>>& entries,
              const std::vector<std::string>& stored)
{
    int error = 0;
    // ZIP_TRUNCATE drops what an archive at this path held before, so old entries do not mix with
    // the new ones.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("cannot create zip " + path.string());
    for (const auto& [name, bytes] : entries) {
        // The final 0 leaves the bytes with the caller. libzip reads them no sooner than
        // zip_close, so `entries` must stay alive and unchanged until then; a copy made inside the
        // loop would be gone by that time.
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = source ? zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        // The archive owns the source only after a successful add, so here it is still ours to
        // free. zip_source_free accepts null, which covers a source that could not be made.
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name);
        }
        const bool store = std::find(stored.begin(), stored.end(), name) != stored.end();
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The file is written here, not by the calls above. After a failed close the archive is still
    // open, hence the discard before the throw.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("cannot write zip " + path.string());
    }
}

// The body goes in as it is, without escaping, so it must be well formed and use prefixes declared
// in wordNamespaces or in itself.
std::string DocxBuilder::document(const std::string& bodyXml)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document ") +
           wordNamespaces + "><w:body>" + bodyXml + "</w:body></w:document>";
}

// Replaces the whole body, so the last call counts, while parts, types and relationships add up.
DocxBuilder& DocxBuilder::body(const std::string& bodyXml)
{
    m_body = bodyXml;
    return *this;
}

// Give the name without a leading slash: `write` adds one for the content types. Naming an entry
// the builder makes itself, such as "word/document.xml", replaces that entry.
DocxBuilder& DocxBuilder::part(const std::string& name, const std::string& bytes,
                               const std::string& contentType)
{
    m_parts.emplace_back(name, bytes);
    if (!contentType.empty())
        m_overrides.emplace_back(name, contentType);
    return *this;
}

DocxBuilder& DocxBuilder::defaultType(const std::string& extension, const std::string& contentType)
{
    m_defaults.emplace_back(extension, contentType);
    return *this;
}

// The strings land in XML attributes unescaped, so an ampersand in a target must come already
// escaped. The type "image" becomes the URI officeRelationshipsNs + "/image".
DocxBuilder& DocxBuilder::relationship(const std::string& id, const std::string& type,
                                       const std::string& target, bool external)
{
    m_relationships += "<Relationship Id=\"" + id + "\" Type=\"" + officeRelationshipsNs + "/" + type +
                       "\" Target=\"" + target + "\"" + (external ? " TargetMode=\"External\"" : "") + "/>";
    return *this;
}

void DocxBuilder::write(const std::filesystem::path& path) const
{
    std::string types = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Types xmlns=\"" +
                        contentTypesNs +
                        "\"><Default Extension=\"rels\" "
                        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    for (const auto& [extension, type] : m_defaults)
        types += "<Default Extension=\"" + extension + "\" ContentType=\"" + type + "\"/>";
    types +=
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    for (const auto& [name, type] : m_overrides)
        types += "<Override PartName=\"/" + name + "\" ContentType=\"" + type + "\"/>";
    types += "</Types>";

    std::vector<std::pair<std::string, std::string>> entries = {
        {"[Content_Types].xml", types},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships xmlns=\"" +
             relationshipsNs + "\"><Relationship Id=\"rId1\" Type=\"" + officeRelationshipsNs +
             "/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml", document(m_body)},
        {"word/_rels/document.xml.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                                         "<Relationships xmlns=\"" +
                                             relationshipsNs + "\">" + m_relationships + "</Relationships>"},
    };
    // A part named like an entry already there takes its place instead of making a second entry of
    // that name; of two parts with the same name the later one wins.
    for (const auto& part : m_parts) {
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [&](const auto& entry) { return entry.first == part.first; });
        if (same != entries.end())
            same->second = part.second;
        else
            entries.push_back(part);
    }
    writeZip(path, entries);
}

std::string zipEntry(const std::filesystem::path& path, const std::string& name)
{
    const auto archive = openZip(path);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive.get(), name.c_str(), 0, &stat) != 0)
        throw std::runtime_error("no entry " + name + " in " + path.string());
    zip_file_t* file = zip_fopen(archive.get(), name.c_str(), 0);
    if (!file)
        throw std::runtime_error("cannot open entry " + name);
    // The buffer gets the unpacked size from the archive's directory, and a read that returns
    // fewer bytes, or -1, counts as an error below.
    std::string bytes(static_cast<std::size_t>(stat.size), '\0');
    const zip_int64_t got = zip_fread(file, bytes.data(), bytes.size());
    // Closed before the length is checked, so the throw does not leave the entry open.
    zip_fclose(file);
    if (got != static_cast<zip_int64_t>(bytes.size()))
        throw std::runtime_error("cannot read entry " + name);
    return bytes;
}

std::vector<std::string> zipEntryNames(const std::filesystem::path& path)
{
    const auto archive = openZip(path);
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i)
        names.emplace_back(zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0));
    return names;
}

std::vector<std::string> packageProblems(const std::filesystem::path& path)
{
    std::vector<std::string> problems;
    std::vector<std::string> names;
    // Without the names nothing else can be checked, so an archive that cannot be opened yields
    // this one problem.
    try {
        names = zipEntryNames(path);
    } catch (const std::exception& e) {
        return {e.what()};
    }
    const std::set<std::string> present(names.begin(), names.end());

    std::set<std::string> overrides;
    std::set<std::string> defaults;
    XML_Document types;
    // If the types cannot be read, the sets stay empty or half filled, and the loop below then
    // reports parts as untyped as well.
    try {
        types.fromBytes(zipEntry(path, "[Content_Types].xml"));
        for (const auto* element : types.findElements(contentTypesNs, "Override"))
            overrides.insert(XML_Document::attribute(element, "PartName"));
        for (const auto* element : types.findElements(contentTypesNs, "Default"))
            defaults.insert(XML_Document::attribute(element, "Extension"));
    } catch (const std::exception& e) {
        problems.push_back(std::string("[Content_Types].xml: ") + e.what());
    }

    for (const std::string& name : names) {
        if (name.ends_with("/") || name == "[Content_Types].xml")
            continue;
        const auto dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
        // An override names one part with a leading slash, a default an extension without its dot;
        // either is enough. "_rels/.rels" has the extension "rels".
        if (!overrides.count("/" + name) && !defaults.count(extension))
            problems.push_back(name + ": no content type");
        if (extension != "xml" && extension != "rels")
            continue;

        XML_Document part;
        try {
            part.fromBytes(zipEntry(path, name));
        } catch (const std::exception& e) {
            problems.push_back(name + ": " + e.what());
            continue;
        }
        const std::string folder = parentOf(name);
        if (extension == "rels") {
            // The part these relationships belong to lives one folder up.
            const std::string owner = parentOf(folder.substr(0, folder.size() - 1));
            // Targets are resolved against `owner`: "word/" for "word/_rels/document.xml.rels",
            // the empty root for "_rels/.rels". External targets lie outside the package and are
            // not looked up.
            for (const auto* relationship : part.findElements(relationshipsNs, "Relationship")) {
                if (XML_Document::attribute(relationship, "TargetMode") == "External")
                    continue;
                const std::string target = XML_Document::attribute(relationship, "Target");
                try {
                    if (!present.count(Docx::DocxPackage::resolveTarget(owner, target)))
                        problems.push_back(name + ": target " + target + " missing");
                } catch (const Docx::DocxException& e) {
                    problems.push_back(name + ": " + e.what());
                }
            }
            continue;
        }
        std::set<std::string> ids;
        // For "word/document.xml" this is "word/_rels/document.xml.rels". A part without such an
        // entry keeps an empty id set, so each id it uses is reported as missing.
        const std::string relsName = folder + "_rels/" + name.substr(folder.size()) + ".rels";
        if (present.count(relsName)) {
            XML_Document rels;
            rels.fromBytes(zipEntry(path, relsName));
            for (const auto* relationship : rels.findElements(relationshipsNs, "Relationship"))
                ids.insert(XML_Document::attribute(relationship, "Id"));
        }
        xercesc::DOMDocument* dom = part.getDomDocument();
        xercesc::DOMNodeList* elements = dom->getElementsByTagName(u"*");
        // The list is live: its length is counted once, its items are then read in order.
        const XMLSize_t count = elements->getLength();
        for (XMLSize_t i = 0; i < count; ++i) {
            const xercesc::DOMNamedNodeMap* attributes = elements->item(i)->getAttributes();
            for (XMLSize_t k = 0; k < attributes->getLength(); ++k) {
                const xercesc::DOMNode* attribute = attributes->item(k);
                // The namespace decides, not the local name. The declaration xmlns:r is itself an
                // attribute but belongs to the xmlns namespace, so it is passed over.
                if (XML_Document::namespaceUri(attribute) != officeRelationshipsNs)
                    continue;
                const std::string id = XML::xmlChToUtf8(attribute->getNodeValue());
                if (!ids.count(id))
                    problems.push_back(name + ": relationship " + id + " missing");
            }
        }
    }
    return problems;
}

} // namespace VelLox::Test
