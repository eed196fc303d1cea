#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Word documents for tests, made from XML strings, and the checks every written document must pass.
namespace VelLox::Test {

// Entries in the order given; each is deflated unless its name is in `stored`.
void writeZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, std::string>>& entries,
              const std::vector<std::string>& stored = {});

// The namespace declarations of a main document part, for the root element of a part built by hand.
extern const char* const wordNamespaces;

// A minimal .docx: content types, package relationships, the main document with the given body, and the
// document's relationships. Parts and relationships added go in as given.
class DocxBuilder
{
public:
    // The part word/document.xml around the body's XML.
    static std::string document(const std::string& bodyXml);

    DocxBuilder& body(const std::string& bodyXml);
    // A part with its type, as an override in [Content_Types].xml (none when `contentType` is empty).
    DocxBuilder& part(const std::string& name, const std::string& bytes, const std::string& contentType = {});
    // A default type for an extension ("png", "image/png").
    DocxBuilder& defaultType(const std::string& extension, const std::string& contentType);
    // A relationship of the main document; `type` is the last word of the type URI ("image", "footer").
    DocxBuilder& relationship(const std::string& id, const std::string& type, const std::string& target,
                              bool external = false);
    void write(const std::filesystem::path& path) const;

private:
    std::string m_body = "<w:p><w:r><w:t>text</w:t></w:r></w:p>";
    std::vector<std::pair<std::string, std::string>> m_parts;
    std::vector<std::pair<std::string, std::string>> m_overrides;
    std::vector<std::pair<std::string, std::string>> m_defaults;
    std::string m_relationships;
};

// The unpacked bytes of one entry, or throws std::runtime_error.
std::string zipEntry(const std::filesystem::path& path, const std::string& name);
// Entry names in archive order.
std::vector<std::string> zipEntryNames(const std::filesystem::path& path);

// What is wrong with a written .docx, empty when nothing: every XML part well formed, every relationship
// id an XML part uses (r:id, r:embed, r:link ...) defined in its relationships, every internal target
// present, and every part typed in [Content_Types].xml.
std::vector<std::string> packageProblems(const std::filesystem::path& path);

} // namespace VelLox::Test
