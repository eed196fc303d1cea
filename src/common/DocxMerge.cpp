/*
 * Fills the placeholders in the main part of a Word document with the bodies of other documents
 * and with text values. DocxMerge::run() makes one or more passes; in each, insertSnippet()
 * handles the snippets one by one and replaceAll() then runs the text replacements. Both search
 * the lower-case text that DocxParagraph gives for a paragraph, so placeholders are folded the
 * same way first. Snippet failures are collected as problems and do not stop the merge, and the
 * package is committed only if something changed.
 */
#include "common/DocxMerge.h"

#include "common/DocxParagraph.h"
#include "common/DocxSnippet.h"
#include "common/Logger.h"
#include "common/StringUtil.h"
#include "common/System.h"
#include "common/XML_Document.h"
#include "common/ZipArchive.h"

#include <xercesc/dom/DOM.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace VelLox::Docx {

namespace {

// The log level of a snippet the merge could not use.
constexpr auto snippetProblemLevel = static_cast<ILogger::LogLevel>(7);

struct Replacement
{
    std::u32string folded; // the placeholder, letters in lower case
    std::u32string value;
};

// Folds character by character, so the length stays the same and replaceAll() can use it to work
// out where a match ends.
std::u32string folded(const std::string& text)
{
    std::u32string result = StringUtil::toUnicode(text);
    std::transform(result.begin(), result.end(), result.begin(), DocxParagraph::fold);
    return result;
}

bool isWordElement(const xercesc::DOMNode* node, const char* localName)
{
    return node && XML_Document::localName(node) == localName && XML_Document::namespaceUri(node) == wordNs;
}

bool inTextBox(const xercesc::DOMNode* node)
{
    for (const xercesc::DOMNode* parent = node->getParentNode(); parent; parent = parent->getParentNode()) {
        if (isWordElement(parent, "txbxContent"))
            return true;
    }
    return false;
}

// A sectPr inside a paragraph's pPr ends a section there; removing such a paragraph would merge
// the section into the next one.
bool hasSectionProperties(const xercesc::DOMElement* paragraph)
{
    const std::vector<xercesc::DOMElement*> children = XML_Document::childElements(paragraph);
    if (children.empty() || !isWordElement(children.front(), "pPr"))
        return false;
    const std::vector<xercesc::DOMElement*> properties = XML_Document::childElements(children.front());
    return std::any_of(properties.begin(), properties.end(),
                       [](const xercesc::DOMElement* e) { return isWordElement(e, "sectPr"); });
}

// The paragraphs of the main text first, then those of text boxes; each in document order.
std::vector<xercesc::DOMElement*> searchOrder(XML_Document& document)
{
    // The stable partition keeps document order within both groups. A snippet whose placeholder is
    // in the main text and in a text box therefore goes into the main text.
    std::vector<xercesc::DOMElement*> paragraphs = document.findElements(wordNs, "p");
    std::stable_partition(paragraphs.begin(), paragraphs.end(),
                          [](const xercesc::DOMElement* p) { return !inTextBox(p); });
    return paragraphs;
}

// Runs the replacements, in their order, over every paragraph of the main document part; text a
// replacement put in is not searched again by it. True when anything changed.
bool replaceAll(XML_Document& document, const std::vector<Replacement>& replacements)
{
    bool changed = false;
    for (xercesc::DOMElement* start : document.findElements(wordNs, "p")) {
        // The paragraph from the list plus those that line ends in values make out of it. The
        // outer loop runs over a list taken beforehand, so the new ones are reached only through
        // this group.
        std::vector<DocxParagraph> group;
        group.emplace_back(document, start);
        // The order matters: with NAME before NAME2, the text "NAME2" loses its first four letters
        // to the value of NAME, and NAME2 is no longer found.
        for (const Replacement& replacement : replacements) {
            // An empty text is found at every position, so the search below would never end.
            if (replacement.folded.empty())
                continue;
            std::vector<DocxParagraph> next;
            for (DocxParagraph& paragraph : group) {
                std::size_t from = 0;
                std::size_t at = paragraph.foldedText().find(replacement.folded, from);
                if (at == std::u32string::npos) {
                    next.push_back(std::move(paragraph));
                    continue;
                }
                DocxParagraph* current = &paragraph;
                // Owns the paragraph in which the search goes on after a split; current then
                // points into it.
                std::optional<DocxParagraph> later;
                while (at != std::u32string::npos) {
                    changed = true;
                    const DocxParagraph::Place place =
                        current->replace(at, at + replacement.folded.size(), replacement.value);
                    if (place.paragraph != current->element()) {
                        // The value's line ends made paragraphs: each is searched by the later replacements.
                        for (xercesc::DOMNode* made = current->element(); made != place.paragraph;
                             made = made->getNextSibling()) {
                            // These paragraphs lie before the place where the search goes on, so
                            // this replacement is done with them. The last one is added after the
                            // loop.
                            if (made->getNodeType() == xercesc::DOMNode::ELEMENT_NODE)
                                next.emplace_back(document, static_cast<xercesc::DOMElement*>(made));
                        }
                        later.emplace(document, place.paragraph);
                        current = &*later;
                    }
                    // Goes on behind the inserted value, so replacing "a" with "aa" comes to an
                    // end.
                    from = place.position;
                    at = current->foldedText().find(replacement.folded, from);
                }
                next.emplace_back(document, current->element());
            }
            group = std::move(next);
        }
    }
    return changed;
}

// Puts the snippet's body where the placeholder first is and removes its other occurrences. True when the
// placeholder was found.
bool insertSnippet(DocxPackage& package, DocxPackage& snippetPackage, const std::u32string& placeholder)
{
    XML_Document& document = package.xml(package.mainPart());
    for (xercesc::DOMElement* element : searchOrder(document)) {
        DocxParagraph paragraph(document, element);
        const std::size_t at = paragraph.foldedText().find(placeholder);
        if (at == std::u32string::npos)
            continue;
        // Imported only once the placeholder is found, and before the paragraph is changed: an
        // exception from a refused snippet leaves the placeholder where it is.
        DocxSnippet snippet(package, snippetPackage);
        const std::vector<xercesc::DOMNode*> blocks = snippet.importBlocks();

        const DocxParagraph::Place place = paragraph.replace(at, at + placeholder.size(), U"");
        DocxParagraph head(document, place.paragraph);
        // Cuts the paragraph where the placeholder was: "Dear [X] friend" leaves "Dear " in the
        // head and " friend" in the tail.
        xercesc::DOMElement* tail = head.splitAt(place.position);
        xercesc::DOMNode* parent = head.element()->getParentNode();
        for (xercesc::DOMNode* block : blocks)
            parent->insertBefore(block, tail ? tail : head.element()->getNextSibling());
        // What is left of the placeholder's paragraph goes when nothing shows in it; a paragraph stays
        // after a table and where a section ends.
        if (DocxParagraph::isBlank(head.element()))
            parent->removeChild(head.element());
        if (tail && DocxParagraph::isBlank(tail) && !hasSectionProperties(tail)) {
            const xercesc::DOMNode* following = tail->getNextSibling();
            // Skips white space and comments between elements, which say nothing about what
            // follows.
            while (following && following->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
                following = following->getNextSibling();
            // With no following element the name is empty and the tail stays, for example as the
            // last paragraph of a table cell, which must end with one.
            const std::string next = following ? XML_Document::localName(following) : std::string();
            if (next == "p" || next == "tbl")
                parent->removeChild(tail);
        }
        // Also clears the placeholder from the inserted blocks, so a snippet that contains its own
        // placeholder is not put into itself on the next pass.
        replaceAll(document, {{placeholder, U""}});
        return true;
    }
    return false;
}

} // namespace

DocxMerge::DocxMerge(DocxMergeRequest request) : m_request(std::move(request)) {}

std::vector<std::string> DocxMerge::run()
{
    DocxPackage package(m_request.document, m_request.partCap);
    XML_Document& document = package.xml(package.mainPart());
    std::vector<Replacement> replacements;
    for (const auto& [placeholder, value] : m_request.replacements)
        replacements.push_back(
            {folded(placeholder), StringUtil::toUnicode(value == "{}" ? std::string() : value)});

    std::vector<std::string> problems;
    // Each pass tries the snippets again, so the same text is logged and returned only once.
    const auto problem = [&](const std::string& text) {
        if (std::find(problems.begin(), problems.end(), text) != problems.end())
            return;
        StaticLog::writeMessage(StaticLog::LOGKEY_DEFAULT, "Problem with merge: " + text,
                                snippetProblemLevel);
        problems.push_back(text);
    };

    bool changed = false;
    // A repeat count of 0 or less still gives one pass.
    for (int pass = 0; pass < std::max(1, m_request.repeatCount); ++pass) {
        // Snippets go in before the text replacements, so placeholders they bring along are filled
        // in the same pass.
        for (const auto& [placeholder, path] : m_request.snippets) {
            if (!System::isFile(path)) {
                problem("Unable to find " + path.str());
                continue;
            }
            try {
                DocxPackage snippet(path, m_request.partCap);
                // The call stands left of ||, because changed || insertSnippet(...) would skip
                // every snippet after the first success. The same goes for replaceAll() below.
                changed = insertSnippet(package, snippet, folded(placeholder)) || changed;
            } catch (const DocxException& e) {
                problem(e.what());
            } catch (const PackageFiles::ZipArchive::Exception& e) {
                problem(e.what());
            }
        }
        changed = replaceAll(document, replacements) || changed;
    }
    // Without a change nothing is committed.
    if (changed) {
        package.changed(package.mainPart());
        package.commit();
    }
    return problems;
}

} // namespace VelLox::Docx
