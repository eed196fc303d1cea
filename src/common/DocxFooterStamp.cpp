/*
 * Rewrites the primary footer of a Word document's first section, reusing the paragraph properties
 * and, on request, the text of the footer that was there. run() follows the section's reference to
 * the footer part, parses a separate copy without its page numbers, then fills that same part or a
 * newly added one. FooterWriter builds the paragraphs, runs and fields; fieldResult() supplies
 * what DATE and TIME show. The old footer must be read before the target is emptied, since both
 * can be the same part, and the package is committed last.
 */
#include "common/DocxFooterStamp.h"

#include "common/DocxParagraph.h"
#include "common/StringUtil.h"
#include "common/XML.h"
#include "common/XML_Document.h"

#include <xercesc/dom/DOM.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <map>

namespace VelLox::Docx {

namespace {

constexpr char footerRelationshipType[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
constexpr char footerContentType[] =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml";
constexpr char fontName[] = "Arial";
constexpr int fontHalfPoints = 18; // 9 points
constexpr char defaultDatePicture[] = "M/d/yyyy";
constexpr char defaultTimePicture[] = "h:mm am/pm";
// Binds a prefix to the Word namespace, because FooterWriter looks one up on the root of the part
// it fills.
const std::string emptyFooter =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:ftr xmlns:w=\"" +
    std::string(wordNs) + "\" xmlns:r=\"" + officeRelationshipsNs + "\"/>";

// Indexed by tm_mon, which counts from 0; the first three letters serve as the short form for MMM.
constexpr std::array<const char*, 12> monthNames = {"January",   "February", "March",    "April",
                                                    "May",       "June",     "July",     "August",
                                                    "September", "October",  "November", "December"};
// Indexed by tm_wday, where 0 is Sunday.
constexpr std::array<const char*, 7> dayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                 "Thursday", "Friday", "Saturday"};

// Compares namespace and local name, not the prefixed name, because a document may bind any prefix
// to the Word namespace.
bool isWord(const xercesc::DOMNode* node, const char* localName)
{
    return node && node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE &&
           XML_Document::localName(node) == localName && XML_Document::namespaceUri(node) == wordNs;
}

// An absent attribute gives the same empty string as an empty one; run() relies on this to take a
// footerReference without a type as the default one.
std::string wordValue(const xercesc::DOMElement* element, const char* name)
{
    return XML::xmlChToUtf8(
        element->getAttributeNS(XML::toXmlString(wordNs).c_str(), XML::toXmlString(name).c_str()));
}

// Changes only the ASCII letters a to z, whatever the locale, so the bytes of longer UTF-8
// characters pass through untouched.
std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// The field's keyword in capitals. A backslash ends it as well as a space or tab: "page\*
// MERGEFORMAT" gives "PAGE", while "PAGEREF x" gives "PAGEREF" and so does not count as a page
// number.
std::string firstWord(const std::string& instruction)
{
    const auto start = instruction.find_first_not_of(" \t");
    if (start == std::string::npos)
        return {};
    // Without a separator the count is npos less start, still far past the end, and substr cuts it
    // to the rest of the string.
    return upper(instruction.substr(start, instruction.find_first_of(" \t\\", start) - start));
}

// Two digits for a doubled picture letter, as many as needed for a single one.
std::string digits(int value, std::size_t letters)
{
    return letters >= 2 ? fmt::format("{:02}", value) : std::to_string(value);
}

// A date picture of Word's fields ("d MMMM yyyy", "HH:mm") applied to a time.
std::string formatPicture(const std::string& picture, const std::tm& time)
{
    // Each step of the loop consumes a quoted text, an am/pm mark or a run of one repeated
    // character. For 5 March 2024, "d MMM yy" gives "5 Mar 24".
    std::string out;
    std::size_t i = 0;
    // Length of the run of c that starts at i. It is at least 1 for c = picture[i], which is what
    // moves the loop on.
    const auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < picture.size() && picture[i + n] == c)
            ++n;
        return n;
    };
    while (i < picture.size()) {
        const char c = picture[i];
        // Quoted text is copied without its quotes, so its letters are not taken for picture
        // letters. When the closing quote is missing, the rest of the picture is literal.
        if (c == '\'') {
            const auto end = picture.find('\'', i + 1);
            out += picture.substr(i + 1, (end == std::string::npos ? picture.size() : end) - i - 1);
            i = end == std::string::npos ? picture.size() : end + 1;
            continue;
        }
        // Must be tested before the letter runs, or the "m" would turn into minutes and the "M"
        // into the month. The mark's case in the picture sets the case of the output.
        if (picture.compare(i, 5, "am/pm") == 0 || picture.compare(i, 5, "AM/PM") == 0) {
            const bool lower = c == 'a';
            out += time.tm_hour < 12 ? (lower ? "am" : "AM") : (lower ? "pm" : "PM");
            i += 5;
            continue;
        }
        const std::size_t n = run(c);
        // A 12-hour clock shows no 0: hours 0 and 12 both give 12, and 13 gives 1.
        const int hour12 = time.tm_hour % 12 == 0 ? 12 : time.tm_hour % 12;
        switch (c) {
        case 'y':
            // tm_year counts from 1900, so 2024 is stored as 124: adding 1900 gives 2024, and 124
            // % 100 gives 24.
            out +=
                n >= 3 ? fmt::format("{:04}", time.tm_year + 1900) : fmt::format("{:02}", time.tm_year % 100);
            break;
        case 'M':
            out += n >= 4   ? monthNames[time.tm_mon]
                   : n == 3 ? std::string(monthNames[time.tm_mon]).substr(0, 3)
                            : digits(time.tm_mon + 1, n);
            break;
        case 'd':
            out += n >= 4   ? dayNames[time.tm_wday]
                   : n == 3 ? std::string(dayNames[time.tm_wday]).substr(0, 3)
                            : digits(time.tm_mday, n);
            break;
        case 'H':
            out += digits(time.tm_hour, n);
            break;
        case 'h':
            out += digits(hour12, n);
            break;
        case 'm':
            out += digits(time.tm_min, n);
            break;
        case 's':
            out += digits(time.tm_sec, n);
            break;
        default:
            // Separators and letters without a meaning here are copied as often as they occur.
            out.append(n, c);
            break;
        }
        i += n;
    }
    return out;
}

// Builds the footer's paragraphs and runs under the prefix the footer part binds to the Word namespace.
class FooterWriter
{
public:
    // Looks the prefix up once on the root, so the part must already have its root element. The
    // colour becomes six hex digits: 192, 192, 192 gives "C0C0C0".
    FooterWriter(XML_Document& footer, const DocxFooterRequest& request)
        : m_footer(footer), m_prefix(XML::xmlChToUtf8(
                                footer.documentElement()->lookupPrefix(XML::toXmlString(wordNs).c_str()))),
          m_color(fmt::format("{:02X}{:02X}{:02X}", request.red, request.green, request.blue))
    {
    }

    // The new element is not attached; the caller appends it. Attribute names come without a
    // prefix and get the Word one, except xml:space, whose prefix is fixed by XML itself.
    xercesc::DOMElement* element(const char* name,
                                 std::initializer_list<std::pair<const char*, std::string>> values = {})
    {
        xercesc::DOMElement* created = m_footer.createElement(wordNs, name);
        for (const auto& [attribute, value] : values)
            m_footer.setAttribute(
                created, attribute == std::string("xml:space") ? attribute : qualified(attribute), value);
        return created;
    }

    // Arial 9 points in the colour.
    xercesc::DOMElement* runProperties()
    {
        // The children follow the order the schema sets for rPr. All four font slots name the same
        // font, so the text keeps it in every script.
        xercesc::DOMElement* properties = element("rPr");
        properties->appendChild(element(
            "rFonts", {{"ascii", fontName}, {"hAnsi", fontName}, {"eastAsia", fontName}, {"cs", fontName}}));
        properties->appendChild(element("color", {{"val", m_color}}));
        properties->appendChild(element("sz", {{"val", std::to_string(fontHalfPoints)}}));
        properties->appendChild(element("szCs", {{"val", std::to_string(fontHalfPoints)}}));
        return properties;
    }

    // A paragraph with the given properties (or none), its mark in the footer's font; a frame is kept
    // only when asked for.
    xercesc::DOMElement* paragraph(xercesc::DOMElement* properties, bool keepFrame = false)
    {
        // Takes over the properties passed in: they are changed and moved into the new paragraph,
        // so they must belong to the footer's document, and a further paragraph needs its own
        // copy.
        xercesc::DOMElement* created = element("p");
        if (!properties)
            properties = element("pPr");
        // A section break has no place in a footer, and an old frame would lift the text out of
        // the flow. The old rPr goes because a new one is added below and pPr may hold only one.
        for (xercesc::DOMElement* child : XML_Document::childElements(properties)) {
            if (isWord(child, "rPr") || isWord(child, "sectPr") || (isWord(child, "framePr") && !keepFrame))
                properties->removeChild(child);
        }
        properties->appendChild(runProperties());
        created->appendChild(properties);
        return created;
    }

    // Plain characters gather in one run, and each tab or U+0001 becomes a run of its own: "Left",
    // a tab and "Right" give three runs. An empty text adds nothing, so run() can call this
    // without checking.
    void text(xercesc::DOMElement* paragraph, const std::u32string& text)
    {
        std::u32string piece;
        const auto flush = [&] {
            // Two tabs in a row, or one at the start, would otherwise leave an empty run.
            if (piece.empty())
                return;
            xercesc::DOMElement* run = element("r");
            run->appendChild(runProperties());
            // Keeps blanks at the ends of the piece, such as the one between a word and the field
            // after it.
            xercesc::DOMElement* t = element("t", {{"xml:space", "preserve"}});
            t->appendChild(m_footer.createText(StringUtil::toUtf8(piece)));
            run->appendChild(t);
            paragraph->appendChild(run);
            piece.clear();
        };
        for (const char32_t c : text) {
            if (c == U'\t' || c == U'\x01') {
                flush();
                xercesc::DOMElement* run = element("r");
                run->appendChild(runProperties());
                run->appendChild(element("tab"));
                paragraph->appendChild(run);
            } else {
                piece += c;
            }
        }
        flush();
    }

    // A field as Word keeps one it has not updated since: instruction, then the result shown.
    void field(xercesc::DOMElement* paragraph, const std::string& instruction, const std::string& result)
    {
        // Puts one piece of the field into its own run. The pieces must come in the order begin,
        // instruction, separate, result, end.
        const auto part = [&](xercesc::DOMElement* content) {
            xercesc::DOMElement* run = element("r");
            run->appendChild(runProperties());
            run->appendChild(content);
            paragraph->appendChild(run);
        };
        part(element("fldChar", {{"fldCharType", "begin"}}));
        xercesc::DOMElement* code = element("instrText", {{"xml:space", "preserve"}});
        code->appendChild(m_footer.createText(" " + instruction + " "));
        part(code);
        part(element("fldChar", {{"fldCharType", "separate"}}));
        if (!result.empty()) {
            xercesc::DOMElement* t = element("t", {{"xml:space", "preserve"}});
            t->appendChild(m_footer.createText(result));
            part(t);
        }
        part(element("fldChar", {{"fldCharType", "end"}}));
    }

    // The page number where Word puts one: a frame at the right margin beside the following text.
    xercesc::DOMElement* pageNumber()
    {
        // Because the page number has a framed paragraph to itself, a later stamping can take out
        // the field and then the blank frame with removePageNumbers().
        xercesc::DOMElement* properties = element("pPr");
        properties->appendChild(element("framePr", {{"wrap", "around"},
                                                    {"vAnchor", "text"},
                                                    {"hAnchor", "margin"},
                                                    {"xAlign", "right"},
                                                    {"y", "1"}}));
        properties->appendChild(element("jc", {{"val", "right"}}));
        xercesc::DOMElement* created = paragraph(properties, true);
        // Shows 1 until a program works out the number for each page.
        field(created, "PAGE", "1");
        return created;
    }

private:
    std::string qualified(const char* local) const
    {
        return m_prefix.empty() ? local : m_prefix + ":" + local;
    }

    XML_Document& m_footer;
    std::string m_prefix;
    std::string m_color;
};

// Takes the page-number fields out of a footer (simple ones, and complex ones from their begin to their
// end), and the frames left empty by it.
void removePageNumbers(XML_Document& footer)
{
    // A simple field holds its result as children, so both go together. The runs are collected
    // only afterwards and no longer include these.
    for (xercesc::DOMElement* simple : footer.findElements(wordNs, "fldSimple")) {
        if (firstWord(wordValue(simple, "instr")) == "PAGE" && simple->getParentNode())
            simple->getParentNode()->removeChild(simple);
    }
    // A complex field whose end mark has not been reached yet: the index of the run with its begin
    // mark, and its instruction so far.
    struct Open
    {
        std::size_t begin;
        std::string instruction;
    };
    const std::vector<xercesc::DOMElement*> runs = footer.findElements(wordNs, "r");
    // Used as a stack, because fields can nest: instruction text and end marks belong to the
    // innermost open field.
    std::vector<Open> open;
    // Whether a run goes is known only at the field's end mark, so runs are marked here first and
    // removed in a second loop.
    std::vector<bool> drop(runs.size(), false);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        for (xercesc::DOMElement* child : XML_Document::childElements(runs[i])) {
            if (isWord(child, "fldChar")) {
                const std::string type = wordValue(child, "fldCharType");
                if (type == "begin") {
                    open.push_back({i, {}});
                } else if (type == "end" && !open.empty()) {
                    // With the begin mark in run 1 and the end mark in run 5, runs 1 to 5 are
                    // dropped, result included. For a PAGE field nested in another one, only the
                    // inner runs go.
                    if (firstWord(open.back().instruction) == "PAGE")
                        std::fill(drop.begin() + static_cast<std::ptrdiff_t>(open.back().begin),
                                  drop.begin() + static_cast<std::ptrdiff_t>(i) + 1, true);
                    open.pop_back();
                }
            } else if (isWord(child, "instrText") && !open.empty()) {
                // An instruction can be split over several elements, so the pieces are joined
                // before the keyword is read: "PA" and "GE" make PAGE.
                open.back().instruction += XML_Document::text(child);
            }
        }
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (drop[i] && runs[i]->getParentNode())
            runs[i]->getParentNode()->removeChild(runs[i]);
    }
    for (xercesc::DOMElement* paragraph : footer.findElements(wordNs, "p")) {
        if (!footer.findElements(wordNs, "framePr", paragraph).empty() && DocxParagraph::isBlank(paragraph))
            paragraph->getParentNode()->removeChild(paragraph);
    }
}

// Where a new footer reference goes: after the section's header and footer references.
xercesc::DOMNode* referencePlace(xercesc::DOMElement* section)
{
    // The schema wants the references first in sectPr. When there is nothing else in it the result
    // is null, and insertBefore then appends.
    for (xercesc::DOMElement* child : XML_Document::childElements(section)) {
        if (!isWord(child, "headerReference") && !isWord(child, "footerReference"))
            return child;
    }
    return nullptr;
}

} // namespace

DocxFooterStamp::DocxFooterStamp(DocxFooterRequest request) : m_request(std::move(request)) {}

std::string DocxFooterStamp::fieldResult(const std::string& instruction,
                                         std::chrono::system_clock::time_point time)
{
    // For example, DATE \@ "d MMMM yyyy" gives "5 March 2024" on that day, and a plain TIME at
    // 13:05 gives "1:05 pm".
    const std::string kind = firstWord(instruction);
    if (kind != "DATE" && kind != "TIME")
        return {};
    // The default also stays when \@ is there but no picture follows it.
    std::string picture = kind == "DATE" ? defaultDatePicture : defaultTimePicture;
    if (const auto at = instruction.find("\\@"); at != std::string::npos) {
        const auto start = instruction.find_first_not_of(' ', at + 2);
        if (start != std::string::npos && instruction[start] == '"') {
            const auto end = instruction.find('"', start + 1);
            picture = instruction.substr(start + 1,
                                         (end == std::string::npos ? instruction.size() : end) - start - 1);
        } else if (start != std::string::npos) {
            // A picture without quotes ends at the next space: TIME \@ HH:mm \* Upper uses HH:mm.
            picture = instruction.substr(start, instruction.find(' ', start) - start);
        }
    }
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    // Converts to the machine's time zone. localtime_r fills the caller's own struct, not a static
    // one shared between threads.
    localtime_r(&seconds, &local);
    return formatPicture(picture, local);
}

void DocxFooterStamp::run()
{
    DocxPackage package(m_request.document, m_request.partCap);
    const std::string main = package.mainPart();
    XML_Document& document = package.xml(main);
    xercesc::DOMElement* root = document.documentElement();

    // The first sectPr found belongs to the first section. A document without one gets it at the
    // end of the body, where the last section's properties stand.
    std::vector<xercesc::DOMElement*> sections = document.findElements(wordNs, "sectPr");
    if (sections.empty()) {
        const std::vector<xercesc::DOMElement*> bodies = document.findElements(wordNs, "body");
        if (bodies.empty())
            throw DocxException(fmt::format("{}: the main document has no body", m_request.document.str()));
        sections.push_back(document.createElement(wordNs, "sectPr"));
        bodies.front()->appendChild(sections.back());
    }
    xercesc::DOMElement* section = sections.front();

    // The first section's primary footer, and whether another section or footer kind uses its part.
    std::map<std::string, std::string> targets;
    // Maps relationship ids to part names. External targets are no parts of the package, so a
    // reference to one counts as having no part.
    for (const DocxPackage::Relationship& relationship : package.relationships(main)) {
        if (!relationship.external)
            targets[relationship.id] = DocxPackage::resolveTarget(main, relationship.target);
    }
    const std::u16string relationshipsUri = XML::toXmlString(officeRelationshipsNs);
    const auto targetOf = [&](const xercesc::DOMElement* reference) {
        const auto found =
            targets.find(XML::xmlChToUtf8(reference->getAttributeNS(relationshipsUri.c_str(), u"id")));
        return found == targets.end() ? std::string() : found->second;
    };
    xercesc::DOMElement* reference = nullptr;
    for (xercesc::DOMElement* child : XML_Document::childElements(section)) {
        const std::string type = wordValue(child, "type");
        if (isWord(child, "footerReference") && (type.empty() || type == "default"))
            reference = child;
    }
    const std::string oldPart = reference ? targetOf(reference) : std::string();
    // Compares part names, not ids, since two relationships can lead to the same part. Rewriting a
    // part that another reference uses would change what that one shows too.
    bool shared = false;
    for (const char* kind : {"footerReference", "headerReference"}) {
        for (const xercesc::DOMElement* other : document.findElements(wordNs, kind))
            shared = shared || (other != reference && !oldPart.empty() && targetOf(other) == oldPart);
    }

    // The old footer's text, read from a copy: a shared part stays as it is.
    XML_Document old;
    // These point into old and are valid only while it lives. They are collected after
    // removePageNumbers(), so no dropped frame is among them.
    std::vector<xercesc::DOMElement*> oldParagraphs;
    std::u32string oldText;
    if (!oldPart.empty() && package.hasPart(oldPart)) {
        old.fromBytes(package.bytes(oldPart));
        removePageNumbers(old);
        for (xercesc::DOMElement* paragraph : old.findElements(wordNs, "p")) {
            oldParagraphs.push_back(paragraph);
            // The \r counts in the length tested further down: a single empty paragraph gives 1
            // and is not copied, while the text "A" gives 2 and is.
            oldText += DocxParagraph(old, paragraph).text() + U"\r";
        }
    }

    std::string part = oldPart;
    if (part.empty() || shared || !package.hasPart(part)) {
        // Uses the folder of the main part: "word/document.xml" gives "word/". Without a slash,
        // npos + 1 wraps to 0 and the folder is empty.
        part = package.freePartName(main.substr(0, main.rfind('/') + 1), "footer", ".xml");
        package.addPart(part, emptyFooter, footerContentType);
        const std::string id = package.addRelationship(main, footerRelationshipType,
                                                       DocxPackage::relativeTarget(main, part), false);
        // The id attribute needs a prefix bound to the relationships namespace. One bound on the
        // root is used; otherwise r is declared there.
        std::string prefix = XML::xmlChToUtf8(root->lookupPrefix(relationshipsUri.c_str()));
        if (prefix.empty()) {
            prefix = "r";
            document.setAttribute(root, "xmlns:r", officeRelationshipsNs);
        }
        // An existing reference keeps its place and type and only gets the new id below.
        if (!reference) {
            reference = document.createElement(wordNs, "footerReference");
            const std::string wordPrefix =
                XML::xmlChToUtf8(root->lookupPrefix(XML::toXmlString(wordNs).c_str()));
            document.setAttribute(reference, wordPrefix.empty() ? "type" : wordPrefix + ":type", "default");
            section->insertBefore(reference, referencePlace(section));
        }
        document.setAttribute(reference, prefix + ":id", id);
        package.changed(main);
    }

    XML_Document& footer = package.xml(part);
    xercesc::DOMElement* footerRoot = footer.documentElement();
    // Empties the part but keeps its root element, whose namespace declarations FooterWriter
    // needs.
    while (xercesc::DOMNode* child = footerRoot->getFirstChild())
        footerRoot->removeChild(child);
    FooterWriter writer(footer, m_request);
    // Imports a copy, because a DOM node cannot be appended to another document. Null when pPr is
    // not the first child; writer.paragraph() then starts with empty properties.
    const auto propertiesOf = [&](const xercesc::DOMElement* paragraph) -> xercesc::DOMElement* {
        const std::vector<xercesc::DOMElement*> children = XML_Document::childElements(paragraph);
        if (children.empty() || !isWord(children.front(), "pPr"))
            return nullptr;
        return static_cast<xercesc::DOMElement*>(footer.importNode(old, children.front()));
    };

    if (m_request.appendFooter && oldText.size() > 1) {
        for (xercesc::DOMElement* paragraph : oldParagraphs) {
            xercesc::DOMElement* copy = writer.paragraph(propertiesOf(paragraph));
            writer.text(copy, DocxParagraph(old, paragraph).text());
            footerRoot->appendChild(copy);
        }
    }
    // Goes between the old and the new text: the frame stands beside the paragraph after it, and
    // the new text adds at least one.
    if (m_request.addPageNumber)
        footerRoot->appendChild(writer.pageNumber());

    // The new text, each field asterisk a field, each line end a paragraph.
    const std::u32string text = StringUtil::toUnicode(m_request.footerText);
    // A position past the end or not on an asterisk is ignored, and the text there stays literal.
    // If two fields name the same position, the last one counts.
    std::map<std::size_t, std::string> fields;
    for (const DocxFooterField& field : m_request.fields) {
        if (field.position < text.size() && text[field.position] == U'*')
            fields[field.position] = field.text;
    }
    // The new text takes the layout of the old footer's first paragraph, even when the old text
    // itself is not kept.
    xercesc::DOMElement* properties = oldParagraphs.empty() ? nullptr : propertiesOf(oldParagraphs.front());
    xercesc::DOMElement* paragraph = writer.paragraph(properties);
    std::u32string piece;
    // With "Printed *", a line end and "Page", and a DATE field at position 8, the first paragraph
    // gets the text "Printed " and the field, the second gets "Page". Gathered text is written
    // before each field or line end, which keeps the order.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto field = fields.find(i);
        if (field == fields.end() && text[i] != U'\r' && text[i] != U'\n') {
            piece += text[i];
            continue;
        }
        writer.text(paragraph, piece);
        piece.clear();
        if (field != fields.end()) {
            writer.field(paragraph, field->second, fieldResult(field->second, m_request.now));
            continue;
        }
        // CR LF is one line end; without the skip it would add an empty paragraph.
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
            ++i;
        footerRoot->appendChild(paragraph);
        // The first paragraph already holds properties, and appending the same element again would
        // move it out of there, so each further paragraph gets a clone.
        paragraph = writer.paragraph(
            properties ? static_cast<xercesc::DOMElement*>(footer.cloneNode(properties)) : nullptr);
    }
    // The last line has no line end after it and is added here, so an empty footer text still
    // leaves one paragraph, which a footer needs.
    writer.text(paragraph, piece);
    footerRoot->appendChild(paragraph);

    package.changed(part);
    package.commit();
}

} // namespace VelLox::Docx
