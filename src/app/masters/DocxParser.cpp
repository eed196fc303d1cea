/*
 * Turns a Word file into the list of distinct brace placeholders in its main text.
 * getMergeFields() unzips the document part, makes one string per "w:p" element through
 * paragraph(), and passes the strings to scanPlaceholders(). No state is kept between calls, and
 * exceptions go through to the caller.
 */
#include "app/masters/DocxParser.h"

#include "app/masters/MasterSupport.h"
#include "common/Exception.h"
#include "common/ZipArchive.h"

#include <xercesc/dom/DOM.hpp>

#include <algorithm>

namespace VelLox::App {

namespace {

const std::string kDocumentPart = "word/document.xml";

} // namespace

QStringList DocxParser::getMergeFields(const QString& path, std::size_t cap)
{
    const PackageFiles::ZipArchive zip(localFileName(path));
    XML_Document document;
    document.fromBytes(zip.read(kDocumentPart, cap));
    QStringList paragraphs;
    for (const xercesc::DOMElement* element : document.findElementsByQualifiedName("w:p"))
        paragraphs << paragraph(element);
    return scanPlaceholders(paragraphs);
}

QString DocxParser::paragraph(const xercesc::DOMElement* element)
{
    // The inner paragraphs are visited on their own. Since getTextForNode() collects from all
    // descendants, reading the outer one too would take their text twice.
    if (nodeHasDescendent(element, QStringLiteral("w:p")))
        return {};
    return getTextForNode(element) + QLatin1Char('\n');
}

bool DocxParser::nodeHasDescendent(const xercesc::DOMElement* element, const QString& name)
{
    return element->getElementsByTagName(reinterpret_cast<const XMLCh*>(name.utf16()))->getLength() > 0;
}

QString DocxParser::getTextForNode(const xercesc::DOMElement* element)
{
    // Word can split one placeholder over several runs, so they are joined without a separator.
    QString text;
    const xercesc::DOMNodeList* runs = element->getElementsByTagName(u"w:t");
    for (XMLSize_t i = 0; i < runs->getLength(); ++i)
        text += QString::fromStdString(XML_Document::text(runs->item(i)));
    return text;
}

QStringList DocxParser::scanPlaceholders(const QStringList& paragraphs)
{
    QStringList found;
    for (const QString& text : paragraphs) {
        // Depth restarts per paragraph, so an unclosed "{" cannot reach into the next. In "{a{b}}"
        // the "}" at 4 lowers depth to 1, and the one at 5 takes mid(0, 6).
        int depth = 0;
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('{')) {
                if (depth == 0)
                    start = i;
                ++depth;
            } else if (c == QLatin1Char('}')) {
                if (depth == 1) {
                    const QString placeholder = text.mid(start, i - start + 1);
                    if (!found.contains(placeholder))
                        found << placeholder;
                    depth = 0;
                } else if (depth > 1) {
                    --depth;
                }
            }
        }
    }
    // Placeholders of equal length keep their document order.
    std::stable_sort(found.begin(), found.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return found;
}

} // namespace VelLox::App
