#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace VelLox {

class XML_Document;

namespace Docx {

// The text of one Word paragraph as a reader sees it, over all its runs wherever they sit (hyperlinks,
// insertions, content controls, fields), and edits of that text that keep the runs' formatting. The text
// of paragraphs nested inside it (text boxes) is theirs, not its. Positions count Unicode characters.
class DocxParagraph
{
public:
    // Where an edit left off: the paragraph holding the end of the new text (a line end in it made new
    // paragraphs) and the position after the new text there.
    struct Place
    {
        xercesc::DOMElement* paragraph;
        std::size_t position;
    };

    DocxParagraph(XML_Document& document, xercesc::DOMElement* paragraph);

    xercesc::DOMElement* element() const { return m_paragraph; }
    const std::u32string& text() const { return m_text; }
    // The text with letters in lower case, position for position; tabs and breaks are U+0001, which no
    // placeholder holds.
    const std::u32string& foldedText() const { return m_folded; }

    // Replaces [begin, end) by `value`, which takes the formatting of the run at `begin`; a line end in
    // the value ends the paragraph there and starts one with the same properties.
    Place replace(std::size_t begin, std::size_t end, const std::u32string& value);
    // Splits before `position`: the paragraph keeps what comes before, the returned new one (after it,
    // with the same properties) what comes after.
    xercesc::DOMElement* splitAt(std::size_t position);

    // Nothing a reader would see: no text, drawing, object, field, tab or break.
    static bool isBlank(const xercesc::DOMElement* paragraph);
    // Letters in lower case, one character for one.
    static char32_t fold(char32_t c);

private:
    struct Segment
    {
        xercesc::DOMElement* text; // a w:t; null for a tab or break
        std::size_t start;
        std::size_t length;
    };

    void read();
    void setText(xercesc::DOMElement* textElement, const std::u32string& text);
    std::u32string textOf(const Segment& segment) const;
    // The text element holding `position` (the one ending there when `atEnd`); the end of the paragraph
    // gives the last one, or none.
    const Segment* segmentAt(std::size_t position, bool atEnd) const;
    // Moves what follows `after` (inside the paragraph) into a new paragraph after this one, starting with
    // `first`, a new node in the place of `after`'s following content.
    xercesc::DOMElement* splitAfter(xercesc::DOMNode* after, xercesc::DOMNode* first);

    XML_Document& m_document;
    xercesc::DOMElement* m_paragraph;
    std::vector<Segment> m_segments;
    std::u32string m_text;
    std::u32string m_folded;
};

} // namespace Docx
} // namespace VelLox
