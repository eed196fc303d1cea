/*
 * Parses XML into a Xerces tree and writes it back with the form it was read in. Impl::parse takes
 * the declaration, byte order mark and line ends from the raw bytes, while the parser subclass
 * records attribute order. toBytes joins these with the tree through TreeWriter and then encodes
 * the text. Both side tables are keyed by element pointers, so attribute edits and copies go
 * through the methods here, which keep the order table in step. Each parse frees the previous
 * tree, and with it every node pointer handed out before.
 */
#include "common/XML_Document.h"

#include "common/FileName.h"
#include "common/XML.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace VelLox {

// The attribute names of an element in the order they were read or added; elements with fewer than two
// attributes read have none.
using AttributeOrder = std::unordered_map<const xercesc::DOMElement*, std::vector<std::u16string>>;
// Elements read on one line (element children, no blanks between them) inside a parent laid out on lines:
// the pretty layout leaves them as they were, so that saving an edit elsewhere does not rewrite them. A
// document read wholly on one line (a skeleton filled in by code, a word-processing part) is not kept so.
using CompactElements = std::unordered_set<const xercesc::DOMElement*>;

namespace {

constexpr std::size_t indentWidth = 2;
// The number of UTF-16 units passed to a transcoder in one step, and the block size it is created
// with.
constexpr std::size_t transcodeBlock = 16 * 1024;

// How bytes group into characters. The byte order mark or the first two bytes decide this, not the
// encoding that the declaration names.
enum class Family {
    Bytes, // UTF-8 and the single-byte encodings: the prolog reads as ASCII
    Utf16LE,
    Utf16BE,
};

// Exactly the four characters that XML counts as white space; a no-break space is content.
bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// An empty text node counts as blank. A CDATA section does not, even when it holds only blanks,
// because someone marked it as content.
bool isWhitespaceText(const xercesc::DOMNode* node)
{
    if (node->getNodeType() != xercesc::DOMNode::TEXT_NODE)
        return false;
    const XMLCh* value = node->getNodeValue();
    for (; value && *value; ++value) {
        if (!isBlank(*value))
            return false;
    }
    return true;
}

std::string lowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// The value of a pseudo-attribute of the declaration ("encoding"), empty when it has none.
std::string declarationValue(const std::string& declaration, const std::string& name)
{
    const auto at = declaration.find(name);
    if (at == std::string::npos)
        return {};
    auto quote = declaration.find_first_of("\"'", at + name.size());
    if (quote == std::string::npos)
        return {};
    // The closing quote must be the same character as the opening one. In <?xml encoding='UTF-8'?>
    // the name is at 6 and the quotes are at 15 and 21, so the value is the 5 characters from 16.
    const auto end = declaration.find(declaration[quote], quote + 1);
    if (end == std::string::npos)
        return {};
    return declaration.substr(quote + 1, end - quote - 1);
}

// Writes a tree into UTF-16 text, escaping what the output encoding cannot carry as character references.
class TreeWriter
{
public:
    // Keeps references to its arguments, which must outlive it. The transcoder may be null when
    // unicode is true, since it is then not asked.
    TreeWriter(std::u16string& out, const AttributeOrder& order, const CompactElements& compact,
               const std::u16string& lineEnd, xercesc::XMLTranscoder* transcoder, bool unicode)
        : m_out(out), m_order(order), m_compact(compact), m_lineEnd(lineEnd), m_transcoder(transcoder),
          m_unicode(unicode)
    {
    }

    // Appends one node and its subtree. The depth matters only for indentation; once pretty is
    // false it stays false for everything below.
    void node(const xercesc::DOMNode* node, std::size_t depth, bool pretty)
    {
        switch (node->getNodeType()) {
        case xercesc::DOMNode::ELEMENT_NODE:
            element(static_cast<const xercesc::DOMElement*>(node), depth, pretty);
            break;
        case xercesc::DOMNode::TEXT_NODE:
            escaped(node->getNodeValue(), false);
            break;
        case xercesc::DOMNode::CDATA_SECTION_NODE:
            m_out += u"<![CDATA[";
            raw(node->getNodeValue());
            m_out += u"]]>";
            break;
        case xercesc::DOMNode::COMMENT_NODE:
            m_out += u"<!--";
            raw(node->getNodeValue());
            m_out += u"-->";
            break;
        case xercesc::DOMNode::PROCESSING_INSTRUCTION_NODE: {
            m_out += u"<?";
            m_out += node->getNodeName();
            const XMLCh* data = node->getNodeValue();
            if (data && *data) {
                m_out += u' ';
                raw(data);
            }
            m_out += u"?>";
            break;
        }
        // A node of another type, such as a document, has no markup of its own here: its children
        // are written at the same depth.
        default:
            for (const xercesc::DOMNode* child = node->getFirstChild(); child;
                 child = child->getNextSibling())
                this->node(child, depth, pretty);
            break;
        }
    }

private:
    void element(const xercesc::DOMElement* element, std::size_t depth, bool pretty)
    {
        m_out += u'<';
        m_out += element->getNodeName();
        const xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
        const auto known = m_order.find(element);
        // Recorded names come first, in their order, then the attributes that the table does not
        // know, in the tree's own order. With "b, a" recorded and a, b and c present, the result
        // is b, a, c. A recorded name whose attribute is gone is skipped.
        if (known != m_order.end()) {
            for (const std::u16string& name : known->second) {
                if (const xercesc::DOMAttr* attribute = element->getAttributeNode(name.c_str()))
                    this->attribute(attribute);
            }
        }
        for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
            const xercesc::DOMNode* attribute = attributes->item(i);
            if (known == m_order.end() || std::find(known->second.begin(), known->second.end(),
                                                    attribute->getNodeName()) == known->second.end())
                this->attribute(attribute);
        }
        // The tree does not tell <a></a> from <a/>, so both come out in the short form.
        if (!element->hasChildNodes()) {
            m_out += u"/>";
            return;
        }
        m_out += u'>';
        // New lines may be added only where blanks are layout. In mixed content such as <p>one
        // <b>two</b></p> they would change the text, so that whole subtree is written as it
        // stands.
        if (pretty && elementOnly(element) && !m_compact.contains(element)) {
            for (const xercesc::DOMNode* child = element->getFirstChild(); child;
                 child = child->getNextSibling()) {
                // The old layout is dropped here, and newLine puts the new one in its place.
                if (isWhitespaceText(child))
                    continue;
                newLine(depth + 1);
                node(child, depth + 1, true);
            }
            newLine(depth);
        } else {
            for (const xercesc::DOMNode* child = element->getFirstChild(); child;
                 child = child->getNextSibling())
                node(child, depth + 1, false);
        }
        m_out += u"</";
        m_out += element->getNodeName();
        m_out += u'>';
    }

    void attribute(const xercesc::DOMNode* attribute)
    {
        m_out += u' ';
        m_out += attribute->getNodeName();
        m_out += u"=\"";
        escaped(attribute->getNodeValue(), true);
        m_out += u'"';
    }

    // Children that are elements, comments or instructions, with nothing but blanks between them: the
    // blanks are layout, not content.
    static bool elementOnly(const xercesc::DOMElement* element)
    {
        // Stays false for an element that holds only blanks, so the spaces in <a>  </a> are kept
        // as content.
        bool hasMarkup = false;
        for (const xercesc::DOMNode* child = element->getFirstChild(); child;
             child = child->getNextSibling()) {
            const auto type = child->getNodeType();
            if (type == xercesc::DOMNode::TEXT_NODE) {
                if (!isWhitespaceText(child))
                    return false;
            } else if (type == xercesc::DOMNode::CDATA_SECTION_NODE) {
                return false;
            } else {
                hasMarkup = true;
            }
        }
        return hasMarkup;
    }

    // Depth 2 gives a line end and four spaces.
    void newLine(std::size_t depth)
    {
        m_out += m_lineEnd;
        m_out.append(depth * indentWidth, u' ');
    }

    // Whether the output encoding has the character; the argument is a whole code point, not half
    // a surrogate pair.
    bool representable(char32_t c) const
    {
        return m_unicode || (m_transcoder && m_transcoder->canTranscodeTo(static_cast<unsigned int>(c)));
    }

    // Text and attribute values: markup characters as entities, characters the encoding lacks as
    // references. A line end read as one goes back as it was read.
    void escaped(const XMLCh* text, bool attribute)
    {
        for (; text && *text; ++text) {
            const char16_t c = *text;
            switch (c) {
            case u'&':
                m_out += u"&amp;";
                continue;
            case u'<':
                m_out += u"&lt;";
                continue;
            // Text escapes this so that "]]>" cannot appear in it, which XML forbids outside the
            // end of a CDATA section. Attribute values have no such rule.
            case u'>':
                if (attribute)
                    m_out += c;
                else
                    m_out += u"&gt;";
                continue;
            case u'"':
                if (attribute)
                    m_out += u"&quot;";
                else
                    m_out += c;
                continue;
            // A parser turns a literal line end in an attribute value into a space, so there it
            // has to be a reference. In text the parser has reduced CR LF to LF, and the line end
            // of the document is put back.
            case u'\n':
                if (attribute)
                    m_out += u"&#10;";
                else
                    m_out += m_lineEnd;
                continue;
            // A carriage return survives parsing only when it was written as a reference. Written
            // literally, it would be read back as a line feed.
            case u'\r':
                m_out += u"&#13;";
                continue;
            // Like a line end, a literal tab in an attribute value would be read back as a space.
            case u'\t':
                if (attribute)
                    m_out += u"&#9;";
                else
                    m_out += c;
                continue;
            default:
                break;
            }
            char32_t code = c;
            // Looking one unit ahead stays within the text, because at the last character it meets
            // the terminating null.
            const bool pair = c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            if (pair)
                code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[1] - 0xDC00);
            // ASCII skips the question to the transcoder. In ISO-8859-1 the euro sign, U+20AC,
            // becomes &#x20AC; while U+00E9 is written as itself.
            if (c >= 0x80 && !representable(code)) {
                const std::string reference = fmt::format("&#x{:X};", static_cast<unsigned>(code));
                m_out.append(reference.begin(), reference.end());
            } else {
                m_out += c;
                if (pair)
                    m_out += text[1];
            }
            // The second half went out with the first, so the loop must not meet it again.
            if (pair)
                ++text;
        }
    }

    // Comments, instructions and CDATA cannot hold references: a character the encoding lacks becomes
    // "?".
    void raw(const XMLCh* text)
    {
        for (; text && *text; ++text) {
            const char16_t c = *text;
            if (c == u'\n') {
                m_out += m_lineEnd;
            } else if (c >= 0x80 && !m_unicode && !representable(c)) {
                m_out += u'?';
            } else {
                m_out += c;
            }
        }
    }

    std::u16string& m_out;
    const AttributeOrder& m_order;
    const CompactElements& m_compact;
    const std::u16string& m_lineEnd;
    xercesc::XMLTranscoder* m_transcoder;
    bool m_unicode;
};

// Keeps the parser's last message and counts them.
class ParseErrors : public xercesc::ErrorHandler
{
public:
    // Warnings leave the count alone and so do not fail a parse.
    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException& e) override { record(e); }
    void fatalError(const xercesc::SAXParseException& e) override { record(e); }
    void resetErrors() override
    {
        count = 0;
        last.clear();
    }

    // Parse checks this afterwards, since the handler returns to the parser instead of throwing.
    int count = 0;
    std::string last;

private:
    // The message quotes the input, which may hold half a surrogate pair: that becomes U+FFFD.
    void record(const xercesc::SAXParseException& e)
    {
        // Rebuilt unit by unit because xmlStringToUtf8 throws on half a pair, and that exception
        // would leave from inside the parser in place of the message.
        std::u16string message;
        for (const XMLCh* c = e.getMessage(); c && *c; ++c) {
            const bool high = *c >= 0xD800 && *c <= 0xDBFF;
            const bool low = *c >= 0xDC00 && *c <= 0xDFFF;
            if (high && c[1] >= 0xDC00 && c[1] <= 0xDFFF) {
                message += *c++;
                message += *c;
            } else {
                message += high || low ? u'\xFFFD' : *c;
            }
        }
        last = XML::xmlStringToUtf8(message);
        ++count;
    }
};

// The DOM parser, keeping what its tree loses: the attribute order of each element with several
// attributes (the tree holds them sorted by name).
class OrderKeepingParser : public xercesc::XercesDOMParser
{
public:
    // Holds a reference to the caller's table, so the table must live longer than the parser.
    explicit OrderKeepingParser(AttributeOrder& order) : m_order(order)
    {
        // Without namespace processing the elements would carry no local names or URIs, which
        // findElements compares.
        setDoNamespaces(true);
        setErrorHandler(&m_errors);
        // As the core's reader: no DOCTYPE, so no DTD is loaded and no entity is resolved.
        getScanner()->setDisallowDTD(true);
        setLoadExternalDTD(false);
        setDisableDefaultEntityResolution(true);
        setLoadSchema(false);
        // Only well-formedness is checked; no schema or DTD has a say in whether a document is
        // accepted.
        setValidationScheme(Val_Never);
        setCreateEntityReferenceNodes(false);
    }

    // Needed before each parse: one that was broken off by an exception left the depth above zero,
    // because its open elements never reached endElement.
    void startParse()
    {
        m_depth = 0;
        m_errors.resetErrors();
    }
    int errorCount() const { return m_errors.count; }
    const std::string& lastError() const { return m_errors.last; }

    void startElement(const xercesc::XMLElementDecl& decl, const unsigned int uriId,
                      const XMLCh* const prefix, const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes,
                      const XMLSize_t count, const bool isEmpty, const bool isRoot) override
    {
        // Deep nesting costs the parser's prefix look-ups along the open elements: stop early.
        if (++m_depth > XML_Base::s_defaultMaxDepth)
            throw XML_Base::depthError(XML_Base::s_defaultMaxDepth);
        // The base class has to run first: it creates the element that getCurrentNode returns
        // below and that is the key in the table.
        xercesc::XercesDOMParser::startElement(decl, uriId, prefix, attributes, count, isEmpty, isRoot);
        // A single attribute has no order to lose, which keeps the table small; setAttribute fills
        // in such an element when it gains a second one.
        if (count < 2)
            return;
        std::vector<std::u16string>& names =
            m_order[static_cast<const xercesc::DOMElement*>(getCurrentNode())];
        for (XMLSize_t i = 0; i < count; ++i)
            names.emplace_back(attributes.elementAt(i)->getQName());
    }

    void endElement(const xercesc::XMLElementDecl& decl, const unsigned int uriId, const bool isRoot,
                    const XMLCh* const prefix) override
    {
        // Balances startElement, so the depth counts open elements and not all elements:
        // <a><b/><c/></a> reaches 2, not 3.
        --m_depth;
        xercesc::XercesDOMParser::endElement(decl, uriId, isRoot, prefix);
    }

private:
    AttributeOrder& m_order;
    std::size_t m_depth = 0;
    ParseErrors m_errors;
};

} // namespace

struct XML_Document::Impl
{
    // What the DOM does not keep: the declaration as written, the byte order mark, the blanks between the
    // declaration and the next node, the line end in use and a final line end.
    void readProlog(const std::string& bytes)
    {
        family = Family::Bytes;
        byteOrderMark = false;
        std::size_t start = 0;
        // The cast matters where char is signed: the byte 0xEF would otherwise be negative and
        // match none of the tests.
        const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        if (bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
            byteOrderMark = true;
            start = 3;
        } else if (bytes.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
            family = Family::Utf16LE;
            byteOrderMark = true;
            start = 2;
        } else if (bytes.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
            family = Family::Utf16BE;
            byteOrderMark = true;
            start = 2;
        } else if (bytes.size() >= 2 && at(0) == '<' && at(1) == 0) {
            family = Family::Utf16LE;
        } else if (bytes.size() >= 2 && at(0) == 0 && at(1) == '<') {
            family = Family::Utf16BE;
        }
        // The bytes as a sequence of (ASCII) characters, enough for the prolog and the line ends.
        const std::size_t unit = family == Family::Bytes ? 1 : 2;
        // In UTF-16 every character outside ASCII reads as 0x7F, which matches nothing in the
        // prolog and makes the foreign test below reject a declaration that contains it.
        const auto charAt = [&](std::size_t index) -> char {
            const std::size_t i = start + index * unit;
            if (unit == 1)
                return bytes[i];
            const unsigned c =
                family == Family::Utf16LE ? at(i) | (at(i + 1) << 8) : (at(i) << 8) | at(i + 1);
            return c < 0x80 ? static_cast<char>(c) : '\x7f';
        };
        // An odd byte at the end of UTF-16 input is not counted, so charAt stays within the bytes.
        const std::size_t count = (bytes.size() - start) / unit;
        // The parser takes a NUL for the end of its input and drops what follows it unread, while the
        // layout below is read from every byte: such a document would not write back as it was read.
        std::size_t nul = std::string::npos;
        if (unit == 1) {
            nul = bytes.find('\0', start);
        } else {
            // Steps by whole units, because two zero bytes may belong to neighbours: in big-endian
            // order U+0100 and "a" are 01 00 00 61, which holds no U+0000.
            for (std::size_t i = start; i + 1 < bytes.size() && nul == std::string::npos; i += 2)
                nul = at(i) == 0 && at(i + 1) == 0 ? i : nul;
        }
        if (nul != std::string::npos)
            throw XML_Base::Exception(
                fmt::format("Invalid character U+0000 at byte {}: XML does not allow it", nul));

        declaration.clear();
        afterDeclaration.clear();
        std::size_t i = 0;
        const std::string opening = "<?xml";
        bool hasDeclaration = count >= opening.size() + 1;
        for (std::size_t k = 0; hasDeclaration && k < opening.size(); ++k)
            hasDeclaration = charAt(k) == opening[k];
        // The blank tells a declaration from an instruction whose name only begins the same way,
        // such as <?xml-stylesheet ...?>.
        if (hasDeclaration && isBlank(static_cast<char16_t>(charAt(opening.size())))) {
            for (; i < count; ++i) {
                declaration += charAt(i);
                if (declaration.size() >= 4 && declaration.compare(declaration.size() - 2, 2, "?>") == 0) {
                    ++i;
                    break;
                }
            }
            // Kept with its original line ends, since toBytes puts it back unchanged in the
            // as-read layout.
            for (; i < count && isBlank(static_cast<char16_t>(charAt(i))); ++i)
                afterDeclaration += charAt(i);
        }
        // A declaration is plain ASCII; one that is not is not written back.
        const auto foreign = [](char c) {
            const auto code = static_cast<unsigned char>(c);
            return (code < 0x20 && !isBlank(code)) || code > 0x7e;
        };
        if (std::any_of(declaration.begin(), declaration.end(), foreign)) {
            declaration.clear();
            afterDeclaration.clear();
        }
        // The first line end decides for the whole document: "a\r\nb\nc" counts as CR LF, and all
        // line ends in text are written so.
        crlf = false;
        for (std::size_t k = 0; k < count; ++k) {
            if (charAt(k) == '\n') {
                crlf = k > 0 && charAt(k - 1) == '\r';
                break;
            }
        }
        finalLineEnd = count > 0 && charAt(count - 1) == '\n';

        // For UTF-16 the bytes have already settled the encoding, so the declared name is not
        // consulted. Otherwise the declaration decides, and without one XML's default, UTF-8,
        // applies.
        switch (family) {
        case Family::Utf16LE:
            encoding = "UTF-16LE";
            break;
        case Family::Utf16BE:
            encoding = "UTF-16BE";
            break;
        case Family::Bytes:
            encoding = declarationValue(declaration, "encoding");
            if (encoding.empty())
                encoding = "UTF-8";
            // A UTF-8 mark before a declaration of another encoding: no writing of the document would read
            // back as it was read.
            if (byteOrderMark && lowerAscii(encoding) != "utf-8" && lowerAscii(encoding) != "utf8")
                throw XML_Base::Exception("The byte order mark of UTF-8 contradicts the declared encoding " +
                                          encoding);
            break;
        }
    }

    // Replaces the document. The member document is set only at the very end, so after any failure
    // it is null and documentElement throws.
    void parse(const std::string& bytes)
    {
        document = nullptr;
        order.clear();
        compact.clear();
        if (!parser)
            parser = std::make_unique<OrderKeepingParser>(order);
        // Frees the trees of earlier parses. The tables were emptied above because their keys
        // point into those trees, and a new element could get an old address.
        parser->resetDocumentPool();
        parser->startParse();
        // Runs before the parser, so a NUL or a contradictory byte order mark is refused without
        // building a tree.
        readProlog(bytes);
        xercesc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), u"");
        // Xerces exceptions do not derive from std::exception; they become XML_Base::Exception
        // here, so callers have one type to catch.
        try {
            parser->parse(input);
        } catch (const xercesc::XMLException& e) {
            throw XML_Base::Exception(XML::xmlChToUtf8(e.getMessage()));
        } catch (const xercesc::DOMException& e) {
            throw XML_Base::Exception(XML::xmlChToUtf8(e.getMessage()));
        } catch (const XML_Base::Exception&) {
            order.clear();
            throw;
        }
        xercesc::DOMDocument* parsed = parser->getDocument();
        // Reported errors do not stop the parser by themselves, so a tree may exist although the
        // input was faulty; the count must be checked too.
        if (parser->errorCount() != 0 || !parsed || !parsed->getDocumentElement()) {
            order.clear();
            throw XML_Base::Exception(parser->lastError().empty() ? "unknown failure" : parser->lastError());
        }
        document = parsed;
        markCompact(parsed->getDocumentElement());
    }

    // Walks the tree with its own stack instead of recursion. In a root laid out on lines that
    // holds <a><b/></a>, the root passes true down, a has an element child and no blanks and is
    // marked, and b gets false from a.
    void markCompact(const xercesc::DOMElement* root)
    {
        compact.clear();
        // Each element with whether its parent is laid out on lines.
        std::vector<std::pair<const xercesc::DOMElement*, bool>> pending = {{root, false}};
        while (!pending.empty()) {
            const auto [element, inLaidOut] = pending.back();
            pending.pop_back();
            // Comments and instructions are markup like elements; text that is not blank is content.
            bool elements = false;
            bool blanks = false;
            bool other = false;
            for (const xercesc::DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling()) {
                const auto type = child->getNodeType();
                if (type == xercesc::DOMNode::ELEMENT_NODE)
                    elements = true;
                else if (isWhitespaceText(child))
                    blanks = true;
                else if (type == xercesc::DOMNode::TEXT_NODE || type == xercesc::DOMNode::CDATA_SECTION_NODE)
                    other = true;
            }
            // Needs at least one element child: an element with only a comment, only text or
            // nothing at all is not marked.
            if (inLaidOut && elements && !blanks && !other)
                compact.insert(element);
            for (const xercesc::DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling())
                if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
                    pending.emplace_back(static_cast<const xercesc::DOMElement*>(child), blanks && !other);
        }
    }

    // Declared before the parser, which refers to it: members are destroyed in reverse order, so
    // the parser goes first.
    AttributeOrder order;
    // Filled by markCompact alone; elements created, imported or cloned later are not in it and
    // are laid out like the rest.
    CompactElements compact;
    // Made at the first parse and then reused. It owns the tree, so documents end with it.
    std::unique_ptr<OrderKeepingParser> parser;
    // Borrowed from the parser and not to be released here; null until a parse succeeds.
    xercesc::DOMDocument* document = nullptr;

    Family family = Family::Bytes;
    bool byteOrderMark = false;
    std::string declaration;
    std::string afterDeclaration;
    std::string encoding = "UTF-8";
    bool crlf = false;
    bool finalLineEnd = false;
};

XML_Document::XML_Document() : m_impl(std::make_unique<Impl>()) {}

XML_Document::~XML_Document() = default;

// Throws when the bytes are not a well-formed document. The former document is gone even then.
void XML_Document::fromBytes(const std::string& bytes)
{
    m_impl->parse(bytes);
}

void XML_Document::fromFile(const FileName& file)
{
    std::ifstream in(file.str(), std::ios::binary);
    if (!in)
        throw MissingFileException(file, "file not found");
    // An empty file counts as read and fails in the parse, for want of a root element.
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad())
        throw MissingFileException(file, "read error");
    fromBytes(bytes.str());
}

// Builds the whole document as UTF-16 text first and encodes it afterwards, so layout and escaping
// are the same for every encoding. In the as-read layout the blanks come from the tree's own text
// nodes; the pretty layout replaces them.
std::string XML_Document::toBytes(Layout layout) const
{
    const Impl& impl = *m_impl;
    // Throws when nothing has been parsed, before anything else touches the document.
    xercesc::DOMElement* root = documentElement();
    const std::u16string lineEnd = impl.crlf ? u"\r\n" : u"\n";

    const std::string encoding = lowerAscii(impl.encoding);
    const bool utf8 = encoding == "utf-8" || encoding == "utf8";
    // UTF-8 and UTF-16 can carry every character, so they need neither a transcoder nor character
    // references.
    const bool unicode = utf8 || impl.family != Family::Bytes;
    std::unique_ptr<xercesc::XMLTranscoder> transcoder;
    if (!unicode) {
        xercesc::XMLTransService::Codes code = xercesc::XMLTransService::Ok;
        transcoder.reset(xercesc::XMLPlatformUtils::fgTransService->makeNewTranscoderFor(
            XML::toXmlString(impl.encoding).c_str(), code, transcodeBlock));
        if (!transcoder)
            throw Exception("Unsupported encoding " + impl.encoding);
    }

    std::u16string text;
    // Only the UTF-8 mark is added here, ahead of the declaration; it is encoded as EF BB BF with
    // the rest. The UTF-16 branch puts in its own.
    if (impl.byteOrderMark && impl.family == Family::Bytes)
        text += u'\xFEFF';
    text += XML::toXmlString(impl.declaration);
    if (!impl.declaration.empty())
        text += layout == Layout::AsRead ? XML::toXmlString(impl.afterDeclaration) : lineEnd;
    TreeWriter writer(text, impl.order, impl.compact, lineEnd, transcoder.get(), unicode);
    bool first = true;
    // The tree holds no blanks between top-level nodes, so comments, instructions and the root are
    // set apart by one line end each.
    for (const xercesc::DOMNode* node = root->getOwnerDocument()->getFirstChild(); node;
         node = node->getNextSibling()) {
        if (node->getNodeType() == xercesc::DOMNode::DOCUMENT_TYPE_NODE)
            continue;
        if (!first)
            text += lineEnd;
        first = false;
        writer.node(node, 0, layout == Layout::Pretty);
    }
    if (layout == Layout::Pretty || impl.finalLineEnd)
        text += lineEnd;

    std::string bytes;
    switch (impl.family) {
    case Family::Utf16LE:
    case Family::Utf16BE: {
        const bool little = impl.family == Family::Utf16LE;
        // Inserted as a character, so the loop gives it the same byte order as the text.
        if (impl.byteOrderMark)
            text.insert(text.begin(), u'\xFEFF');
        bytes.reserve(text.size() * 2);
        // U+20AC becomes AC 20 in little-endian order and 20 AC in big-endian order.
        for (const char16_t c : text) {
            const char low = static_cast<char>(c & 0xFF);
            const char high = static_cast<char>(c >> 8);
            bytes += little ? low : high;
            bytes += little ? high : low;
        }
        return bytes;
    }
    case Family::Bytes:
        break;
    }
    if (utf8)
        return XML::xmlStringToUtf8(text);

    // Room for four bytes per UTF-16 unit of a full step.
    std::string block(transcodeBlock * 4, '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        XMLSize_t eaten = 0;
        const XMLSize_t count = std::min(text.size() - done, transcodeBlock);
        // TreeWriter has turned unsupported text characters into references, but names cannot hold
        // any. The transcoder replaces such a character, and the comparison at the end then finds
        // the difference.
        const XMLSize_t made =
            transcoder->transcodeTo(reinterpret_cast<const XMLCh*>(text.data() + done), count,
                                    reinterpret_cast<XMLByte*>(block.data()), block.size(), eaten,
                                    xercesc::XMLTranscoder::UnRep_RepChar);
        // A step without progress would repeat forever.
        if (eaten == 0)
            throw Exception("Cannot write the document in " + impl.encoding);
        bytes.append(block.data(), made);
        // The transcoder may take fewer units than it was offered; the next step starts at the
        // first one left over.
        done += eaten;
    }
    // Only an encoding that reads back as written keeps the document (not so a stateful one).
    std::u16string check(transcodeBlock, u'\0');
    // transcodeFrom requires room for the byte count of each character; the counts are not used.
    std::vector<unsigned char> sizes(transcodeBlock);
    std::u16string readBack;
    for (std::size_t at = 0; at < bytes.size();) {
        XMLSize_t eaten = 0;
        const XMLSize_t made = transcoder->transcodeFrom(
            reinterpret_cast<const XMLByte*>(bytes.data() + at), bytes.size() - at,
            reinterpret_cast<XMLCh*>(check.data()), check.size(), eaten, sizes.data());
        // No exception is needed here: the text read back so far is too short, and the comparison
        // below rejects it.
        if (eaten == 0)
            break;
        readBack.append(check.data(), made);
        at += eaten;
    }
    if (readBack != text)
        throw Exception("Cannot write the document in " + impl.encoding);
    return bytes;
}

// Null until a parse has succeeded. The pointer is good until the next parse or the end of this
// object.
xercesc::DOMDocument* XML_Document::getDomDocument() const
{
    return m_impl->document;
}

// Doubles as the check that a document exists; the methods that create nodes call it before they
// touch the tree.
xercesc::DOMElement* XML_Document::documentElement() const
{
    xercesc::DOMElement* root = m_impl->document ? m_impl->document->getDocumentElement() : nullptr;
    if (!root)
        throw Exception("Missing DocumentElement");
    return root;
}

namespace {

// Calls `visit` on every node below `scope`, in document order.
template <typename Visit> void forEachDescendant(const xercesc::DOMNode* scope, Visit visit)
{
    // Goes down to the first child where there is one; otherwise it climbs until a sibling turns
    // up or the scope is reached. For a scope holding a, with child b, and then c, the order is a,
    // b, c. The scope itself is not visited. The visitor must leave the node in place, because its
    // links are read afterwards.
    const xercesc::DOMNode* node = scope->getFirstChild();
    while (node) {
        visit(node);
        if (node->getFirstChild()) {
            node = node->getFirstChild();
            continue;
        }
        while (node && node != scope && !node->getNextSibling())
            node = node->getParentNode();
        node = node && node != scope ? node->getNextSibling() : nullptr;
    }
}

template <typename Match>
std::vector<xercesc::DOMElement*> collect(const xercesc::DOMNode* scope, Match match)
{
    // The matches are gathered before any is returned, so a caller can move or remove elements
    // while going through the list.
    std::vector<xercesc::DOMElement*> found;
    forEachDescendant(scope, [&](const xercesc::DOMNode* node) {
        if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && match(node))
            found.push_back(const_cast<xercesc::DOMElement*>(static_cast<const xercesc::DOMElement*>(node)));
    });
    return found;
}

// The DOM gives null for "no namespace", which has to match an empty string from the caller.
bool equals(const XMLCh* a, const std::u16string& b)
{
    return a ? b == a : b.empty();
}

} // namespace

// Compares names and URIs and ignores prefixes. The result is in document order and leaves out the
// scope itself; a null scope means the whole document, which must then have been parsed.
std::vector<xercesc::DOMElement*> XML_Document::findElements(const std::string& namespaceUri,
                                                             const std::string& localName,
                                                             const xercesc::DOMNode* scope) const
{
    const std::u16string uri = XML::toXmlString(namespaceUri);
    const std::u16string local = XML::toXmlString(localName);
    return collect(scope ? scope : getDomDocument(), [&](const xercesc::DOMNode* node) {
        return equals(node->getLocalName(), local) && equals(node->getNamespaceURI(), uri);
    });
}

// Compares the name as written, prefix included: "a:item" does not find "b:item" even when both
// prefixes stand for one namespace.
std::vector<xercesc::DOMElement*>
XML_Document::findElementsByQualifiedName(const std::string& qualifiedName,
                                          const xercesc::DOMNode* scope) const
{
    const std::u16string name = XML::toXmlString(qualifiedName);
    return collect(scope ? scope : getDomDocument(),
                   [&](const xercesc::DOMNode* node) { return equals(node->getNodeName(), name); });
}

// Chooses the prefix from the declarations on the root: with xmlns:a="urn:x" there, "urn:x" and
// "item" give a:item. Declarations further down are not seen. The element belongs to the document
// but has no parent yet.
xercesc::DOMElement* XML_Document::createElement(const std::string& namespaceUri,
                                                 const std::string& localName) const
{
    xercesc::DOMElement* root = documentElement();
    const std::u16string uri = XML::toXmlString(namespaceUri);
    const std::u16string local = XML::toXmlString(localName);
    const XMLCh* defaultUri = root->lookupNamespaceURI(nullptr);
    // No prefix is needed when the root's default namespace is the wanted one, or when neither
    // exists. An element without a namespace under a root with a default one ends in the exception
    // below, as no prefix can express that.
    if (uri.empty() ? !defaultUri || !*defaultUri : equals(defaultUri, uri))
        return m_impl->document->createElementNS(uri.empty() ? nullptr : uri.c_str(), local.c_str());
    const XMLCh* prefix = uri.empty() ? nullptr : root->lookupPrefix(uri.c_str());
    if (!prefix)
        throw Exception(fmt::format("No prefix declared for namespace \"{}\"", namespaceUri));
    const std::u16string qualified = std::u16string(prefix) + u":" + local;
    return m_impl->document->createElementNS(uri.c_str(), qualified.c_str());
}

// The writer adds no namespace declarations by itself. Without declare, the element must therefore
// go where this namespace is already the default, or it reads back in another one.
xercesc::DOMElement* XML_Document::createUnprefixedElement(const std::string& namespaceUri,
                                                          const std::string& localName, bool declare)
{
    documentElement();
    const std::u16string uri = XML::toXmlString(namespaceUri);
    const std::u16string local = XML::toXmlString(localName);
    xercesc::DOMElement* element =
        m_impl->document->createElementNS(uri.empty() ? nullptr : uri.c_str(), local.c_str());
    // Goes through setAttribute so that the declaration gets the namespace and the order entry it
    // needs.
    if (declare && !uri.empty())
        setAttribute(element, "xmlns", namespaceUri);
    return element;
}

// Takes plain text: the writer escapes markup characters, so text escaped beforehand would come
// out escaped twice.
xercesc::DOMText* XML_Document::createText(const std::string& text) const
{
    documentElement();
    return m_impl->document->createTextNode(XML::toXmlString(text).c_str());
}

std::vector<xercesc::DOMElement*> XML_Document::childElements(const xercesc::DOMNode* parent)
{
    std::vector<xercesc::DOMElement*> children;
    for (xercesc::DOMNode* child = parent->getFirstChild(); child; child = child->getNextSibling()) {
        if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
            children.push_back(static_cast<xercesc::DOMElement*>(child));
    }
    return children;
}

void XML_Document::insertChild(xercesc::DOMElement* parent, xercesc::DOMNode* child, std::size_t index)
{
    // The index counts elements only, not blanks or comments. Among blank, a, blank, b, index 1
    // puts the child directly before b, and index 2 puts it at the very end.
    const std::vector<xercesc::DOMElement*> children = childElements(parent);
    if (index > children.size())
        throw Exception(fmt::format("No place {} among {} elements", index, children.size()));
    parent->insertBefore(child, index < children.size() ? children[index] : nullptr);
}

xercesc::DOMElement* XML_Document::detachChild(xercesc::DOMElement* parent, std::size_t index)
{
    const std::vector<xercesc::DOMElement*> children = childElements(parent);
    if (index >= children.size())
        throw Exception(fmt::format("No element {} among {}", index, children.size()));
    // The element stays owned by the document and keeps its entry in the order table, so it can be
    // inserted elsewhere. Blanks around it remain.
    parent->removeChild(children[index]);
    return children[index];
}

void XML_Document::setAttribute(xercesc::DOMElement* element, const std::string& qualifiedName,
                                const std::string& value)
{
    const std::u16string name = XML::toXmlString(qualifiedName);
    const std::u16string text = XML::toXmlString(value);
    // An existing attribute only changes its value and so keeps its place in the written order.
    if (xercesc::DOMAttr* existing = element->getAttributeNode(name.c_str())) {
        existing->setValue(text.c_str());
        return;
    }
    const auto colon = name.find(u':');
    const std::u16string prefix = colon == std::u16string::npos ? std::u16string() : name.substr(0, colon);
    const XMLCh* uri = nullptr;
    // Declarations must be in the namespace reserved for them, or the DOM refuses them. An
    // attribute without a prefix has no namespace, so uri stays null: the default namespace does
    // not apply to attributes.
    if (name == u"xmlns" || prefix == u"xmlns")
        uri = xercesc::XMLUni::fgXMLNSURIName;
    else if (prefix == u"xml")
        uri = xercesc::XMLUni::fgXMLURIName;
    else if (!prefix.empty()) {
        // The look-up climbs from the element to its ancestors. An element not yet inserted knows
        // only what it declares itself, so insert it first or declare the prefix on it.
        uri = element->lookupNamespaceURI(prefix.c_str());
        if (!uri)
            throw Exception(fmt::format("No namespace declared for prefix of \"{}\"", qualifiedName));
    }
    // The names so far in their order (a single one read has no entry yet), then the new one.
    std::vector<std::u16string>& names = m_impl->order[element];
    // Must happen before the attribute is added: otherwise the new name would be gathered here,
    // pushed again below and written twice.
    if (names.empty()) {
        const xercesc::DOMNamedNodeMap* attributes = element->getAttributes();
        for (XMLSize_t i = 0; i < attributes->getLength(); ++i)
            names.emplace_back(attributes->item(i)->getNodeName());
    }
    names.push_back(name);
    element->setAttributeNS(uri, name.c_str(), text.c_str());
}

void XML_Document::removeAttribute(xercesc::DOMElement* element, const std::string& qualifiedName)
{
    const std::u16string name = XML::toXmlString(qualifiedName);
    xercesc::DOMAttr* existing = element->getAttributeNode(name.c_str());
    if (!existing)
        return;
    // Removal hands the node over to the caller; release frees it.
    element->removeAttributeNode(existing)->release();
    const auto known = m_impl->order.find(element);
    // A name left in the list would stand there twice if the attribute were set again, and the
    // writer would put it out twice.
    if (known != m_impl->order.end())
        std::erase(known->second, name);
}

// Copies the whole subtree into this document, which must have been parsed. The source stays as it
// is, and the copy has no parent yet.
xercesc::DOMNode* XML_Document::importNode(const XML_Document& source, const xercesc::DOMNode* node)
{
    xercesc::DOMNode* copy = m_impl->document->importNode(node, true);
    copyOrder(source.m_impl->order, node, copy);
    return copy;
}

// A shallow copy of an element keeps its attributes but has no children.
xercesc::DOMNode* XML_Document::cloneNode(const xercesc::DOMNode* node, bool deep)
{
    xercesc::DOMNode* copy = node->cloneNode(deep);
    copyOrder(m_impl->order, node, copy);
    return copy;
}

void XML_Document::copyOrder(const AttributeOrder& from, const xercesc::DOMNode* original,
                             xercesc::DOMNode* copy)
{
    if (from.empty())
        return;
    // The copy has the original's shape: walk both together.
    std::vector<std::pair<const xercesc::DOMNode*, const xercesc::DOMNode*>> pairs = {{original, copy}};
    forEachDescendant(original, [&](const xercesc::DOMNode* node) { pairs.emplace_back(node, nullptr); });
    // Pair 0, the two top nodes, is complete already, since forEachDescendant leaves out its
    // scope.
    std::size_t i = 1;
    forEachDescendant(copy, [&](const xercesc::DOMNode* node) {
        if (i < pairs.size())
            pairs[i++].second = node;
    });
    for (const auto& [from_node, to_node] : pairs) {
        // After a shallow copy the original's descendants have no partner and are passed over.
        if (!to_node || from_node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
            continue;
        const auto known = from.find(static_cast<const xercesc::DOMElement*>(from_node));
        // For a clone, from is the very table being written. Growing it may invalidate the
        // iterator but not the reference to the stored names, which is taken before the insertion.
        if (known != from.end())
            m_impl->order[static_cast<const xercesc::DOMElement*>(to_node)] = known->second;
    }
}

// Tells a missing attribute from an empty one, which attribute cannot do, as it returns an empty
// string for both.
bool XML_Document::hasAttribute(const xercesc::DOMElement* element, const std::string& qualifiedName)
{
    return element->getAttributeNode(XML::toXmlString(qualifiedName).c_str()) != nullptr;
}

std::string XML_Document::attribute(const xercesc::DOMElement* element, const std::string& qualifiedName)
{
    return XML::xmlChToUtf8(element->getAttribute(XML::toXmlString(qualifiedName).c_str()));
}

std::string XML_Document::qualifiedName(const xercesc::DOMNode* node)
{
    return XML::xmlChToUtf8(node->getNodeName());
}

std::string XML_Document::localName(const xercesc::DOMNode* node)
{
    // Nodes made without namespace support, and nodes such as text, have no local name; the full
    // node name stands in for it.
    return XML::xmlChToUtf8(node->getLocalName() ? node->getLocalName() : node->getNodeName());
}

std::string XML_Document::namespaceUri(const xercesc::DOMNode* node)
{
    return XML::xmlChToUtf8(node->getNamespaceURI());
}

// Joins all text and CDATA below the node and passes over comments and instructions:
// <a>x<b>y</b><!--z--></a> gives "xy".
std::string XML_Document::text(const xercesc::DOMNode* node)
{
    const auto isText = [](const xercesc::DOMNode* n) {
        const auto type = n->getNodeType();
        return type == xercesc::DOMNode::TEXT_NODE || type == xercesc::DOMNode::CDATA_SECTION_NODE;
    };
    if (isText(node))
        return XML::xmlChToUtf8(node->getNodeValue());
    // Collected as UTF-16 and converted once at the end.
    std::u16string text;
    forEachDescendant(node, [&](const xercesc::DOMNode* n) {
        if (isText(n))
            text += n->getNodeValue();
    });
    return XML::xmlStringToUtf8(text);
}

} // namespace VelLox
