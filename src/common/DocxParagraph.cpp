/*
 * Presents a paragraph's text, scattered over many w:t elements, as one string and carries edits
 * of that string back into the elements. read() walks the paragraph and builds m_text together
 * with m_segments, which map each stretch of text to its element; replace() and splitAt() find
 * their element through segmentAt(). Since an edit makes the segments stale, both work from the
 * old offsets while they change the DOM and call read() at the end. New paragraphs come from
 * splitAfter(), which rebuilds the chain of containers around the cut.
 */
#include "common/DocxParagraph.h"

#include "common/DocxPackage.h"
#include "common/XML_Document.h"

#include <xercesc/dom/DOM.hpp>

#include <algorithm>
#include <array>
#include <string_view>

namespace VelLox::Docx {

namespace {

// One character for each tab or break keeps positions in step with the segments. XML 1.0 does not
// allow this character in a document, so it cannot be confused with text that was read.
constexpr char32_t separator = U'\x01';
constexpr char wordml2010Ns[] = "http://schemas.microsoft.com/office/word/2010/wordml";

bool isWord(const xercesc::DOMNode* node, std::u16string_view localName)
{
    const XMLCh* uri = node->getNamespaceURI();
    const XMLCh* local = node->getLocalName();
    // Both names can be null, for text nodes for example, and are tested before they are compared.
    return node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && uri && local && localName == local &&
           std::u16string_view(uri) == u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
}

// Property elements (w:pPr, w:rPr, w:sdtPr ...): their tab stops and marks are no text.
bool isProperties(const xercesc::DOMNode* node)
{
    // The suffix is matched in any namespace, so property elements of drawings are passed over as
    // well.
    const XMLCh* local = node->getLocalName();
    return node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE && local &&
           std::u16string_view(local).ends_with(u"Pr");
}

// Visits the paragraph's own content in document order: not property elements, not nested paragraphs.
template <typename Visit> void forEachOwnNode(xercesc::DOMElement* paragraph, Visit visit)
{
    xercesc::DOMNode* node = paragraph->getFirstChild();
    while (node) {
        // A skipped node is neither visited nor entered. With w:del here, content deleted under
        // change tracking does not count as text.
        const bool skip = isProperties(node) || isWord(node, u"p") || isWord(node, u"del");
        if (!skip)
            visit(node);
        if (!skip && node->getFirstChild()) {
            node = node->getFirstChild();
            continue;
        }
        // Climbs to the nearest ancestor that has a next sibling. Stopping at the paragraph keeps
        // the walk from running on into the paragraphs that follow it. `visit` must leave the node
        // in the tree, as the walk continues from it.
        while (node && node != paragraph && !node->getNextSibling())
            node = node->getParentNode();
        node = node && node != paragraph ? node->getNextSibling() : nullptr;
    }
}

std::u32string fromDom(const XMLCh* text)
{
    std::u32string result;
    if (!text)
        return result;
    for (const XMLCh* c = text; *c; ++c) {
        const bool pair = *c >= 0xD800 && *c <= 0xDBFF && c[1] >= 0xDC00 && c[1] <= 0xDFFF;
        if (pair) {
            result += 0x10000 + ((static_cast<char32_t>(*c) - 0xD800) << 10) + (c[1] - 0xDC00);
            ++c;
        } else {
            result += *c;
        }
    }
    return result;
}

std::u16string toDom(const std::u32string& text)
{
    std::u16string result;
    for (const char32_t c : text) {
        // The reverse of fromDom(): 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D and
        // lower ten bits 0x200 give D83D DE00.
        if (c >= 0x10000) {
            result += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            result += static_cast<char16_t>(c);
        }
    }
    return result;
}

// Word drops blanks at the edges of a w:t unless it carries xml:space="preserve"; setText() asks
// here whether the attribute is needed.
bool hasEdgeBlank(const std::u32string& text)
{
    const auto blank = [](char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\u00A0'; };
    return !text.empty() && (blank(text.front()) || blank(text.back()));
}

// Leaves "\n" as the one line end that replace() has to split on: "a\r\nb\rc" becomes "a\nb\nc".
std::u32string normalisedLineEnds(const std::u32string& value)
{
    std::u32string result;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == U'\r') {
            result += U'\n';
            if (i + 1 < value.size() && value[i + 1] == U'\n')
                ++i;
        } else {
            result += value[i];
        }
    }
    return result;
}

xercesc::DOMElement* firstElementChild(xercesc::DOMNode* node)
{
    for (xercesc::DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
        if (child->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
            return static_cast<xercesc::DOMElement*>(child);
    }
    return nullptr;
}

} // namespace

DocxParagraph::DocxParagraph(XML_Document& document, xercesc::DOMElement* paragraph)
    : m_document(document), m_paragraph(paragraph)
{
    read();
}

// One character in, one out, so m_folded has the same length and positions as m_text. The first
// ranges are basic Latin, Latin-1, Greek and Cyrillic, where the small letter is 0x20 further on;
// 0xD7 is the multiplication sign and 0x3A2 is unassigned.
char32_t DocxParagraph::fold(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    // In this block capital and small letters alternate. Capitals are mostly even (0x160 becomes
    // 0x161), but odd in the two inner ranges (0x141 becomes 0x142). The excluded characters do
    // not follow the pairing.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x178)
        return ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) ? (c % 2 == 1 ? c + 1 : c)
                                                                          : (c % 2 == 0 ? c + 1 : c);
    return c;
}

void DocxParagraph::read()
{
    m_segments.clear();
    m_text.clear();
    forEachOwnNode(m_paragraph, [&](xercesc::DOMNode* node) {
        if (isWord(node, u"t")) {
            const std::u32string text = fromDom(static_cast<xercesc::DOMElement*>(node)->getTextContent());
            // An empty w:t gets a segment of length 0 as well, so an empty run can still receive
            // text.
            m_segments.push_back({static_cast<xercesc::DOMElement*>(node), m_text.size(), text.size()});
            m_text += text;
        } else if (isWord(node, u"tab") || isWord(node, u"br") || isWord(node, u"cr")) {
            m_segments.push_back({nullptr, m_text.size(), 1});
            m_text += separator;
        }
    });
    m_folded = m_text;
    std::transform(m_folded.begin(), m_folded.end(), m_folded.begin(), fold);
}

std::u32string DocxParagraph::textOf(const Segment& segment) const
{
    return m_text.substr(segment.start, segment.length);
}

const DocxParagraph::Segment* DocxParagraph::segmentAt(std::size_t position, bool atEnd) const
{
    // With "ab" at 0 and "cd" at 2, position 2 gives "cd", or "ab" when `atEnd` is set. If no
    // element holds the position, the last one ending at or before it is taken; without one the
    // result is null.
    const Segment* found = nullptr;
    for (const Segment& segment : m_segments) {
        if (!segment.text)
            continue;
        const bool inside = atEnd ? segment.start < position && position <= segment.start + segment.length
                                  : segment.start <= position && position < segment.start + segment.length;
        if (inside)
            return &segment;
        if (segment.start + segment.length <= position)
            found = &segment;
    }
    return found;
}

void DocxParagraph::setText(xercesc::DOMElement* textElement, const std::u32string& text)
{
    // The old content goes completely, and empty text leaves the element without a text node. An
    // xml:space already present is not removed here, so callers strip it from clones first.
    while (xercesc::DOMNode* child = textElement->getFirstChild())
        textElement->removeChild(child);
    if (!text.empty())
        textElement->appendChild(m_document.getDomDocument()->createTextNode(toDom(text).c_str()));
    if (hasEdgeBlank(text))
        m_document.setAttribute(textElement, "xml:space", "preserve");
}

DocxParagraph::Place DocxParagraph::replace(std::size_t begin, std::size_t end,
                                            const std::u32string& rawValue)
{
    const std::u32string value = normalisedLineEnds(rawValue);
    const Segment* first = segmentAt(begin, false);
    if (!first)
        first = segmentAt(begin, true);
    // Without a text element to take the value nothing is edited, and the place is `begin` itself.
    if (!first)
        return {m_paragraph, begin};

    // The start's text element takes the value; the others in the range lose their part of it.
    const std::u32string firstText = textOf(*first);
    // Take "Dear {na" at 0 and "me}!" at 8 with replace(5, 11, "Ann"): the prefix is "Dear ", the
    // second element keeps its text from offset 11 - 8 = 3, "!", and the first becomes "Dear Ann".
    // The returned position is 5 + 3 = 8.
    const std::u32string prefix = firstText.substr(0, begin - first->start);
    std::u32string suffix;
    // Tabs and breaks inside the range have no text element and stay. textOf() reads m_text, which
    // setText() does not touch, so the offsets hold during the whole loop.
    for (const Segment& segment : m_segments) {
        if (!segment.text || &segment == first || segment.start + segment.length <= begin ||
            segment.start >= end)
            continue;
        setText(segment.text, end < segment.start + segment.length
                                  ? textOf(segment).substr(end - segment.start)
                                  : std::u32string());
    }
    // The range ends inside the first element, so what follows it there must be put back after the
    // value.
    if (end < first->start + first->length)
        suffix = firstText.substr(end - first->start);

    // There is one more line than line ends: "a\n" gives "a" and an empty line, and an empty value
    // gives one empty line, which deletes the range.
    std::vector<std::u32string> lines(1);
    for (const char32_t c : value) {
        if (c == U'\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    // `first` points into m_segments, which read() rebuilds, so the element is kept separately.
    xercesc::DOMElement* textElement = first->text;
    if (lines.size() == 1) {
        setText(textElement, prefix + value + suffix);
        const Place place{m_paragraph, begin + value.size()};
        read();
        return place;
    }
    setText(textElement, prefix + lines.front());
    xercesc::DOMElement* paragraph = m_paragraph;
    // Each further line goes into a copy of the text element at the head of a new paragraph, and
    // the last one also takes the suffix. Replacing [1, 1) in "xy" by "a\nb" gives "xa" and "by",
    // with the place at position 1 of the second.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto* next = static_cast<xercesc::DOMElement*>(m_document.cloneNode(textElement, false));
        m_document.removeAttribute(next, "xml:space");
        setText(next, i + 1 == lines.size() ? lines[i] + suffix : lines[i]);
        // splitAfter() splits the paragraph of its own object, so each round needs one for the
        // newest paragraph.
        DocxParagraph current(m_document, paragraph);
        paragraph = current.splitAfter(textElement, next);
        textElement = next;
    }
    read();
    return {paragraph, lines.back().size()};
}

xercesc::DOMElement* DocxParagraph::splitAt(std::size_t position)
{
    const Segment* at = segmentAt(position, false);
    if (!at || at->start > position)
        at = segmentAt(position, true);
    if (!at)
        return nullptr;
    const std::u32string text = textOf(*at);
    // The offset inside the element, limited to its text: position 5 in an element starting at 2
    // cuts after three characters.
    const std::size_t cut = std::min(position - std::min(position, at->start), text.size());
    xercesc::DOMElement* textElement = at->text;
    auto* next = static_cast<xercesc::DOMElement*>(m_document.cloneNode(textElement, false));
    m_document.removeAttribute(next, "xml:space");
    setText(textElement, text.substr(0, cut));
    setText(next, text.substr(cut));
    xercesc::DOMElement* paragraph = splitAfter(textElement, next);
    read();
    return paragraph;
}

// `after` must lie inside m_paragraph, since the loop climbs until it gets there. The segments are
// stale on return, and the callers read the paragraph again where they go on using it.
xercesc::DOMElement* DocxParagraph::splitAfter(xercesc::DOMNode* after, xercesc::DOMNode* first)
{
    const auto moveFollowing = [](xercesc::DOMNode* node, xercesc::DOMNode* into) {
        while (xercesc::DOMNode* sibling = node->getNextSibling())
            into->appendChild(node->getParentNode()->removeChild(sibling));
    };
    // A copy of the container without its content, with its properties (a run's w:rPr) again.
    const auto emptyCopy = [&](xercesc::DOMNode* container, const xercesc::DOMNode* keep) {
        xercesc::DOMNode* copy = m_document.cloneNode(container, false);
        // Properties come first in a container, so the first element child is the one to test.
        // `keep` is the node being split at, which is not to be copied as properties.
        xercesc::DOMElement* properties = firstElementChild(container);
        if (properties && properties != keep && isProperties(properties)) {
            auto* propertiesCopy = static_cast<xercesc::DOMElement*>(m_document.cloneNode(properties));
            // Content control ids are unique in a document.
            for (xercesc::DOMElement* id : XML_Document::childElements(propertiesCopy)) {
                if (isWord(id, u"id"))
                    propertiesCopy->removeChild(id);
            }
            copy->appendChild(propertiesCopy);
        }
        return copy;
    };

    xercesc::DOMNode* right = first;
    xercesc::DOMNode* node = after;
    // Each round wraps the right half in a copy of the next container up and adds the siblings
    // that followed the cut there. For a text in a run in a hyperlink, the run is rebuilt first,
    // then the hyperlink, so order and formatting are kept.
    while (node->getParentNode() != m_paragraph) {
        xercesc::DOMNode* parent = node->getParentNode();
        xercesc::DOMNode* copy = emptyCopy(parent, node);
        copy->appendChild(right);
        moveFollowing(node, copy);
        right = copy;
        node = parent;
    }
    auto* paragraph = static_cast<xercesc::DOMElement*>(emptyCopy(m_paragraph, node));
    // Paragraph ids are unique in a document.
    for (const char* name : {"paraId", "textId"}) {
        const std::u16string local(name, name + std::char_traits<char>::length(name));
        const std::u16string uri(wordml2010Ns, wordml2010Ns + std::char_traits<char>::length(wordml2010Ns));
        if (xercesc::DOMAttr* attribute = paragraph->getAttributeNodeNS(uri.c_str(), local.c_str()))
            m_document.removeAttribute(paragraph, XML_Document::qualifiedName(attribute));
    }
    paragraph->appendChild(right);
    moveFollowing(node, paragraph);
    // Without a next sibling insertBefore() gets null and appends.
    m_paragraph->getParentNode()->insertBefore(paragraph, m_paragraph->getNextSibling());

    // A section ends with the last of the two.
    if (xercesc::DOMElement* properties = firstElementChild(m_paragraph);
        properties && isWord(properties, u"pPr")) {
        // The new paragraph received its w:sectPr with the copied properties, so the one left here
        // would end the section a second time.
        for (xercesc::DOMElement* child : XML_Document::childElements(properties)) {
            if (isWord(child, u"sectPr"))
                properties->removeChild(child);
        }
    }
    return paragraph;
}

bool DocxParagraph::isBlank(const xercesc::DOMElement* paragraph)
{
    static constexpr std::array<std::u16string_view, 12> visible = {
        u"drawing", u"pict", u"object", u"fldSimple", u"fldChar",           u"tab",
        u"br",      u"sym",  u"cr",     u"ptab",      u"footnoteReference", u"endnoteReference"};
    bool blank = true;
    forEachOwnNode(const_cast<xercesc::DOMElement*>(paragraph), [&](xercesc::DOMNode* node) {
        // Once something visible is found the answer is fixed, and the remaining nodes must not
        // set it back.
        if (!blank || node->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
            return;
        const XMLCh* local = node->getLocalName();
        if (local && std::u16string_view(local) == u"AlternateContent")
            blank = false;
        else if (isWord(node, u"t"))
            blank = !node->getTextContent() || !*node->getTextContent();
        else
            blank =
                std::none_of(visible.begin(), visible.end(), [&](auto name) { return isWord(node, name); });
    });
    return blank;
}

} // namespace VelLox::Docx
