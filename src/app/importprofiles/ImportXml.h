/*
 * Thin inline wrappers over XML_Document that keep no state, beside the shared tag names. Elements
 * they return still belong to their document and must not outlive it.
 */
#pragma once

#include "common/XML_Document.h"

#include <xercesc/dom/DOM.hpp>

#include <QString>

#include <string>

// Small readers of profile documents for the import window, and the folder tags its questions read.
namespace VelLox::App::ImportXml {

inline const QString kImportQuestion = QStringLiteral("RAZEZE:/ImportQuestion");
inline const QString kImportAnswer = QStringLiteral("RAZEZE:/ImportAnswer");
inline const QString kImportNoAnswer = QStringLiteral("RAZEZE:/ImportNoAnswer");
inline const QString kImportHere = QStringLiteral("RAZEZE:/ImportHere");

// A null node gives an empty string, so callers can compare names without a test of their own.
inline std::string name(const xercesc::DOMNode* node)
{
    return node ? XML_Document::qualifiedName(node) : std::string();
}

inline QString attr(const xercesc::DOMElement* element, const char* attribute)
{
    return QString::fromStdString(XML_Document::attribute(element, attribute));
}

// Null when the node has no child elements.
inline xercesc::DOMElement* firstChildElement(const xercesc::DOMNode* node)
{
    const auto children = XML_Document::childElements(node);
    return children.empty() ? nullptr : children.front();
}

} // namespace VelLox::App::ImportXml
