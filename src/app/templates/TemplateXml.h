#pragma once

#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace VelLox {
class XML_Document;
}

namespace VelLox::App::TemplateXml {

// The element forms of folder-template files. Nothing here writes a prefix: namespaces are declared as
// default namespaces on the elements that need them.

inline constexpr const char* s_vellox = "VELLOX:";

// The columns of a new template or folder.
const std::vector<std::string>& standardColumns();

// The first child element named exactly so; null when none or no parent.
xercesc::DOMElement* childNamed(const xercesc::DOMElement* parent, const std::string& qualifiedName);
// That child, or a new empty one appended as the parent's last child.
xercesc::DOMElement* childNamedOrNew(XML_Document& document, xercesc::DOMElement* parent,
                                     const std::string& qualifiedName);
// A "viewcolumns", "filemetatags" or "folder-meta-tag-order" holder (default namespace "VELLOX:",
// "proptype" = "xml") below "properties", made when missing; a new one goes before any holder that follows
// it in the order tag order, document tags, view columns.
xercesc::DOMElement* velloxHolder(XML_Document& document, xercesc::DOMElement* properties,
                                  const std::string& localName);
// The "columnlist" of "viewcolumns" and the "metataglist" of "filemetatags" below "properties", each made
// with its holder when missing.
xercesc::DOMElement* columnList(XML_Document& document, xercesc::DOMElement* properties);
xercesc::DOMElement* fileTagList(XML_Document& document, xercesc::DOMElement* properties);

// One tag value: the name split at the first ":/" into default namespace and local name; a name without
// ":/" is an element of that name in no namespace.
xercesc::DOMElement* tagValue(XML_Document& document, const std::string& tagName, const std::string& value);
xercesc::DOMElement* viewColumn(XML_Document& document, const std::string& tagName);
xercesc::DOMElement* fileTag(XML_Document& document, const std::string& tagName, bool mandatory);
xercesc::DOMElement* orderEntry(XML_Document& document, const std::string& tagName);
xercesc::DOMElement* permissionSet(XML_Document& document, const std::string& principal,
                                   const std::string& letters);
// "properties" holding the standard columns.
xercesc::DOMElement* standardProperties(XML_Document& document);
// "Collection" with its name; "Document" with name and source (spaces as "%20").
xercesc::DOMElement* collection(XML_Document& document, const std::string& name);
xercesc::DOMElement* document(XML_Document& document, const std::string& name, const std::string& source);
// Sets "name" after the element's other attributes.
void rename(XML_Document& document, xercesc::DOMElement* element, const std::string& name);
void removeElement(xercesc::DOMElement* element);

std::string encodeSource(const std::string& source);
std::string decodeSource(const std::string& source);

} // namespace VelLox::App::TemplateXml
