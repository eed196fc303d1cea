#include "common/XML_ReaderImpl.h"

#include "common/StringUtil.h"
#include "common/XML.h"

#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUniDefs.hpp>

namespace VelLox {

void XML_DepthFilter::start(std::size_t maxDepth)
{
    m_maxDepth = maxDepth;
    m_depth = 0;
    m_exceeded = false;
}

xercesc::DOMLSParserFilter::FilterAction XML_DepthFilter::startElement(xercesc::DOMElement*)
{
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
    config->setParameter(xercesc::XMLUni::fgDOMNamespaces, true);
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
    m_document = nullptr;
    m_errorCount = 0;
    m_lastError.clear();
    parser->resetDocumentPool();
    m_depthFilter.start(m_maxDepth);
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
    if (m_errorCount != 0)
        throw XML_Base::Exception(m_lastError);
    m_document = document;
}

namespace {

std::string textOf(const xercesc::DOMNode* element)
{
    std::u16string text;
    for (const xercesc::DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling()) {
        const auto type = child->getNodeType();
        if (type == xercesc::DOMNode::TEXT_NODE || type == xercesc::DOMNode::CDATA_SECTION_NODE)
            text += child->getNodeValue();
    }
    return XML::xmlStringToUtf8(text);
}

std::string nameOf(const xercesc::DOMNode* node)
{
    return XML::makeName(node->getLocalName(), node->getNamespaceURI());
}

bool isElementNamed(const xercesc::DOMNode* node, const std::string& name)
{
    return node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && node->getLocalName() &&
           (name.empty() || nameOf(node) == name);
}

} // namespace

XML_TagReader::XML_TagReader(const xercesc::DOMElement* element, std::shared_ptr<const XML_ReaderImpl> state)
    : m_element(element), m_state(std::move(state))
{
}

const xercesc::DOMElement* XML_TagReader::findChild(const std::string& name) const
{
    for (const xercesc::DOMNode* child = m_element->getFirstChild(); child; child = child->getNextSibling()) {
        if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && child->getLocalName() &&
            nameOf(child) == name)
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
    const XML::ElementName split = XML::splitName(name);
    return XML::xmlChToUtf8(m_element->getAttribute(split.first.c_str()));
}

std::u32string XML_TagReader::getUnicode() const
{
    return StringUtil::toUnicode(textOf(m_element));
}

std::string XML_TagReader::getUtf8() const
{
    return textOf(m_element);
}

bool XML_TagReader::hasAttribute(const std::string& name) const
{
    return !getAttribute(name).empty();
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
    while (m_cursor && !isElementNamed(m_cursor, m_filter))
        m_cursor = m_cursor->getNextSibling();
    return m_cursor != nullptr;
}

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
