/*
 * Reads a template's XML document into a tree of folders, documents, permissions, tags and view
 * columns, and writes that document out again as bytes. TemplateFile owns the document and hands
 * its root element to TemplateFolder::parse, which descends through readChild. Parsed entries keep
 * pointers to the elements they came from, so the document must outlive the tree. Saving works
 * from the document, not the tree: a change made only to the tree's fields does not show up in
 * serialise.
 */
#include "app/templates/TemplateFile.h"

#include "app/templates/TemplateXml.h"
#include "common/StringUtil.h"
#include "common/XML_Document.h"
#include "davlib/Extension.h"
#include "guilib/bridge/NorvikLog.h"

#include <xercesc/dom/DOM.hpp>

#include <QString>

#include <algorithm>
#include <cctype>

namespace VelLox::App {

namespace {

xercesc::DOMElement* asElement(xercesc::DOMNode* node)
{
    return node && node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE ? static_cast<xercesc::DOMElement*>(node)
                                                                          : nullptr;
}

std::optional<std::string> attributeIfPresent(const xercesc::DOMElement* element, const char* name)
{
    // Keeps a missing attribute apart from one that is present but empty, so callers can leave a
    // field as it was when nothing was given.
    if (!XML_Document::hasAttribute(element, name))
        return std::nullopt;
    return XML_Document::attribute(element, name);
}

// Each element child of each element child: the entries of a list held in a wrapper.
template <typename Read> void forEachListEntry(const xercesc::DOMElement* holder, Read read)
{
    for (xercesc::DOMElement* list : XML_Document::childElements(holder))
        for (xercesc::DOMElement* entry : XML_Document::childElements(list))
            read(entry);
}

} // namespace

// ---- Entries -----------------------------------------------------------------------------------------------

bool TemplateProperty::readsAsTrue(const std::string& word)
{
    // Skips leading space, one sign and any zeros, then judges by the next character alone. "
    // +007" is true because of the 7, "-1" and "yes" are true, "000" and "on" are false.
    std::size_t i = 0;
    while (i < word.size() && std::isspace(static_cast<unsigned char>(word[i])))
        ++i;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        ++i;
    while (i < word.size() && word[i] == '0')
        ++i;
    if (i >= word.size())
        return false;
    const char c = word[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

void TemplateProperty::parse(xercesc::DOMElement* element)
{
    xmlElement = element;
    // An explicit name attribute wins. Otherwise the name is built from the namespace and the
    // element name: "author" in the namespace "urn:x" becomes "urn:x/author", and without a
    // namespace it stays "author".
    if (const auto name = attributeIfPresent(element, "name")) {
        metatagName = *name;
    } else {
        const std::string uri = XML_Document::namespaceUri(element);
        metatagName = uri.empty() ? XML_Document::qualifiedName(element)
                                  : uri + "/" + XML_Document::qualifiedName(element);
    }
    if (const auto word = attributeIfPresent(element, "mandatory"))
        mandatory = readsAsTrue(*word);
    propertyValue = XML_Document::text(element);
}

void TemplateViewColumn::parse(xercesc::DOMElement* element)
{
    xmlElement = element;
    // A missing attribute leaves columnName without a value, and TemplateFolder::parse still adds
    // the column, so readers of viewColumns must check for it.
    columnName = attributeIfPresent(element, "tag");
    if (!columnName)
        NorvikLog(9, "missing tag attribute in viewcolumn");
}

const std::string& TemplatePermission::defaultGroup()
{
    static const std::string group = "<Default>";
    return group;
}

const std::string& TemplatePermission::noAccess()
{
    return titles().front();
}

const std::vector<std::string>& TemplatePermission::titles()
{
    // Ordered from least to most access. noAccess takes the first entry, while titleForLetters and
    // lettersForTitle work by position, so a change here must be made in both of them too.
    static const std::vector<std::string> words = {"No Access", "Read Only", "Read & Write",
                                                   "Read, Write & Delete", "Administer"};
    return words;
}

std::string TemplatePermission::titleForLetters(const std::string& letters)
{
    // Each level needs all the letters of the levels below it, and the first one missing decides;
    // the order of the letters does not matter. "rd" gives "Read Only" because w is missing, and
    // "wd" gives "No Access".
    const auto has = [&](char c) { return letters.find(c) != std::string::npos; };
    if (!has('r'))
        return titles()[0];
    if (!has('w'))
        return titles()[1];
    if (!has('d'))
        return titles()[2];
    if (!has('a'))
        return titles()[3];
    return titles()[4];
}

std::string TemplatePermission::lettersForTitle(const std::string& title)
{
    static const std::vector<std::string> letters = {"", "r", "rw", "rwd", "rwda"};
    const auto found = std::find(titles().begin(), titles().end(), title);
    return found == titles().end() ? std::string("???") : letters[found - titles().begin()];
}

void TemplatePermission::setPermission(const std::string& letters)
{
    permission = titleForLetters(letters);
}

void TemplatePermission::parse(xercesc::DOMElement* element)
{
    xmlElement = element;
    // The file's "*" is held as the defaultGroup() text, so code that writes a principal back has
    // to reverse this.
    if (const auto who = attributeIfPresent(element, "principal"))
        principal = *who == "*" ? defaultGroup() : *who;
    else
        NorvikLog(9, "missing principal attribute in permissions");
    if (const auto letters = attributeIfPresent(element, "permission"))
        setPermission(*letters);
}

// ---- Objects -----------------------------------------------------------------------------------------------

bool TemplateObject::compareTemplateObjects(const TemplateObject& a, const TemplateObject& b)
{
    return QString::fromStdString(a.name()).compare(QString::fromStdString(b.name()), Qt::CaseInsensitive) < 0;
}

bool TemplateObject::sameName(const std::string& a, const std::string& b)
{
    // Uses the same case-insensitive comparison as compareTemplateObjects, so names that tie in
    // the sort order also count as the same name.
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

void TemplateObject::readPermissions(xercesc::DOMElement* permissions)
{
    if (const auto owner = attributeIfPresent(permissions, "owner"))
        objectOwner = *owner;
    // Entries are appended to what is already there, so reading a second time into the same object
    // would double them.
    for (xercesc::DOMElement* entry : XML_Document::childElements(permissions)) {
        TemplatePermission permission = TemplatePermission::create();
        permission.parse(entry);
        objectPermissions.push_back(permission);
    }
}

void TemplateDocument::parse(xercesc::DOMNode* node)
{
    xercesc::DOMElement* element = asElement(node);
    // Set before the check, so a node that is not an element leaves the pointer null and the other
    // fields untouched.
    xmlElement = element;
    if (!element)
        return;
    objectName = attributeIfPresent(element, "name");
    source = TemplateXml::decodeSource(XML_Document::attribute(element, "source"));
    for (xercesc::DOMElement* child : XML_Document::childElements(element)) {
        const std::string name = XML_Document::qualifiedName(child);
        if (name == "properties") {
            for (xercesc::DOMElement* tag : XML_Document::childElements(child)) {
                TemplateProperty property = TemplateProperty::create();
                property.parse(tag);
                objectProperties.push_back(property);
            }
        } else if (name == "permissions") {
            readPermissions(child);
        }
    }
}

void TemplateFolder::parse(xercesc::DOMNode* node)
{
    xercesc::DOMElement* element = asElement(node);
    if (!element) {
        NorvikLog(3, "Must be an element!");
        return;
    }
    xmlElement = element;
    objectName = attributeIfPresent(element, "name");
    for (xercesc::DOMElement* child : XML_Document::childElements(element)) {
        const std::string name = XML_Document::qualifiedName(child);
        if (name == "properties") {
            for (xercesc::DOMElement* entry : XML_Document::childElements(child)) {
                const std::string entryName = XML_Document::qualifiedName(entry);
                // Three entry names are containers rather than tags of the folder. "viewcolumns"
                // and "filemetatags" hold their entries one level down, inside a wrapper element,
                // whereas "folder-meta-tag-order" holds them directly. Any other name is read as a
                // tag of the folder itself.
                if (entryName == "viewcolumns") {
                    forEachListEntry(entry, [&](xercesc::DOMElement* column) {
                        TemplateViewColumn viewColumn = TemplateViewColumn::create();
                        viewColumn.parse(column);
                        viewColumns.push_back(viewColumn);
                    });
                } else if (entryName == "folder-meta-tag-order") {
                    for (xercesc::DOMElement* item : XML_Document::childElements(entry))
                        if (XML_Document::qualifiedName(item) == "property" &&
                            XML_Document::hasAttribute(item, "tag"))
                            propertyOrder.push_back(XML_Document::attribute(item, "tag"));
                } else if (entryName == "filemetatags") {
                    forEachListEntry(entry, [&](xercesc::DOMElement* tag) {
                        TemplateProperty property = TemplateProperty::create();
                        property.parse(tag);
                        fileProperties.push_back(property);
                    });
                } else {
                    TemplateProperty property = TemplateProperty::create();
                    property.parse(entry);
                    objectProperties.push_back(property);
                }
            }
        } else if (name == "permissions") {
            readPermissions(child);
        } else {
            // The result can be ignored: readChild has already stored the child, and it returns
            // null for an element that is neither "Collection" nor "Document".
            readChild(child);
        }
    }
}

std::shared_ptr<TemplateObject> TemplateFolder::readChild(xercesc::DOMElement* element)
{
    const std::string name = XML_Document::qualifiedName(element);
    std::shared_ptr<TemplateObject> child;
    if (name == "Collection") {
        auto folder = TemplateFolder::create();
        // Reads the whole subtree before the child is linked in, so parent is not yet set while
        // the child's own parse runs.
        folder->parse(element);
        child = folder;
    } else if (name == "Document") {
        auto document = TemplateDocument::create();
        document->parse(element);
        child = document;
    } else {
        return nullptr;
    }
    // The link back to the parent takes no share in its ownership, whereas childObjects keeps the
    // child alive.
    child->parent = this;
    childObjects.push_back(child);
    return child;
}

std::shared_ptr<TemplateObject> TemplateFolder::childNamed(const std::string& name) const
{
    // Returns the first match in list order, so of two children named "Plans" and "plans" the
    // later one is not reachable by name.
    for (const auto& child : childObjects)
        if (sameName(child->name(), name))
            return child;
    return nullptr;
}

void TemplateFolder::removeChild(const TemplateObject* child)
{
    // Matches by identity, not by name, so a namesake stays. The child's XML element is not
    // touched here and would still be written by serialise.
    std::erase_if(childObjects, [child](const auto& each) { return each.get() == child; });
}

void TemplateFolder::sortChildren()
{
    // Stable, so names differing only in case keep their relative order. The order of elements in
    // the document does not change.
    std::stable_sort(childObjects.begin(), childObjects.end(),
                     [](const auto& a, const auto& b) { return compareTemplateObjects(*a, *b); });
}

// ---- Files -------------------------------------------------------------------------------------------------

std::shared_ptr<TemplateFile> TemplateFile::create()
{
    return std::make_shared<TemplateFile>();
}

// Starts with an empty root folder, so templateRoot can be used before anything is parsed.
TemplateFile::TemplateFile() : templateRoot(TemplateFolder::create()) {}

TemplateFile::~TemplateFile()
{
    // The model points into the document: let it go first.
    templateRoot.reset();
}

void TemplateFile::parse(std::unique_ptr<XML_Document> document)
{
    // The old tree is replaced before the old document is released, because its entries point into
    // that document. A fresh root also keeps the appending parsers from adding to earlier content.
    // A null document leaves an empty root.
    templateRoot = TemplateFolder::create();
    xmlDoc = std::move(document);
    if (xmlDoc)
        templateRoot->parse(xmlDoc->documentElement());
}

bool TemplateFile::parseFile(const std::string& path)
{
    // Loaded into a local document first, so the current tree and document stay in place until the
    // outcome is known. On failure both are dropped, tree first, leaving an empty root and no
    // document.
    auto document = std::make_unique<XML_Document>();
    try {
        document->fromFile(FileName(path));
    } catch (const Exception&) {
        errorMessage = s_parseError;
        NorvikLog(9, "unable to parse {}", path);
        templateRoot = TemplateFolder::create();
        xmlDoc.reset();
        return false;
    }
    parse(std::move(document));
    return true;
}

bool TemplateFile::isRetroApply() const
{
    NorvikLog(3, "isRetroApply");
    if (!xmlDoc)
        return false;
    xercesc::DOMElement* root = xmlDoc->documentElement();
    if (!XML_Document::hasAttribute(root, "RetroApply"))
        return false;
    // A fixed word list, compared in lower case: "Yes" and "ON" count, "2" does not. This differs
    // from readsAsTrue, which accepts "2" but not "on".
    static const std::vector<std::string> yes = {"y", "t", "yes", "true", "1", "on"};
    const std::string word = StringUtil::toLower(XML_Document::attribute(root, "RetroApply"));
    return std::find(yes.begin(), yes.end(), word) != yes.end();
}

void TemplateFile::setIsRetroApply(bool retroApply)
{
    NorvikLog(3, "setIsRetroApply:{}", retroApply ? 1 : 0);
    if (!xmlDoc)
        return;
    xercesc::DOMElement* root = xmlDoc->documentElement();
    // Removed in either case: false is stored as no attribute at all, which isRetroApply reads as
    // false.
    xmlDoc->removeAttribute(root, "RetroApply");
    if (retroApply)
        xmlDoc->setAttribute(root, "RetroApply", "1");
}

std::string TemplateFile::templateName() const
{
    const std::string& suffix = Extension::Template::definitionExtension;
    // Cuts the extension only from the end of the name; a file name without it is returned whole.
    return StringUtil::endswith(fileName, suffix) ? fileName.substr(0, fileName.size() - suffix.size()) : fileName;
}

std::string TemplateFile::fileNameFor(const std::string& name)
{
    const std::string& suffix = Extension::Template::definitionExtension;
    // Adding the extension only when it is absent makes a repeated call harmless.
    return StringUtil::endswith(name, suffix) ? name : name + suffix;
}

std::string TemplateFile::serialise() const
{
    return xmlDoc ? xmlDoc->toBytes(XML_Document::Layout::Pretty) : std::string();
}

std::unique_ptr<XML_Document> TemplateFile::copyDocument() const
{
    if (!xmlDoc)
        return nullptr;
    // Copies by writing out and parsing again, so the two documents share no nodes. The xmlElement
    // pointers of the tree still refer to the original, not to the copy.
    auto copy = std::make_unique<XML_Document>();
    copy->fromBytes(serialise());
    return copy;
}

std::unique_ptr<XML_Document> TemplateFile::emptyTemplate()
{
    auto document = std::make_unique<XML_Document>();
    document->fromBytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TemplateRoot/>\n");
    // The properties are created from this same document because a DOM node can only be appended
    // within the document that made it.
    document->documentElement()->appendChild(TemplateXml::standardProperties(*document));
    return document;
}

} // namespace VelLox::App
