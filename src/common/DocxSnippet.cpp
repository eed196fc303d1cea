/*
 * Copies the body of one Word package into another, along with what the copied blocks depend on.
 * The constructor checks the snippet's relationships and parses its styles and numbering, so that
 * a bad snippet is refused before the destination changes. importBlocks() then imports the blocks
 * and passes them through relationships, styles, numbering and ids in turn; each step adds what
 * the destination lacks and rewrites the references in the copies. The blocks are returned without
 * being placed in the body, which is left to the caller. m_copied remembers the parts already
 * carried over, for as long as the object lives.
 */
#include "common/DocxSnippet.h"

#include "common/DocxPackage.h"
#include "common/XML.h"
#include "common/XML_Document.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <sstream>

namespace VelLox::Docx {

namespace {

// Ends in a slash, so a short name such as "styles" or "numbering" can be appended to give the
// full type.
const std::string relationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr char stylesContentType[] =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml";
constexpr char numberingContentType[] =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";
constexpr char relationshipsContentType[] = "application/vnd.openxmlformats-package.relationships+xml";
constexpr char drawingNs[] = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";

// Calls `visit` on every element of the subtree, the root included.
void forEachElement(xercesc::DOMNode* root, const std::function<void(xercesc::DOMElement*)>& visit)
{
    if (root->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
        return;
    visit(static_cast<xercesc::DOMElement*>(root));
    for (xercesc::DOMNode* child = root->getFirstChild(); child;) {
        // Taken before the visit, so the walk goes on even if `visit` removes the child from its
        // parent.
        xercesc::DOMNode* next = child->getNextSibling();
        forEachElement(child, visit);
        child = next;
    }
}

bool isWord(const xercesc::DOMNode* node, const char* localName)
{
    return XML_Document::namespaceUri(node) == wordNs && XML_Document::localName(node) == localName;
}

// Looks the attribute up by namespace, so the prefix a document uses for WordprocessingML does not
// matter. The DOM gives an empty string for a missing attribute.
std::string wordValue(const xercesc::DOMElement* element, const char* name)
{
    return XML::xmlChToUtf8(
        element->getAttributeNS(XML::toXmlString(wordNs).c_str(), XML::toXmlString(name).c_str()));
}

void setWordValue(XML_Document& document, xercesc::DOMElement* element, const char* name,
                  const std::string& value)
{
    const std::u16string uri = XML::toXmlString(wordNs);
    const std::u16string local = XML::toXmlString(name);
    // Changes an attribute that exists and does not add one. Writing under its qualified name
    // keeps the prefix the source used, where a fixed "w:" could be unbound.
    if (xercesc::DOMAttr* attribute = element->getAttributeNodeNS(uri.c_str(), local.c_str()))
        document.setAttribute(element, XML_Document::qualifiedName(attribute), value);
}

// The relationship ids the subtree uses (r:id, r:embed, r:link ...), with the attributes holding them.
std::vector<xercesc::DOMAttr*> relationshipAttributes(xercesc::DOMNode* root)
{
    // The pointers are to the live attributes of the tree, so mapRelationships() can write the new
    // ids back through them. Matching by namespace covers whichever local name holds the id.
    std::vector<xercesc::DOMAttr*> found;
    forEachElement(root, [&](xercesc::DOMElement* element) {
        xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
        for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
            auto* attribute = static_cast<xercesc::DOMAttr*>(attributes->item(i));
            if (XML_Document::namespaceUri(attribute) == officeRelationshipsNs)
                found.push_back(attribute);
        }
    });
    return found;
}

std::vector<std::string> words(const std::string& text)
{
    // The stream splits at any run of white space, the form in which mc:Ignorable lists its
    // prefixes.
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// Declares on the destination's root the prefixes the copied nodes use and it lacks, as the source
// declared them (never a made-up prefix); a prefix the destination binds otherwise is declared on the
// copied node itself. Prefixes the source let readers ignore are ignorable in the destination too.
void declarePrefixes(XML_Document& destination, const XML_Document& source,
                     const std::vector<xercesc::DOMNode*>& nodes)
{
    xercesc::DOMElement* root = destination.documentElement();
    const xercesc::DOMElement* sourceRoot = source.documentElement();
    const std::u16string markupCompatibility = XML::toXmlString(markupCompatibilityNs);
    const std::vector<std::string> sourceIgnorable = words(XML::xmlChToUtf8(
        sourceRoot->getAttributeNS(markupCompatibility.c_str(), XML::toXmlString("Ignorable").c_str())));
    for (xercesc::DOMNode* top : nodes) {
        forEachElement(top, [&](xercesc::DOMElement* element) {
            // Attributes can have prefixes of their own, so they are checked together with the
            // element's name.
            std::vector<const xercesc::DOMNode*> named = {element};
            const xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
            for (XMLSize_t i = 0; i < attributes->getLength(); ++i)
                named.push_back(attributes->item(i));
            for (const xercesc::DOMNode* node : named) {
                const XMLCh* prefix = node->getPrefix();
                const XMLCh* uri = node->getNamespaceURI();
                // Names without a prefix need no declaration here, xmlns attributes are
                // declarations themselves, and "xml" is bound by definition.
                if (!prefix || !uri || xercesc::XMLString::equals(prefix, xercesc::XMLUni::fgXMLNSString) ||
                    xercesc::XMLString::equals(prefix, xercesc::XMLUni::fgXMLString))
                    continue;
                const std::string name = XML::xmlChToUtf8(prefix);
                // Asked from the element, this finds declarations inside the copy, including one
                // put on `top` for an earlier node.
                const XMLCh* bound = element->lookupNamespaceURI(prefix);
                if (bound && xercesc::XMLString::equals(bound, uri))
                    continue;
                // The root is asked separately because imported blocks are not yet attached below
                // it, so a lookup from the element does not reach its declarations.
                const XMLCh* atRoot = root->lookupNamespaceURI(prefix);
                if (atRoot && xercesc::XMLString::equals(atRoot, uri))
                    continue;
                // A prefix unknown at the root is declared there once for all copies. If the root
                // binds it to another URI, changing that would alter the meaning of existing
                // content, so the copied block carries the declaration.
                auto* declareOn = atRoot ? static_cast<xercesc::DOMElement*>(top) : root;
                if (top->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
                    continue;
                destination.setAttribute(declareOn, "xmlns:" + name, XML::xmlChToUtf8(uri));
                // The ignorable list belongs to the root, so it is extended just for prefixes
                // declared there, and if the root has a prefix for the markup compatibility
                // namespace.
                const XMLCh* mcPrefix = root->lookupPrefix(markupCompatibility.c_str());
                if (declareOn == root && mcPrefix &&
                    std::find(sourceIgnorable.begin(), sourceIgnorable.end(), name) !=
                        sourceIgnorable.end()) {
                    const std::string ignorable = XML::xmlChToUtf8(mcPrefix) + ":Ignorable";
                    const std::string now = XML_Document::attribute(root, ignorable);
                    // The list is separated by blanks: "w14" followed by a new "w15" becomes "w14
                    // w15".
                    destination.setAttribute(root, ignorable, now.empty() ? name : now + " " + name);
                }
            }
        });
    }
}

std::string folderOf(const std::string& part)
{
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

int numberOr(const std::string& text, int fallback)
{
    // std::stoi reads leading digits and ignores the rest, so "12a" gives 12. Text without a
    // number, or a number beyond int, throws and gives the fallback.
    try {
        return std::stoi(text);
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace

DocxSnippet::DocxSnippet(DocxPackage& destination, DocxPackage& snippet)
    : m_destination(destination), m_snippet(snippet)
{
    XML_Document& document = m_snippet.xml(m_snippet.mainPart());
    // A set, so an id used many times in the body is checked once.
    std::set<std::string> ids;
    for (xercesc::DOMElement* body : document.findElements(wordNs, "body")) {
        for (const xercesc::DOMAttr* attribute : relationshipAttributes(body))
            ids.insert(XML::xmlChToUtf8(attribute->getValue()));
    }
    const std::vector<DocxPackage::Relationship> relationships =
        m_snippet.relationships(m_snippet.mainPart());
    for (const std::string& id : ids) {
        // An id used in the body without a relationship behind it could not be mapped later, when
        // the destination would already be partly changed.
        if (std::none_of(relationships.begin(), relationships.end(),
                         [&](const auto& r) { return r.id == id; }))
            throw DocxException(fmt::format("Snippet {}: no relationship {}", m_snippet.path().str(), id));
    }
    std::set<std::string> seen;
    check(m_snippet.mainPart(), &ids, seen);
}

// Follows the relationships of `part` into the parts they name. `referenced` limits the first
// level to ids the body uses; deeper levels get null, because copyPart() copies every internal
// target of a copied part.
void DocxSnippet::check(const std::string& part, const std::set<std::string>* referenced,
                        std::set<std::string>& seen)
{
    for (const DocxPackage::Relationship& relationship : m_snippet.relationships(part)) {
        // External targets are addresses and name no part in the package.
        if (relationship.external)
            continue;
        const std::string target = DocxPackage::resolveTarget(part, relationship.target);
        // Styles and numbering are found by relationship type and not by an id in the body, so
        // they are checked even when no id refers to them.
        const bool definitions = relationship.type == relationshipTypes + "styles" ||
                                 relationship.type == relationshipTypes + "numbering";
        // What the body does not use, such as settings or a theme, is not imported, so a broken
        // target there does no harm.
        if (referenced && !referenced->count(relationship.id) && !definitions)
            continue;
        if (!m_snippet.hasPart(target))
            throw DocxException(fmt::format("Snippet {}: relationship {} names no part",
                                            m_snippet.path().str(), relationship.id));
        // Read now: a part that is not well formed refuses the snippet before the document changes.
        if (definitions)
            m_snippet.xml(target);
        // Parts may refer to each other in a circle; a part already seen is not entered again,
        // which ends the recursion.
        if (seen.insert(target).second)
            check(target, nullptr, seen);
    }
}

std::vector<xercesc::DOMNode*> DocxSnippet::importBlocks()
{
    XML_Document& source = m_snippet.xml(m_snippet.mainPart());
    XML_Document& destination = m_destination.xml(m_destination.mainPart());
    std::vector<xercesc::DOMNode*> blocks;
    for (xercesc::DOMElement* body : source.findElements(wordNs, "body")) {
        for (xercesc::DOMElement* child : XML_Document::childElements(body)) {
            // Other children of the body, the closing section properties among them, are not
            // taken.
            if (isWord(child, "p") || isWord(child, "tbl") || isWord(child, "sdt"))
                blocks.push_back(destination.importNode(source, child));
        }
        // Just the first body is imported.
        break;
    }
    // What stays behind: section properties, and references into footnotes and comments.
    for (xercesc::DOMNode* block : blocks) {
        // Collected during the walk and removed after it, so the tree does not change while it is
        // being walked.
        std::vector<xercesc::DOMElement*> dropped;
        forEachElement(block, [&](xercesc::DOMElement* element) {
            for (const char* name : {"sectPr", "footnoteReference", "endnoteReference", "commentRangeStart",
                                     "commentRangeEnd", "commentReference"}) {
                if (isWord(element, name))
                    dropped.push_back(element);
            }
        });
        for (xercesc::DOMElement* element : dropped) {
            if (element->getParentNode())
                element->getParentNode()->removeChild(element);
        }
    }
    declarePrefixes(destination, source, blocks);
    mapRelationships(blocks);
    // Copied styles can refer to lists as well, so styles are imported before numbering and their
    // nodes are searched for list references together with the blocks. importStyles() has marked
    // its part as changed by then; the bytes are made at commit, so the later edits are still
    // included.
    std::vector<xercesc::DOMNode*> numbered = blocks;
    const std::vector<xercesc::DOMNode*> styles = importStyles(blocks);
    numbered.insert(numbered.end(), styles.begin(), styles.end());
    importNumbering(numbered);
    renumberIds(blocks);
    m_destination.changed(m_destination.mainPart());
    return blocks;
}

// Copies a part and, through its relationships, the parts it needs, and returns the name it has in
// the destination.
std::string DocxSnippet::copyPart(const std::string& part)
{
    // A picture used in several places is copied once, and each use gets the same name.
    const auto known = m_copied.find(part);
    if (known != m_copied.end())
        return known->second;
    const std::string folder = folderOf(part);
    std::string file = part.substr(folder.size());
    std::string extension;
    if (const auto dot = file.rfind('.'); dot != std::string::npos) {
        extension = file.substr(dot);
        file.erase(dot);
    }
    // The old number goes, so that a new one can take its place: "word/media/image7.png" leaves
    // the stem "image", and with image1 and image2 taken in the destination the copy is
    // "word/media/image3.png".
    while (!file.empty() && file.back() >= '0' && file.back() <= '9')
        file.pop_back();
    const std::string name = m_destination.freePartName(folder, file, extension);
    // Recorded before the relationships are followed: a part that leads back to this one then
    // finds the name instead of copying without end.
    m_copied[part] = name;
    m_destination.addPart(name, m_snippet.bytes(part), m_snippet.contentType(part));

    // Its own relationships keep their ids (its content names them); internal targets are copied too.
    const std::string rels = DocxPackage::relationshipsPart(part);
    if (m_snippet.hasPart(rels)) {
        // The targets are rewritten in the snippet's own parsed tree, which is serialised below
        // and not marked as changed. m_copied keeps this object from doing it twice for a part,
        // which would resolve targets that already name destination parts.
        XML_Document& relationships = m_snippet.xml(rels);
        for (xercesc::DOMElement* element :
             relationships.findElements(packageRelationshipsNs, "Relationship")) {
            if (XML_Document::attribute(element, "TargetMode") == "External")
                continue;
            const std::string target =
                copyPart(DocxPackage::resolveTarget(part, XML_Document::attribute(element, "Target")));
            // Targets are relative to the part's folder and the copied target may have a new name.
            // A copy "word/charts/chart2.xml" that uses "word/embeddings/data1.xlsx" gets the
            // target "/word/embeddings/data1.xlsx".
            relationships.setAttribute(element, "Target", DocxPackage::relativeTarget(name, target));
        }
        const std::string newRels = DocxPackage::relationshipsPart(name);
        m_destination.addPart(newRels, relationships.toBytes(XML_Document::Layout::AsRead), {});
        // Most packages type relationship parts by a default for "rels"; an override is added
        // where the destination gives no type.
        if (m_destination.contentType(newRels).empty())
            m_destination.setContentType(newRels, relationshipsContentType);
    }
    return name;
}

// Gives each relationship the blocks use a counterpart on the destination's main part and puts the
// new ids into the blocks. The old ids cannot stay, as the destination may use the same ones for
// something else.
void DocxSnippet::mapRelationships(std::vector<xercesc::DOMNode*>& blocks)
{
    const std::vector<DocxPackage::Relationship> relationships =
        m_snippet.relationships(m_snippet.mainPart());
    XML_Document& destination = m_destination.xml(m_destination.mainPart());
    // From old to new id, so two pictures that share "rId4" in the snippet share one new
    // relationship as well.
    std::map<std::string, std::string> newIds;
    for (xercesc::DOMNode* block : blocks) {
        for (xercesc::DOMAttr* attribute : relationshipAttributes(block)) {
            const std::string id = XML::xmlChToUtf8(attribute->getValue());
            auto mapped = newIds.find(id);
            if (mapped == newIds.end()) {
                const auto relationship = std::find_if(relationships.begin(), relationships.end(),
                                                       [&](const auto& r) { return r.id == id; });
                if (relationship == relationships.end())
                    throw DocxException(
                        fmt::format("Snippet {}: no relationship {}", m_snippet.path().str(), id));
                std::string target = relationship->target;
                // An external target, such as the address of a hyperlink, is kept as written. An
                // internal one is copied, and its target is expressed from the destination's main
                // part, which may lie in another folder than the snippet's.
                if (!relationship->external)
                    target = DocxPackage::relativeTarget(
                        m_destination.mainPart(),
                        copyPart(DocxPackage::resolveTarget(m_snippet.mainPart(), relationship->target)));
                mapped = newIds
                             .emplace(id, m_destination.addRelationship(m_destination.mainPart(),
                                                                        relationship->type, target,
                                                                        relationship->external))
                             .first;
            }
            destination.setAttribute(attribute->getOwnerElement(), XML_Document::qualifiedName(attribute),
                                     mapped->second);
        }
    }
}

// Finds the destination's part of this type, or creates an empty one if it has none and the
// snippet does. An empty result means there is no part to import into.
std::string DocxSnippet::relatedPart(const std::string& type, const std::string& contentType)
{
    const auto find = [&](DocxPackage& package) {
        for (const DocxPackage::Relationship& relationship : package.relationships(package.mainPart())) {
            if (relationship.type == relationshipTypes + type && !relationship.external)
                return DocxPackage::resolveTarget(package.mainPart(), relationship.target);
        }
        return std::string();
    };
    const std::string sourcePart = find(m_snippet);
    std::string part = find(m_destination);
    // The destination's own part is used when it has one; creating a part makes sense only if the
    // snippet has definitions to put in it.
    if (!part.empty() || sourcePart.empty() || !m_snippet.hasPart(sourcePart))
        return m_destination.hasPart(part) ? part : std::string();

    // A part of the snippet's root alone: its namespace declarations come along.
    XML_Document& source = m_snippet.xml(sourcePart);
    XML_Document copy;
    // Parsed again from bytes, so that emptying the root leaves the snippet's tree intact; its
    // definitions are still to be imported from there.
    copy.fromBytes(source.toBytes(XML_Document::Layout::AsRead));
    xercesc::DOMElement* copyRoot = copy.documentElement();
    // Everything below the root goes, document defaults included: only definitions that are asked
    // for are added afterwards.
    while (xercesc::DOMNode* child = copyRoot->getFirstChild())
        copyRoot->removeChild(child);
    // The name gets a number, "word/styles1.xml" for a main part in "word/" if that is free. The
    // relationship added below is what leads to it.
    part = m_destination.freePartName(folderOf(m_destination.mainPart()), type, ".xml");
    m_destination.addPart(part, copy.toBytes(XML_Document::Layout::AsRead), contentType);
    m_destination.addRelationship(m_destination.mainPart(), relationshipTypes + type,
                                  DocxPackage::relativeTarget(m_destination.mainPart(), part), false);
    return part;
}

std::vector<xercesc::DOMNode*> DocxSnippet::importStyles(const std::vector<xercesc::DOMNode*>& blocks)
{
    // Serves as a stack of style ids still to look at: first those the blocks name, then those the
    // copied styles name. Duplicates do no harm, since `present` stops the second one.
    std::vector<std::string> wanted;
    for (xercesc::DOMNode* block : blocks) {
        forEachElement(block, [&](xercesc::DOMElement* element) {
            if (isWord(element, "pStyle") || isWord(element, "rStyle") || isWord(element, "tblStyle"))
                wanted.push_back(wordValue(element, "val"));
        });
    }
    std::vector<xercesc::DOMNode*> imported;
    if (wanted.empty())
        return imported;
    const std::string part = relatedPart("styles", stylesContentType);
    if (part.empty())
        return imported;
    XML_Document& destination = m_destination.xml(part);
    // Ids the destination has. When relatedPart() has just created the part this is empty, and
    // each wanted style the snippet offers is copied.
    std::set<std::string> present;
    for (const xercesc::DOMElement* style : destination.findElements(wordNs, "style"))
        present.insert(wordValue(style, "styleId"));
    std::map<std::string, xercesc::DOMElement*> offered;
    XML_Document* source = nullptr;
    for (const DocxPackage::Relationship& relationship : m_snippet.relationships(m_snippet.mainPart())) {
        if (relationship.type == relationshipTypes + "styles" && !relationship.external)
            source = &m_snippet.xml(DocxPackage::resolveTarget(m_snippet.mainPart(), relationship.target));
    }
    if (!source)
        return imported;
    // emplace keeps the first style if an id occurs twice.
    for (xercesc::DOMElement* style : source->findElements(wordNs, "style"))
        offered.emplace(wordValue(style, "styleId"), style);

    // A style of the destination with the same id wins; those a copied style builds on come along.
    while (!wanted.empty()) {
        const std::string id = wanted.back();
        wanted.pop_back();
        const auto style = offered.find(id);
        if (present.count(id) || style == offered.end())
            continue;
        // Entered before the references are followed, because styles can form circles: w:next may
        // name the style itself, and linked paragraph and character styles name each other.
        // Copying "Heading1" based on a present "Normal" brings its linked "Heading1Char" along
        // but leaves "Normal" alone.
        present.insert(id);
        xercesc::DOMNode* copy = destination.importNode(*source, style->second);
        destination.documentElement()->appendChild(copy);
        imported.push_back(copy);
        for (xercesc::DOMElement* child : XML_Document::childElements(copy)) {
            if (isWord(child, "basedOn") || isWord(child, "next") || isWord(child, "link"))
                wanted.push_back(wordValue(child, "val"));
        }
    }
    if (!imported.empty()) {
        // The copies now sit in the styles part, which has a root and namespace declarations of
        // its own.
        declarePrefixes(destination, *source, imported);
        m_destination.changed(part);
    }
    return imported;
}

// A list takes two definitions: w:numId refers to a w:num, and that refers to a w:abstractNum
// holding the levels. Both are copied under new numbers, since equal numbers in the two documents
// mean different lists.
void DocxSnippet::importNumbering(const std::vector<xercesc::DOMNode*>& nodes)
{
    std::vector<xercesc::DOMElement*> references;
    for (xercesc::DOMNode* node : nodes) {
        forEachElement(node, [&](xercesc::DOMElement* element) {
            // The value 0 means no list and switches off numbering inherited from a style, so it
            // must stay 0.
            if (isWord(element, "numId") && wordValue(element, "val") != "0")
                references.push_back(element);
        });
    }
    if (references.empty())
        return;
    XML_Document* source = nullptr;
    for (const DocxPackage::Relationship& relationship : m_snippet.relationships(m_snippet.mainPart())) {
        if (relationship.type == relationshipTypes + "numbering" && !relationship.external)
            source = &m_snippet.xml(DocxPackage::resolveTarget(m_snippet.mainPart(), relationship.target));
    }
    if (!source)
        return;
    const std::string part = relatedPart("numbering", numberingContentType);
    XML_Document& destination = m_destination.xml(part);
    xercesc::DOMElement* root = destination.documentElement();

    // New numbers start above the highest in use: abstract definitions 0 and 3 make the next one
    // 4. List instances start at 1 because 0 is taken by the meaning "no list".
    int nextAbstract = 0;
    int nextNum = 1;
    xercesc::DOMElement* firstNum = nullptr;
    xercesc::DOMElement* afterNums = nullptr;
    for (xercesc::DOMElement* child : XML_Document::childElements(root)) {
        if (isWord(child, "abstractNum"))
            nextAbstract = std::max(nextAbstract, numberOr(wordValue(child, "abstractNumId"), 0) + 1);
        if (isWord(child, "num")) {
            nextNum = std::max(nextNum, numberOr(wordValue(child, "numId"), 0) + 1);
            firstNum = firstNum ? firstNum : child;
        }
        // This element comes last in the numbering part, so new list instances go in front of it.
        if (isWord(child, "numIdMacAtCleanup"))
            afterNums = child;
    }
    std::map<std::string, xercesc::DOMElement*> nums;
    std::map<std::string, xercesc::DOMElement*> abstracts;
    for (xercesc::DOMElement* child : XML_Document::childElements(source->documentElement())) {
        if (isWord(child, "num"))
            nums.emplace(wordValue(child, "numId"), child);
        if (isWord(child, "abstractNum"))
            abstracts.emplace(wordValue(child, "abstractNumId"), child);
    }

    // From old to new numbers. Paragraphs of one list keep sharing an instance, and instances
    // built on one abstract definition keep sharing that, so counting continues across them as it
    // did in the snippet.
    std::map<std::string, std::string> newNums;
    std::map<std::string, std::string> newAbstracts;
    std::vector<xercesc::DOMNode*> imported;
    for (xercesc::DOMElement* reference : references) {
        const std::string old = wordValue(reference, "val");
        auto mapped = newNums.find(old);
        if (mapped == newNums.end()) {
            const auto num = nums.find(old);
            if (num == nums.end())
                continue;
            auto* numCopy = static_cast<xercesc::DOMElement*>(destination.importNode(*source, num->second));
            for (xercesc::DOMElement* child : XML_Document::childElements(numCopy)) {
                if (!isWord(child, "abstractNumId"))
                    continue;
                const std::string oldAbstract = wordValue(child, "val");
                auto abstractMapped = newAbstracts.find(oldAbstract);
                if (abstractMapped == newAbstracts.end()) {
                    const auto abstract = abstracts.find(oldAbstract);
                    if (abstract == abstracts.end())
                        continue;
                    auto* abstractCopy =
                        static_cast<xercesc::DOMElement*>(destination.importNode(*source, abstract->second));
                    setWordValue(destination, abstractCopy, "abstractNumId", std::to_string(nextAbstract));
                    // Every abstract definition comes before the first list instance.
                    root->insertBefore(abstractCopy, firstNum ? firstNum : afterNums);
                    imported.push_back(abstractCopy);
                    // The number advances here, after the same value was written into the copy
                    // above.
                    abstractMapped = newAbstracts.emplace(oldAbstract, std::to_string(nextAbstract++)).first;
                }
                setWordValue(destination, child, "val", abstractMapped->second);
            }
            setWordValue(destination, numCopy, "numId", std::to_string(nextNum));
            // With no w:numIdMacAtCleanup, `afterNums` is null and the copy is appended at the
            // end.
            root->insertBefore(numCopy, afterNums);
            imported.push_back(numCopy);
            mapped = newNums.emplace(old, std::to_string(nextNum++)).first;
        }
        XML_Document& owner = reference->getOwnerDocument() == destination.getDomDocument()
                                  ? destination
                                  : m_destination.xml(m_destination.mainPart());
        setWordValue(owner, reference, "val", mapped->second);
    }
    if (!imported.empty()) {
        declarePrefixes(destination, *source, imported);
        m_destination.changed(part);
    }
}

void DocxSnippet::renumberIds(const std::vector<xercesc::DOMNode*>& blocks)
{
    // Bookmark and drawing ids are unique in a document: the copies take numbers above the destination's.
    XML_Document& destination = m_destination.xml(m_destination.mainPart());
    // The blocks are not in the body yet, so the searches below see the destination's own ids and
    // the results lie above all of them that can be read as numbers.
    int nextBookmark = 0;
    int nextDrawing = 1;
    for (const xercesc::DOMElement* bookmark : destination.findElements(wordNs, "bookmarkStart"))
        nextBookmark = std::max(nextBookmark, numberOr(wordValue(bookmark, "id"), 0) + 1);
    for (const xercesc::DOMElement* drawing : destination.findElements(drawingNs, "docPr"))
        nextDrawing = std::max(nextDrawing, numberOr(XML_Document::attribute(drawing, "id"), 0) + 1);
    // The start and end of a bookmark are tied together by their id, so both must get the same new
    // one: with 7 as the highest in the destination, a pair with id 0 becomes 8 at both ends.
    std::map<std::string, std::string> bookmarks;
    for (xercesc::DOMNode* block : blocks) {
        forEachElement(block, [&](xercesc::DOMElement* element) {
            if (isWord(element, "bookmarkStart") || isWord(element, "bookmarkEnd")) {
                auto mapped = bookmarks.find(wordValue(element, "id"));
                if (mapped == bookmarks.end())
                    mapped =
                        bookmarks.emplace(wordValue(element, "id"), std::to_string(nextBookmark++)).first;
                setWordValue(destination, element, "id", mapped->second);
            } else if (XML_Document::namespaceUri(element) == drawingNs &&
                       XML_Document::localName(element) == "docPr") {
                // Unlike a bookmark's, this id is an attribute without a namespace. Each drawing
                // takes the next number, even if two in the snippet had the same.
                destination.setAttribute(element, "id", std::to_string(nextDrawing++));
            }
        });
    }
}

} // namespace VelLox::Docx
