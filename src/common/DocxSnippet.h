#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace VelLox::Docx {

class DocxPackage;

// The body of a snippet document made ready to go into another document: its paragraphs and tables
// copied with the media, relationships, styles and numbering they use, under new names and ids in the
// destination. Sections, headers, footers, footnotes and comments stay behind.
class DocxSnippet
{
public:
    // Checks the snippet first: DocxException when one of its part names or internal targets leaves the
    // package or names no part; then the destination is left unchanged.
    DocxSnippet(DocxPackage& destination, DocxPackage& snippet);

    // Copies the blocks into the destination's main document, not yet placed in its tree; the parts,
    // relationships, styles and numbering they need are added to the destination package.
    std::vector<xercesc::DOMNode*> importBlocks();

private:
    // Every internal target of `part` stays inside the package; those with the `referenced` ids (all when
    // null), its styles and numbering, and everything they reach in turn exist.
    void check(const std::string& part, const std::set<std::string>* referenced, std::set<std::string>& seen);
    std::string copyPart(const std::string& part);
    void mapRelationships(std::vector<xercesc::DOMNode*>& blocks);
    std::vector<xercesc::DOMNode*> importStyles(const std::vector<xercesc::DOMNode*>& blocks);
    void importNumbering(const std::vector<xercesc::DOMNode*>& nodes);
    void renumberIds(const std::vector<xercesc::DOMNode*>& blocks);
    // The destination part of the main document's relationship of this type (".../styles"), made from the
    // snippet's part root when the destination has none; empty when neither has one.
    std::string relatedPart(const std::string& type, const std::string& contentType);

    DocxPackage& m_destination;
    DocxPackage& m_snippet;
    std::map<std::string, std::string> m_copied;
};

} // namespace VelLox::Docx
