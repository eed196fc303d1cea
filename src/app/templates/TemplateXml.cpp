/*
 * Builds and edits the DOM elements that make up a template: collections, documents, their
 * properties, tags, view columns and permissions. Two kinds of function work together. The lookup
 * functions find a child or create and attach it, so calling them again returns the same element,
 * while the plain makers return a detached element that the caller must insert. Lists sit two
 * levels below the properties element, inside a holder whose position among its siblings is kept
 * in a fixed order. Source paths are stored with their spaces escaped.
 */
#include "app/templates/TemplateXml.h"

#include "common/XML_Document.h"

#include <xercesc/dom/DOM.hpp>

#include <algorithm>

namespace VelLox::App::TemplateXml {

namespace {

// The list wrapper inside a holder, made when missing.
xercesc::DOMElement* listIn(XML_Document& document, xercesc::DOMElement* holder, const std::string& localName)
{
    if (xercesc::DOMElement* found = childNamed(holder, localName))
        return found;
    // Inside a holder the default namespace is the holder's.
    xercesc::DOMElement* list =
        document.createUnprefixedElement(XML_Document::namespaceUri(holder), localName, false);
    holder->appendChild(list);
    return list;
}

} // namespace

const std::vector<std::string>& standardColumns()
{
    // These are full tag names, namespace and local name joined by a slash, in the form tagValue()
    // splits. Their order here is the column order in new properties.
    static const std::vector<std::string> columns = {"DAV:/displayname", "DAV:/getcontentlength",
                                                     "DAV:/getlastmodified", "DAV:/checked-in-user",
                                                     "DAV:/comment"};
    return columns;
}

// Looks at direct children only and returns the first match. The comparison uses the name as
// written, prefix included, and does not check the namespace. A null parent gives null, so lookups
// can be chained without testing each step.
xercesc::DOMElement* childNamed(const xercesc::DOMElement* parent, const std::string& qualifiedName)
{
    if (!parent)
        return nullptr;
    for (xercesc::DOMElement* child : XML_Document::childElements(parent))
        if (XML_Document::qualifiedName(child) == qualifiedName)
            return child;
    return nullptr;
}

xercesc::DOMElement* childNamedOrNew(XML_Document& document, xercesc::DOMElement* parent,
                                     const std::string& qualifiedName)
{
    if (xercesc::DOMElement* found = childNamed(parent, qualifiedName))
        return found;
    // The new child is created without a namespace and attached as the last child.
    xercesc::DOMElement* made = document.createUnprefixedElement("", qualifiedName, false);
    parent->appendChild(made);
    return made;
}

xercesc::DOMElement* velloxHolder(XML_Document& document, xercesc::DOMElement* properties,
                                  const std::string& localName)
{
    if (xercesc::DOMElement* found = childNamed(properties, localName))
        return found;
    xercesc::DOMElement* holder = document.createUnprefixedElement(s_vellox, localName, true);
    document.setAttribute(holder, "proptype", "xml");
    // The holders keep the order the server writes them in: tag order, document tags, view columns.
    static const std::vector<std::string> order = {"folder-meta-tag-order", "filemetatags", "viewcolumns"};
    // Rank is the index in the order list; a name that is not listed gets 3, the list's size.
    const auto rank = [&](const std::string& name) {
        return std::size_t(std::find(order.begin(), order.end(), name) - order.begin());
    };
    // Looks for the first sibling that must come after the new holder. Adding filemetatags (rank
    // 1) when viewcolumns (rank 2) exists puts it in front of viewcolumns. Children with unlisted
    // names are skipped, so they never decide the position.
    xercesc::DOMElement* before = nullptr;
    for (xercesc::DOMElement* child : XML_Document::childElements(properties)) {
        const std::size_t other = rank(XML_Document::qualifiedName(child));
        if (other < order.size() && other > rank(localName)) {
            before = child;
            break;
        }
    }
    // With no later holder present, before is still null, and the DOM then appends at the end.
    properties->insertBefore(holder, before);
    return holder;
}

xercesc::DOMElement* columnList(XML_Document& document, xercesc::DOMElement* properties)
{
    // Creates whatever is missing on the way, first the holder and then the list, so even a call
    // meant only for reading can change the document.
    return listIn(document, velloxHolder(document, properties, "viewcolumns"), "columnlist");
}

xercesc::DOMElement* fileTagList(XML_Document& document, xercesc::DOMElement* properties)
{
    return listIn(document, velloxHolder(document, properties, "filemetatags"), "metataglist");
}

xercesc::DOMElement* tagValue(XML_Document& document, const std::string& tagName, const std::string& value)
{
    // Splits at the first ":/", keeping the colon in the namespace and dropping the slash. For
    // DAV:/displayname the position is 3, giving namespace "DAV:" and local name "displayname". A
    // name without the separator becomes an element in no namespace.
    const auto split = tagName.find(":/");
    xercesc::DOMElement* element =
        split == std::string::npos
            ? document.createUnprefixedElement("", tagName, false)
            : document.createUnprefixedElement(tagName.substr(0, split + 1), tagName.substr(split + 2), true);
    document.setAttribute(element, "proptype", "string");
    // The value goes in as a text node, so markup characters in it are escaped when the document
    // is serialized.
    element->appendChild(document.createText(value));
    return element;
}

xercesc::DOMElement* viewColumn(XML_Document& document, const std::string& tagName)
{
    // The tag name is kept whole in an attribute here, not split into namespace and local name as
    // in tagValue().
    xercesc::DOMElement* element = document.createUnprefixedElement(s_vellox, "property", false);
    document.setAttribute(element, "tag", tagName);
    return element;
}

xercesc::DOMElement* fileTag(XML_Document& document, const std::string& tagName, bool mandatory)
{
    xercesc::DOMElement* element = document.createUnprefixedElement(s_vellox, "metatag", false);
    document.setAttribute(element, "mandatory", mandatory ? "yes" : "no");
    document.setAttribute(element, "name", tagName);
    return element;
}

xercesc::DOMElement* orderEntry(XML_Document& document, const std::string& tagName)
{
    // Same element name and attribute as viewColumn(), but the last creation argument is true, as
    // for the holders, so the two are not interchangeable.
    xercesc::DOMElement* element = document.createUnprefixedElement(s_vellox, "property", true);
    document.setAttribute(element, "tag", tagName);
    return element;
}

xercesc::DOMElement* permissionSet(XML_Document& document, const std::string& principal,
                                   const std::string& letters)
{
    xercesc::DOMElement* element = document.createUnprefixedElement("", "set", false);
    document.setAttribute(element, "principal", principal);
    // The letters are stored as given, with no check or reordering.
    document.setAttribute(element, "permission", letters);
    return element;
}

xercesc::DOMElement* standardProperties(XML_Document& document)
{
    xercesc::DOMElement* properties = document.createUnprefixedElement("", "properties", false);
    // This call also attaches the viewcolumns holder and its list to the new properties element,
    // so the loop only has to fill the list with one entry per standard column.
    xercesc::DOMElement* list = columnList(document, properties);
    for (const std::string& column : standardColumns())
        list->appendChild(viewColumn(document, column));
    return properties;
}

xercesc::DOMElement* collection(XML_Document& document, const std::string& name)
{
    xercesc::DOMElement* element = document.createUnprefixedElement("", "Collection", false);
    document.setAttribute(element, "name", name);
    return element;
}

xercesc::DOMElement* document(XML_Document& document, const std::string& name, const std::string& source)
{
    xercesc::DOMElement* element = document.createUnprefixedElement("", "Document", false);
    document.setAttribute(element, "name", name);
    // Encoding happens here, so the caller passes the path with ordinary spaces: "my file.txt" is
    // stored as "my%20file.txt".
    document.setAttribute(element, "source", encodeSource(source));
    return element;
}

void rename(XML_Document& document, xercesc::DOMElement* element, const std::string& name)
{
    document.removeAttribute(element, "name");
    document.setAttribute(element, "name", name);
}

void removeElement(xercesc::DOMElement* element)
{
    // A null or already detached element is ignored. removeChild() only unlinks: the element still
    // belongs to its document, so the pointer can be inserted again elsewhere.
    if (element && element->getParentNode())
        element->getParentNode()->removeChild(element);
}

std::string encodeSource(const std::string& source)
{
    std::string encoded;
    // Only the space is replaced; other characters are copied unchanged.
    for (const char c : source)
        encoded += c == ' ' ? std::string("%20") : std::string(1, c);
    return encoded;
}

std::string decodeSource(const std::string& source)
{
    std::string decoded;
    for (std::size_t i = 0; i < source.size(); ++i) {
        // compare() clips at the end of the string, so a short tail such as "%2" simply fails to
        // match and is copied as it is.
        if (source.compare(i, 3, "%20") == 0) {
            decoded += ' ';
            // Two are skipped here and the loop adds the third. In "a%20b" the match at 1 moves i
            // to 3, and the next pass reads "b" at 4.
            i += 2;
        } else {
            decoded += source[i];
        }
    }
    return decoded;
}

} // namespace VelLox::App::TemplateXml
