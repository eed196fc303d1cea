#pragma once

#include "common/XML_Document.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

// Small helpers over the editable XML document for the e-mail import documents: plain XML without
// namespaces, attributes read and written as QString.
namespace VelLox::App::EmailImportXml {

using Element = xercesc::DOMElement;
using Document = std::shared_ptr<XML_Document>;

// The entries the connection-template and server popups show before, or instead of, a chosen name.
inline const QString s_systemDefault = QStringLiteral("(System Default)");
inline const QString s_currentDefault = QStringLiteral("(Current Default)");
inline const QString s_pleaseSelect = QStringLiteral("Please select...");

QString attribute(const Element* element, const char* name);
bool hasAttribute(const Element* element, const char* name);
QString name(const Element* element);
std::vector<Element*> children(const Element* element);
// The element and its content as XML text: what "changed since read" compares.
QString xmlString(const XML_Document& source, const Element* element);
// A flag as the import service reads "hold" and "delete": after blanks and an optional sign with leading
// zeros, "Y", "y", "T", "t" or a digit 1 to 9.
bool boolValue(const QString& text);
// The first element whose "key" is `key`; nothing when none is.
Element* elementWithKey(const std::vector<Element*>& elements, const QString& key,
                       Qt::CaseSensitivity sensitivity = Qt::CaseSensitive);
// A new element of `document` with the attributes in the order given, appended to `parent`.
Element* appendElement(XML_Document& document, Element* parent, const char* name,
                       const std::vector<std::pair<const char*, QString>>& attributes);
// Takes the element at `index` out of the list and out of its document; false when there is none.
bool removeElementAt(std::vector<Element*>& elements, int index);

// Parses a file; nothing and the error's text when it cannot be read or parsed.
Document parseFile(const QString& path, QString* error = nullptr);
// A new document whose root is a copy of `element` of `source`, attribute order kept.
Document documentWithRoot(const XML_Document& source, const Element* element);
// Pretty-printed UTF-8 through a temporary file that replaces the target only once complete; the
// folders on the way are made. The file is left with `permissions` (octal; the secrets it holds are readable
// with the built-in pass phrase, so only its owner reads it). False and the reason on failure; the target is
// then as it was. A file that holds these bytes already is left as it is.
bool writeAtomically(const XML_Document& document, const QString& path, QString* error = nullptr,
                     int permissions = 0600);

} // namespace VelLox::App::EmailImportXml
