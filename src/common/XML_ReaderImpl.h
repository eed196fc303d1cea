#pragma once

// The parser state behind XML_Reader and the reader views it hands out; used by the XML reader only.

#include "common/IStructuredReader.h"
#include "common/XML_Base.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/dom/DOMLSParserFilter.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace VelLox {

// Counts the open elements as the parser builds them and stops the parse past the limit, so a deeply
// nested document costs no more than the limit's depth (the parser's prefix look-up walks the open
// elements).
class XML_DepthFilter : public xercesc::DOMLSParserFilter
{
public:
    void start(std::size_t maxDepth);
    bool exceeded() const { return m_exceeded; }

    FilterAction startElement(xercesc::DOMElement* element) override;
    FilterAction acceptNode(xercesc::DOMNode* node) override;
    xercesc::DOMNodeFilter::ShowType getWhatToShow() const override;

private:
    std::size_t m_maxDepth = XML_Base::s_defaultMaxDepth;
    std::size_t m_depth = 0;
    bool m_exceeded = false;
};

// Owns the parser and, through it, the parsed document. Every view shares it, so a view stays valid
// after the XML_Reader that parsed the document is gone.
class XML_ReaderImpl : public XML_Base, public xercesc::DOMErrorHandler
{
public:
    XML_ReaderImpl();
    ~XML_ReaderImpl() override;
    XML_ReaderImpl(const XML_ReaderImpl&) = delete;
    XML_ReaderImpl& operator=(const XML_ReaderImpl&) = delete;

    xercesc::DOMDocument* getDomDocument() const override;
    // Keeps the message, counts it, and stops the parse.
    bool handleError(const xercesc::DOMError& error) override;

    // Parses the input into a new document, replacing the earlier one. Throws XML_Base::Exception with
    // the parser's last message when it reported a problem, or the error the input's byte source kept;
    // then no document is left.
    void parse(xercesc::InputSource& input, const std::exception_ptr* sourceError = nullptr);
    // Elements nested deeper fail the parse with "XML Error".
    void setMaxDepth(std::size_t depth) { m_maxDepth = depth; }

private:
    xercesc::DOMLSParser* getParser();

    xercesc::DOMDocument* m_document = nullptr;
    xercesc::DOMLSParser* m_parser = nullptr;
    int m_errorCount = 0;
    std::string m_lastError;
    std::size_t m_maxDepth = XML_Base::s_defaultMaxDepth;
    XML_DepthFilter m_depthFilter;
};

class XML_TagReader : public IStructuredReader
{
public:
    using IStructuredReader::getAttribute;

    XML_TagReader(const xercesc::DOMElement* element, std::shared_ptr<const XML_ReaderImpl> state);

    std::u32string getUnicodeString(const std::string& name) const override;
    std::string getUtf8String(const std::string& name) const override;
    std::string getAttribute(const std::string& name) const override;
    std::u32string getUnicode() const override;
    std::string getUtf8() const override;
    bool hasAttribute(const std::string& name) const override;
    bool hasTag(const std::string& name) const override;
    std::shared_ptr<const IStructuredReader> openTag(const std::string& name) const override;
    std::shared_ptr<IStructuredReaderList> getTagList() const override;
    std::shared_ptr<IStructuredReaderList> getTagList(const std::string& name) const override;
    std::shared_ptr<IAttributeList> getAttributeList() const override;
    std::string getName() const override;
    std::string getLocalName() const override;

private:
    const xercesc::DOMElement* findChild(const std::string& name) const;

    const xercesc::DOMElement* m_element;
    std::shared_ptr<const XML_ReaderImpl> m_state;
};

class XML_TagList : public virtual IStructuredReaderList
{
public:
    XML_TagList(const xercesc::DOMElement* parent, std::shared_ptr<const XML_ReaderImpl> state,
                std::string filter);

    bool hasItems() const override;
    void next() override;
    std::shared_ptr<const IStructuredReader> get() const override;

private:
    std::shared_ptr<const XML_ReaderImpl> m_state;
    mutable const xercesc::DOMNode* m_cursor;
    std::string m_filter;
};

class XML_AttributeList : public virtual IAttributeList
{
public:
    XML_AttributeList(const xercesc::DOMNamedNodeMap* attributes,
                      std::shared_ptr<const XML_ReaderImpl> state);

    bool hasItems() const override;
    void next() override;
    std::string getName() const override;
    std::string getValue() const override;

private:
    const xercesc::DOMNamedNodeMap* m_attributes;
    std::uint32_t m_index = 0;
    // Keeps the document alive, so the list does not depend on its reader outliving it.
    std::shared_ptr<const XML_ReaderImpl> m_state;
};

} // namespace VelLox
