#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>

#include "common/XML_Document.h"

namespace VelLox::App {

// Reads the merge placeholders out of a Word document's main text. Class operations only.
class DocxParser
{
public:
    // The main document part of any real master is far below this; a larger one is not read.
    static constexpr std::size_t s_documentPartCap = std::size_t(64) << 20;

    // The placeholders of every paragraph (text boxes' paragraphs on their own), each once, longest first.
    // Throws VelLox::Exception (or a zip or XML exception derived from it) when the file is no readable
    // Word document or its document part is larger than `cap`.
    static QStringList getMergeFields(const QString& path, std::size_t cap = s_documentPartCap);
    // The placeholders of paragraph texts: braces nest, so "{a{b}}" is one; a "}" without its "{" is
    // passed over.
    static QStringList scanPlaceholders(const QStringList& paragraphs);

    // The paragraph's text followed by "\n", or "" when it holds paragraphs itself.
    static QString paragraph(const xercesc::DOMElement* element);
    static bool nodeHasDescendent(const xercesc::DOMElement* element, const QString& name);
    // The decoded text of the element's text runs ("w:t"), in document order.
    static QString getTextForNode(const xercesc::DOMElement* element);
};

} // namespace VelLox::App
