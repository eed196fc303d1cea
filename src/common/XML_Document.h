#pragma once

#include "common/XML_Base.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
class DOMNode;
class DOMText;
XERCES_CPP_NAMESPACE_END

namespace VelLox {

class FileName;

// An XML document read into an editable tree and written back as it was read: the declaration, the
// encoding, attribute order and namespace declarations are kept, and nodes nobody touched come out as
// they went in. Writing does not add namespace declarations: new elements take a prefix the document
// already declares. No DOCTYPE is accepted, so no external entity is ever read.
//
// The tree is the library's DOM; pointers into it stay valid until the next parse or the document's end.
// One thread at a time.
class XML_Document : public XML_Base
{
public:
    enum class Layout {
        // Text as read: nothing added or dropped (a word-processing part, where indentation would
        // become document text).
        AsRead,
        // Elements holding only elements and blanks go one per line, indented by two spaces a level.
        Pretty,
    };

    XML_Document();
    ~XML_Document() override;
    XML_Document(const XML_Document&) = delete;
    XML_Document& operator=(const XML_Document&) = delete;

    // Parses in the encoding the document declares (or its byte order mark gives), replacing the earlier
    // tree. XML_Base::Exception when it is not well formed or holds a DOCTYPE; then no tree is left.
    void fromBytes(const std::string& bytes);
    // As fromBytes; MissingFileException when the file cannot be read.
    void fromFile(const FileName& file);
    // The document in its own encoding. An unchanged tree always gives the same bytes.
    std::string toBytes(Layout layout) const;

    xercesc::DOMDocument* getDomDocument() const override;
    // XML_Base::Exception "Missing DocumentElement" when nothing was parsed.
    xercesc::DOMElement* documentElement() const;

    // Elements below `scope` (default: the whole document), in document order.
    std::vector<xercesc::DOMElement*> findElements(const std::string& namespaceUri,
                                                   const std::string& localName,
                                                   const xercesc::DOMNode* scope = nullptr) const;
    // Matches the name as written: "w:p" does not match an unprefixed "p" and the other way round.
    std::vector<xercesc::DOMElement*>
    findElementsByQualifiedName(const std::string& qualifiedName,
                                const xercesc::DOMNode* scope = nullptr) const;

    // A new element, not yet in the tree, named with the prefix the document element declares for the
    // namespace, or unprefixed when it is the default namespace there (or the namespace is empty and no
    // default is declared). XML_Base::Exception when the document declares no way to name it.
    xercesc::DOMElement* createElement(const std::string& namespaceUri, const std::string& localName) const;
    // A new unprefixed element in the namespace, not yet in the tree. With `declare` it carries its own
    // default-namespace declaration (xmlns="namespaceUri"), so it reads the same wherever it is put;
    // without, it relies on the default namespace in scope where the caller puts it. No namespace: no
    // declaration.
    xercesc::DOMElement* createUnprefixedElement(const std::string& namespaceUri, const std::string& localName,
                                                 bool declare);
    xercesc::DOMText* createText(const std::string& text) const;

    // Inserts before the element child at `index` (at the end when `index` is the count of element
    // children); XML_Base::Exception when past the end.
    static void insertChild(xercesc::DOMElement* parent, xercesc::DOMNode* child, std::size_t index);
    // Takes the element child at `index` out of the tree; the caller may insert it elsewhere in this
    // document. XML_Base::Exception when there is none.
    static xercesc::DOMElement* detachChild(xercesc::DOMElement* parent, std::size_t index);
    static std::vector<xercesc::DOMElement*> childElements(const xercesc::DOMNode* parent);

    // Copies, not yet in the tree, whose attributes keep the original's order: a node of another document
    // (deep), or one of this document (without its children unless `deep`).
    xercesc::DOMNode* importNode(const XML_Document& source, const xercesc::DOMNode* node);
    xercesc::DOMNode* cloneNode(const xercesc::DOMNode* node, bool deep = true);

    // Attributes by the name as written ("w:val", "id"). Setting an existing one keeps its place; a new
    // one goes after the others. A prefix must be declared in scope of the element.
    void setAttribute(xercesc::DOMElement* element, const std::string& qualifiedName,
                      const std::string& value);
    void removeAttribute(xercesc::DOMElement* element, const std::string& qualifiedName);
    static bool hasAttribute(const xercesc::DOMElement* element, const std::string& qualifiedName);
    static std::string attribute(const xercesc::DOMElement* element, const std::string& qualifiedName);

    static std::string qualifiedName(const xercesc::DOMNode* node);
    static std::string localName(const xercesc::DOMNode* node);
    static std::string namespaceUri(const xercesc::DOMNode* node);
    // The text of every text and CDATA node below the node, in document order.
    static std::string text(const xercesc::DOMNode* node);

private:
    struct Impl;
    using AttributeOrder = std::unordered_map<const xercesc::DOMElement*, std::vector<std::u16string>>;

    void copyOrder(const AttributeOrder& from, const xercesc::DOMNode* original, xercesc::DOMNode* copy);

    std::unique_ptr<Impl> m_impl;
};

} // namespace VelLox
