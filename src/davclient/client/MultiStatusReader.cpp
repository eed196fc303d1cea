#include "davclient/client/MultiStatusReader.h"

#include "common/XML.h"
#include "davclient/client/PropertyElement.h"
#include "netlib/HttpStatusLine.h"

#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <utf8.h>

#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace VelLox::DavClient {

namespace {

// The levels of a reply: the document element, its responses, their href and propstats, a propstat's
// status and prop, and the properties in a prop.
constexpr std::size_t s_responseLevel = 2;
constexpr std::size_t s_propstatLevel = 3;
constexpr std::size_t s_propLevel = 4;
constexpr std::size_t s_propertyLevel = 5;

constexpr std::u16string_view s_dav = u"DAV:";

bool isDav(const XMLCh* uri, const XMLCh* localName, std::u16string_view wanted)
{
    return s_dav == uri && wanted == localName;
}

// The parser's text is well formed UTF-16; a lone surrogate still becomes U+FFFD rather than bad UTF-8.
void appendUtf8(std::string& out, const XMLCh* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80)
            out.push_back(static_cast<char>(c));
        else
            utf8::unchecked::append(c, std::back_inserter(out));
    }
}

std::string toUtf8(const XMLCh* text)
{
    std::string out;
    appendUtf8(out, text, std::char_traits<char16_t>::length(text));
    return out;
}

// The parser pulls the body through this stream. A failure of the body is kept, not thrown through
// the parser: the stream ends and read() raises the kept error.
class PieceStream : public xercesc::BinInputStream
{
public:
    PieceStream(const MultiStatusReader::Pieces& pieces, std::exception_ptr& error)
        : m_pieces(pieces), m_error(error)
    {
    }

    XMLFilePos curPos() const override { return m_position; }
    XMLSize_t readBytes(XMLByte* toFill, XMLSize_t maxToRead) override
    {
        if (m_error)
            return 0;
        try {
            const std::size_t size = m_pieces(reinterpret_cast<char*>(toFill), maxToRead);
            m_position += size;
            return size;
        } catch (...) {
            m_error = std::current_exception();
            return 0;
        }
    }
    const XMLCh* getContentType() const override { return nullptr; }

private:
    const MultiStatusReader::Pieces& m_pieces;
    std::exception_ptr& m_error;
    XMLFilePos m_position = 0;
};

class PieceSource : public xercesc::InputSource
{
public:
    PieceSource(const MultiStatusReader::Pieces& pieces, std::exception_ptr& error)
        : m_pieces(pieces), m_error(error)
    {
    }

    xercesc::BinInputStream* makeStream() const override { return new PieceStream(m_pieces, m_error); }

private:
    const MultiStatusReader::Pieces& m_pieces;
    std::exception_ptr& m_error;
};

// Builds the items as the parser reports the elements. Names are compared as the parser hands them
// over; a property's name is made once per distinct name and reply.
class Handler : public xercesc::DefaultHandler
{
public:
    Handler(const MultiStatusReader::HrefResolver& resolve, std::size_t maxDepth)
        : m_resolve(resolve), m_maxDepth(maxDepth)
    {
    }

    std::vector<PropResults::Item>& items() { return m_items; }
    const std::exception_ptr& itemError() const { return m_itemError; }
    const std::optional<std::string>& parseError() const { return m_parseError; }

    void startElement(const XMLCh* const uri, const XMLCh* const localName, const XMLCh* const,
                      const xercesc::Attributes& attributes) override
    {
        if (++m_depth > m_maxDepth)
            throw XML_Base::depthError(m_maxDepth);
        if (m_skipFrom != 0 || m_itemError)
            return;
        // An href or a status is read as its own text: elements inside it are passed over.
        if (m_inHref || m_inStatus)
            return skip();
        switch (m_depth) {
        case 1:
            return;
        case s_responseLevel:
            if (!isDav(uri, localName, u"response"))
                return skip();
            m_item.emplace();
            m_hrefDone = false;
            return;
        case s_propstatLevel:
            if (isDav(uri, localName, u"href") && !m_hrefDone) {
                m_inHref = true;
                return collect(m_href);
            }
            if (!isDav(uri, localName, u"propstat"))
                return skip();
            m_statusDone = m_propDone = false;
            m_status.clear();
            m_found.clear();
            return;
        case s_propLevel:
            if (isDav(uri, localName, u"status") && !m_statusDone) {
                m_inStatus = true;
                return collect(m_status);
            }
            if (!isDav(uri, localName, u"prop") || m_propDone)
                return skip();
            m_inProp = true;
            return;
        case s_propertyLevel:
            m_propertyName = nameOf(uri, localName);
            m_fragment.reset();
            m_open.clear();
            collect(m_propertyText);
            if (attributes.getLength() != 0) {
                startFragment();
                addAttributes(*m_fragment, attributes);
            }
            return;
        default:
            startFragment();
            PropertyElement& child = m_open.back()->addChild(nameOf(uri, localName));
            addAttributes(child, attributes);
            m_open.push_back(&child);
        }
    }

    void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override
    {
        const std::size_t depth = m_depth--;
        if (m_skipFrom != 0) {
            if (depth == m_skipFrom)
                m_skipFrom = 0;
            return;
        }
        if (m_itemError)
            return;
        try {
            finish(depth);
        } catch (...) {
            m_itemError = std::current_exception();
            m_items.push_back(std::move(*m_item));
            m_item.reset();
        }
    }

    void characters(const XMLCh* const text, const XMLSize_t length) override
    {
        if (m_skipFrom != 0 || m_itemError)
            return;
        if (!m_open.empty()) {
            m_scratch.clear();
            appendUtf8(m_scratch, text, length);
            m_open.back()->appendText(m_scratch);
        } else if (m_text)
            appendUtf8(*m_text, text, length);
    }

    void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override
    {
        throw XML_Base::Exception("DOCTYPE is not allowed");
    }

    void fatalError(const xercesc::SAXParseException& error) override
    {
        if (!m_parseError)
            m_parseError = toUtf8(error.getMessage());
    }
    void error(const xercesc::SAXParseException& error) override { fatalError(error); }

private:
    void skip() { m_skipFrom = m_depth; }

    void collect(std::string& text)
    {
        text.clear();
        m_text = &text;
    }

    // The parser hands over the same name texts for every element of one name, so the last name seen at
    // that address is tried first; its text is compared, so a reused address is never taken for it.
    PropertyName nameOf(const XMLCh* uri, const XMLCh* localName)
    {
        RecentName& recent = m_recent[localName];
        if (recent.localName == std::u16string_view(localName) && recent.uri == std::u16string_view(uri))
            return recent.name;
        m_key.assign(uri);
        m_key.push_back(u'\0');
        m_key.append(localName);
        auto found = m_names.find(m_key);
        if (found == m_names.end())
            found = m_names.emplace(m_key, PropertyName(XML::makeName(toUtf8(localName), toUtf8(uri)))).first;
        recent.localName = localName;
        recent.uri = uri;
        recent.name = found->second;
        return found->second;
    }

    // Whether the status line reads as a success; a line like the previous one is not parsed again.
    bool isSuccessful(const std::string& line)
    {
        if (!m_lastStatus || *m_lastStatus != line) {
            m_lastSuccess = Net::HttpStatusLine(line).isSuccessful();
            m_lastStatus = line;
        }
        return m_lastSuccess;
    }

    // Turns the open property into a tree of its own: it has attributes or a child element.
    void startFragment()
    {
        if (m_fragment)
            return;
        m_fragment.emplace(m_propertyName, std::move(m_propertyText));
        m_propertyText.clear();
        m_open.assign(1, &*m_fragment);
    }

    void addAttributes(PropertyElement& element, const xercesc::Attributes& attributes)
    {
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
            element.addAttribute({toUtf8(attributes.getQName(i)), toUtf8(attributes.getURI(i)),
                                  toUtf8(attributes.getValue(i))});
    }

    void finish(std::size_t depth)
    {
        if (depth > s_propertyLevel) {
            // Text after a child's end belongs to its parent again.
            m_open.pop_back();
            return;
        }
        m_text = nullptr;
        switch (depth) {
        case s_responseLevel:
            if (!m_hrefDone)
                m_item->url = m_resolve(std::string());
            m_items.push_back(std::move(*m_item));
            m_item.reset();
            return;
        case s_propstatLevel:
            if (m_inHref) {
                m_inHref = false;
                m_hrefDone = true;
                m_item->url = m_resolve(m_href);
            } else
                endPropstat();
            return;
        case s_propLevel:
            if (m_inStatus) {
                m_inStatus = false;
                m_statusDone = true;
            } else {
                m_inProp = false;
                m_propDone = true;
            }
            return;
        case s_propertyLevel:
            if (m_fragment)
                m_found.emplace_back(
                    m_propertyName, PropertyValue(std::make_shared<PropertyElement>(std::move(*m_fragment))));
            else
                m_found.emplace_back(m_propertyName, PropertyValue(std::move(m_propertyText)));
            m_fragment.reset();
            m_open.clear();
            return;
        default:
            return;
        }
    }

    void endPropstat()
    {
        const bool successful = isSuccessful(m_status);
        if (!m_propDone)
            return;
        PropResults::Item& item = *m_item;
        for (const auto& [name, value] : m_found)
            item.properties.erase(name.str());
        if (!successful)
            item.missing.reserve(item.missing.size() + m_found.size());
        for (auto& [name, value] : m_found) {
            if (successful)
                item.properties.emplace(name, std::move(value));
            else
                item.missing.push_back(name.str());
        }
        m_found.clear();
    }

    const MultiStatusReader::HrefResolver& m_resolve;
    const std::size_t m_maxDepth;
    std::vector<PropResults::Item> m_items;
    std::exception_ptr m_itemError;
    std::optional<std::string> m_parseError;

    std::size_t m_depth = 0;
    // The level of the element whose content is of no interest; 0 outside one.
    std::size_t m_skipFrom = 0;
    // Where the characters go; null when the text at hand is not kept.
    std::string* m_text = nullptr;

    std::optional<PropResults::Item> m_item;
    bool m_inHref = false;
    bool m_hrefDone = false;
    std::string m_href;
    bool m_inStatus = false;
    bool m_statusDone = false;
    bool m_propDone = false;
    bool m_inProp = false;
    std::string m_status;
    std::vector<std::pair<PropertyName, PropertyValue>> m_found;

    PropertyName m_propertyName;
    std::string m_propertyText;
    std::optional<PropertyElement> m_fragment;
    std::vector<PropertyElement*> m_open;

    std::optional<std::string> m_lastStatus;
    bool m_lastSuccess = false;

    struct RecentName
    {
        // Copies: the text at the address is what is compared.
        std::u16string localName;
        std::u16string uri;
        PropertyName name;
    };
    std::string m_scratch;
    std::u16string m_key;
    std::unordered_map<std::u16string, PropertyName> m_names;
    std::unordered_map<const XMLCh*, RecentName> m_recent;
};

} // namespace

MultiStatusReader::MultiStatusReader(HrefResolver resolve, std::size_t maxDepth)
    : m_resolve(std::move(resolve)), m_maxDepth(maxDepth)
{
}

void MultiStatusReader::read(const Pieces& pieces, std::vector<PropResults::Item>& items) const
{
    Handler handler(m_resolve, m_maxDepth);
    std::exception_ptr sourceError;
    PieceSource source(pieces, sourceError);
    const std::unique_ptr<xercesc::SAX2XMLReader> parser(xercesc::XMLReaderFactory::createXMLReader());
    parser->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
    parser->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
    parser->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    parser->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    parser->setFeature(xercesc::XMLUni::fgXercesSchema, false);
    parser->setContentHandler(&handler);
    parser->setErrorHandler(&handler);
    parser->setLexicalHandler(&handler);
    try {
        parser->parse(source);
    } catch (const xercesc::XMLException& e) {
        throw XML_Base::Exception(toUtf8(e.getMessage()));
    }
    // The body's own failure explains the parser's complaint about a cut-off input.
    if (sourceError)
        std::rethrow_exception(sourceError);
    if (handler.parseError())
        throw XML_Base::Exception(*handler.parseError());
    for (auto& item : handler.items())
        items.push_back(std::move(item));
    if (handler.itemError())
        std::rethrow_exception(handler.itemError());
}

} // namespace VelLox::DavClient
