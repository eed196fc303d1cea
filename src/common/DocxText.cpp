/*
 * Builds one UTF-8 string from the `p` elements of the package's main part, converting each
 * paragraph from UTF-32.
 */
#include "common/DocxText.h"

#include "common/DocxPackage.h"
#include "common/DocxParagraph.h"
#include "common/StringUtil.h"
#include "common/XML_Document.h"

#include <algorithm>

namespace VelLox::Docx {

std::string documentText(const FileName& path, std::size_t maxBytes)
{
    DocxPackage package(path);
    XML_Document& document = package.xml(package.mainPart());
    std::string text;
    for (xercesc::DOMElement* element : document.findElements(wordNs, "p")) {
        std::u32string line = DocxParagraph(document, element).text();
        std::replace(line.begin(), line.end(), U'\x01', U'\t');
        text += StringUtil::toUtf8(line);
        text += '\n';
        // Tested after a whole line is added, so the result can exceed `maxBytes`; a limit of 0
        // still yields the first paragraph.
        if (text.size() >= maxBytes)
            break;
    }
    return text;
}

} // namespace VelLox::Docx
