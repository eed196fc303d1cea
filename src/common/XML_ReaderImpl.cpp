/*
 * Parses XML into a DOM tree and reads the tree through light views. parse() configures the parser
 * on first use, runs it with the depth filter and the error handler attached, and publishes the
 * document only when neither reported a problem. The views walk the tree by plain pointers and
 * convert text when asked; each holds a shared pointer to the state, which owns the tree. Element
 * names are compared as "namespace/local", or as the local name alone when there is no namespace.
 */
#include "common/XML_ReaderImpl.h"

#include "common/StringUtil.h"
#include "common/XML.h"

#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUniDefs.hpp>

#include <cstddef>
#include <iterator>
#include <string>

namespace VelLox {

// One filter serves all parses of a state, and an interrupted parse leaves its count above zero,
// so the count must start afresh each time.
void XML_DepthFilter::start(std::size_t maxDepth)
{
    m_maxDepth = maxDepth;
    m_depth = 0;
    m_exceeded = false;
}

xercesc::DOMLSParserFilter::FilterAction XML_DepthFilter::startElement(xercesc::DOMElement*)
{
    // Counting comes before the comparison, so exactly m_maxDepth levels pass: with a limit of 2,
    // a root and its child are accepted, and a grandchild brings the count to 3 and stops the
    // parse.
    if (++m_depth <= m_maxDepth)
        return FILTER_ACCEPT;
    m_exceeded = true;
    return FILTER_INTERRUPT;
}

xercesc::DOMLSParserFilter::FilterAction XML_DepthFilter::acceptNode(xercesc::DOMNode*)
{
    // Called as each element ends.
    --m_depth;
    return FILTER_ACCEPT;
}

xercesc::DOMNodeFilter::ShowType XML_DepthFilter::getWhatToShow() const
{
    // Text nodes have to stay out: acceptNode() would lower the depth for them although
    // startElement() never raised it.
    return xercesc::DOMNodeFilter::SHOW_ELEMENT;
}

XML_ReaderImpl::XML_ReaderImpl() = default;

XML_ReaderImpl::~XML_ReaderImpl()
{
    if (m_parser)
        m_parser->release();
}

xercesc::DOMDocument* XML_ReaderImpl::getDomDocument() const
{
    return m_document;
}

// The severity is not looked at, so a warning fails the parse just as an error does; parse() tests
// the count afterwards.
bool XML_ReaderImpl::handleError(const xercesc::DOMError& error)
{
    m_lastError = XML::xmlChToUtf8(error.getMessage());
    ++m_errorCount;
    return false;
}

xercesc::DOMLSParser* XML_ReaderImpl::getParser()
{
    if (m_parser)
        return m_parser;
    auto* ls = dynamic_cast<xercesc::DOMImplementationLS*>(s_domImpl);
    m_parser = ls->createLSParser(xercesc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr);
    xercesc::DOMConfiguration* config = m_parser->getDomConfig();
    // The views rely on getLocalName() and getNamespaceURI(), which hold nothing for nodes made
    // without namespace processing.
    config->setParameter(xercesc::XMLUni::fgDOMNamespaces, true);
    // The library receives the handler as an untyped pointer, so it must be cast to the handler
    // base first; with two base classes, a plain `this` could have a different address.
    config->setParameter(xercesc::XMLUni::fgDOMErrorHandler, static_cast<xercesc::DOMErrorHandler*>(this));
    // Documents come from the server and from disk: no DOCTYPE is accepted, so no DTD is loaded and no
    // entity declared in one is resolved or expanded (no local file can be pulled into a document).
    config->setParameter(xercesc::XMLUni::fgDOMDisallowDoctype, true);
    config->setParameter(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    config->setParameter(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    config->setParameter(xercesc::XMLUni::fgXercesLoadSchema, false);
    m_parser->setFilter(&m_depthFilter);
    return m_parser;
}

void XML_ReaderImpl::parse(xercesc::InputSource& input, const std::exception_ptr* sourceError)
{
    xercesc::DOMLSParser* parser = getParser();
    // Cleared before the pool reset below frees the earlier tree, so that a parse that throws
    // leaves null here rather than a pointer to freed nodes.
    m_document = nullptr;
    m_errorCount = 0;
    m_lastError.clear();
    parser->resetDocumentPool();
    m_depthFilter.start(m_maxDepth);
    // The false keeps ownership with the caller, whose input is a local object and must not be
    // deleted by the wrapper.
    xercesc::Wrapper4InputSource wrapped(&input, false);
    xercesc::DOMDocument* document = nullptr;
    try {
        document = parser->parse(&wrapped);
    } catch (const xercesc::XMLException& e) {
        throw XML_Base::Exception(XML::xmlChToUtf8(e.getMessage()));
    } catch (const xercesc::DOMException& e) {
        if (m_depthFilter.exceeded())
            throw depthError(m_maxDepth);
        throw XML_Base::Exception(XML::xmlChToUtf8(e.getMessage()));
    }
    // The source's own failure explains the parser's complaint about a cut-off input.
    if (sourceError && *sourceError)
        std::rethrow_exception(*sourceError);
    // An error given to handleError() need not come back as an exception, so a parse that returned
    // normally is still checked here.
    if (m_errorCount != 0)
        throw XML_Base::Exception(m_lastError);
    m_document = document;
}

namespace {

// Joins the element's own text and CDATA children; text inside child elements is left out. For
// `a<!--x-->b` the first node is only remembered, the comment is skipped, and the second text node
// makes the copy "a" and appends "b".
std::string textOf(const xercesc::DOMNode* element)
{
    // Most elements hold one text node: converted as it stands, without gathering a copy first.
    const xercesc::DOMNode* only = nullptr;
    std::u16string text;
    for (const xercesc::DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling()) {
        const auto type = child->getNodeType();
        if (type != xercesc::DOMNode::TEXT_NODE && type != xercesc::DOMNode::CDATA_SECTION_NODE)
            continue;
        if (!only && text.empty()) {
            only = child;
            continue;
        }
        if (only) {
            text = only->getNodeValue();
            only = nullptr;
        }
        text += child->getNodeValue();
    }
    return only ? XML::xmlChToUtf8(only->getNodeValue()) : XML::xmlStringToUtf8(text);
}

std::string nameOf(const xercesc::DOMNode* node)
{
    return XML::makeName(node->getLocalName(), node->getNamespaceURI());
}

// The length of an ASCII text, or npos when it holds any other character.
std::size_t asciiLength(const char16_t* text)
{
    std::size_t length = 0;
    for (; text[length]; ++length)
        if (text[length] >= 0x80)
            return std::string::npos;
    return length;
}

bool sameAscii(const char16_t* text, const char* utf8, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (text[i] != static_cast<unsigned char>(utf8[i]))
            return false;
    return true;
}

// nameOf(node) == name, told without building the name: lists and look-ups test every child, and the
// strings made for each cost more than the whole walk. Names beyond ASCII take the general way.
bool hasName(const xercesc::DOMNode* node, const std::string& name)
{
    const char16_t* local = node->getLocalName();
    const char16_t* space = node->getNamespaceURI();
    const std::size_t localLength = asciiLength(local);
    const std::size_t spaceLength = space ? asciiLength(space) : 0;
    if (localLength == std::string::npos || spaceLength == std::string::npos)
        return nameOf(node) == name;
    if (spaceLength == 0)
        return name.size() == localLength && sameAscii(local, name.data(), localLength);
    // For namespace "urn:a" and local name "p" the name must have 5 + 1 + 1 = 7 characters with
    // the slash at index 5. The size test comes first and keeps the later indexes in range.
    return name.size() == spaceLength + 1 + localLength && name[spaceLength] == '/' &&
           sameAscii(space, name.data(), spaceLength) &&
           sameAscii(local, name.data() + spaceLength + 1, localLength);
}

bool isElementNamed(const xercesc::DOMNode* node, const std::string& name)
{
    return node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && node->getLocalName() &&
           (name.empty() || hasName(node, name));
}

// The attribute's value by its local name (after the last "/"); null when the element has none.
const char16_t* attributeValue(const xercesc::DOMElement* element, const std::string& name)
{
    // Attribute names are short ASCII words: made on the stack rather than as two library strings.
    char16_t local[64];
    // In "urn:a/id" the last slash is at 5, so start is 6 and length 2; the namespace plays no
    // part in the look-up.
    const auto slash = name.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t length = name.size() - start;
    // Strictly less leaves room for the closing zero: 63 characters fit, 64 take the general way.
    bool ascii = length < std::size(local);
    for (std::size_t i = 0; ascii && i < name.size(); ++i)
        ascii = static_cast<unsigned char>(name[i]) < 0x80;
    if (!ascii)
        return element->getAttribute(XML::splitName(name).first.c_str());
    for (std::size_t i = 0; i < length; ++i)
        local[i] = static_cast<char16_t>(name[start + i]);
    local[length] = 0;
    return element->getAttribute(local);
}

} // namespace

XML_TagReader::XML_TagReader(const xercesc::DOMElement* element, std::shared_ptr<const XML_ReaderImpl> state)
    : m_element(element), m_state(std::move(state))
{
}

// Looks at direct children only and returns the first match; later ones of the same name are
// reached through getTagList().
const xercesc::DOMElement* XML_TagReader::findChild(const std::string& name) const
{
    for (const xercesc::DOMNode* child = m_element->getFirstChild(); child; child = child->getNextSibling()) {
        if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && child->getLocalName() &&
            hasName(child, name))
            return static_cast<const xercesc::DOMElement*>(child);
    }
    return nullptr;
}

std::u32string XML_TagReader::getUnicodeString(const std::string& name) const
{
    const auto* child = findChild(name);
    return child ? StringUtil::toUnicode(textOf(child)) : std::u32string();
}

std::string XML_TagReader::getUtf8String(const std::string& name) const
{
    const auto* child = findChild(name);
    return child ? textOf(child) : std::string();
}

std::string XML_TagReader::getAttribute(const std::string& name) const
{
    return XML::xmlChToUtf8(attributeValue(m_element, name));
}

std::u32string XML_TagReader::getUnicode() const
{
    return StringUtil::toUnicode(textOf(m_element));
}

std::string XML_TagReader::getUtf8() const
{
    return textOf(m_element);
}

// An attribute that is present but empty counts as absent.
bool XML_TagReader::hasAttribute(const std::string& name) const
{
    const char16_t* value = attributeValue(m_element, name);
    return value && *value;
}

bool XML_TagReader::hasTag(const std::string& name) const
{
    return findChild(name) != nullptr;
}

std::shared_ptr<const IStructuredReader> XML_TagReader::openTag(const std::string& name) const
{
    const auto* child = findChild(name);
    if (!child)
        return nullptr;
    return std::make_shared<XML_TagReader>(child, m_state);
}

std::shared_ptr<IStructuredReaderList> XML_TagReader::getTagList() const
{
    // The empty filter lets every child element through.
    return std::make_shared<XML_TagList>(m_element, m_state, std::string());
}

std::shared_ptr<IStructuredReaderList> XML_TagReader::getTagList(const std::string& name) const
{
    return std::make_shared<XML_TagList>(m_element, m_state, name);
}

std::shared_ptr<IAttributeList> XML_TagReader::getAttributeList() const
{
    return std::make_shared<XML_AttributeList>(m_element->getAttributes(), m_state);
}

std::string XML_TagReader::getName() const
{
    return nameOf(m_element);
}

std::string XML_TagReader::getLocalName() const
{
    return XML::xmlChToUtf8(m_element->getLocalName());
}

XML_TagList::XML_TagList(const xercesc::DOMElement* parent, std::shared_ptr<const XML_ReaderImpl> state,
                         std::string filter)
    : m_state(std::move(state)), m_cursor(parent->getFirstChild()), m_filter(std::move(filter))
{
}

bool XML_TagList::hasItems() const
{
    // Moves the cursor although the method is const: it starts on the first child of whatever
    // kind, and comments, blanks and other names are passed over here. Repeated calls stay on the
    // match.
    while (m_cursor && !isElementNamed(m_cursor, m_filter))
        m_cursor = m_cursor->getNextSibling();
    return m_cursor != nullptr;
}

// Steps one sibling, not one match, so hasItems() or get() belongs between two calls. With
// children a, blank, b, two calls in a row from a end on b, not behind it.
void XML_TagList::next()
{
    if (m_cursor)
        m_cursor = m_cursor->getNextSibling();
}

std::shared_ptr<const IStructuredReader> XML_TagList::get() const
{
    if (!hasItems())
        return nullptr;
    return std::make_shared<XML_TagReader>(static_cast<const xercesc::DOMElement*>(m_cursor), m_state);
}

XML_AttributeList::XML_AttributeList(const xercesc::DOMNamedNodeMap* attributes,
                                     std::shared_ptr<const XML_ReaderImpl> state)
    : m_attributes(attributes), m_state(std::move(state))
{
}

bool XML_AttributeList::hasItems() const
{
    return m_attributes && m_index < m_attributes->getLength();
}

void XML_AttributeList::next()
{
    ++m_index;
}

// Needs hasItems() to be true, as item() gives null past the end. The name keeps its prefix,
// unlike an element's: w:id in urn:a reads "urn:a/w:id".
std::string XML_AttributeList::getName() const
{
    const xercesc::DOMNode* attribute = m_attributes->item(m_index);
    return XML::makeName(attribute->getNodeName(), attribute->getNamespaceURI());
}

std::string XML_AttributeList::getValue() const
{
    return XML::xmlChToUtf8(m_attributes->item(m_index)->getNodeValue());
}

} // namespace VelLox
