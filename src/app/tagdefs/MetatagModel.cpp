/*
 * Translates tag, group, type and pick-list definitions between DOM elements and plain objects
 * that can be edited. On reading, a factory makes an object, walks the element's attributes and
 * settles the unset flags; tags and groups also keep the attributes they don't know. On saving, a
 * new element is built for a given document, and flags that a reader would work out by itself are
 * left out, so reading and writing must share the same defaults. The caller puts the new element
 * into the tree, for example with replaceElement. checkDefinitions serves as a trial parse of the
 * finished text.
 */
#include "app/tagdefs/MetatagModel.h"

#include "common/StringUtil.h"
#include "common/XML.h"
#include "common/XML_Document.h"
#include "common/XML_Reader.h"
#include "davlib/MetaTagParser.h"

#include <xercesc/dom/DOM.hpp>

#include <QString>

#include <algorithm>
#include <charconv>
#include <iterator>

namespace VelLox::App {

namespace MetatagNames {
const char* const Metatag = "metatag";
const char* const Group = "group";
const char* const Typedef = "typedef";
const char* const Picklist = "picklist";
const char* const Value = "value";
const char* const Type = "type";
} // namespace MetatagNames

namespace {

// The spelling of value types inside the objects, not a prefix that a file has to declare.
// withoutPrefix takes it off again before saveTypeToXML creates an element.
const std::string s_prefix = "vl:";
const std::string s_contentSearch = "VELLOX:/content-search";

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The element's own attributes in the order the tree holds them, namespace declarations left out.
Attributes attributesOf(const xercesc::DOMElement* element)
{
    Attributes result;
    const xercesc::DOMNamedNodeMap* map = element->getAttributes();
    for (XMLSize_t i = 0; map && i < map->getLength(); ++i) {
        const xercesc::DOMNode* node = map->item(i);
        const std::string name = XML_Document::qualifiedName(node);
        // Left in, the declarations would reach the tag and group readers as unknown attributes,
        // to be reported in warnings and copied into otherAttributes.
        if (name == "xmlns" || name.rfind("xmlns:", 0) == 0)
            continue;
        result.emplace_back(name, XML::xmlChToUtf8(node->getNodeValue()));
    }
    return result;
}

// Lenient number reading. Leading spaces and one plus sign are skipped because std::from_chars
// accepts neither, and reading stops at the first character that is not a digit: " +12 lines"
// gives 12. Empty, non-numeric or out-of-range text leaves the initial 0.
long toLong(const std::string& text)
{
    long value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin != end && *begin == ' ')
        ++begin;
    if (begin != end && *begin == '+')
        ++begin;
    std::from_chars(begin, end, value);
    return value;
}

// The fallback applies only to text that convertToTriState answers with -1, so a readable yes or
// no wins over it.
bool toBool(const std::string& text, bool fallback)
{
    const int tri = MetatagObject::convertToTriState(text);
    return tri < 0 ? fallback : tri == 1;
}

// The save methods write their attributes through this function, so that each value passes
// XML::validateStripString first. Exceptions go on to the caller, which writeKept relies on.
void set(XML_Document& doc, xercesc::DOMElement* element, const std::string& name, const std::string& value)
{
    doc.setAttribute(element, name, XML::validateStripString(value));
}

const char* trueFalse(bool value)
{
    return value ? "true" : "false";
}

// Cuts at the first colon: "vl:integer" gives "integer", and a name without a colon comes back
// unchanged.
std::string withoutPrefix(const std::string& qualified)
{
    const auto colon = qualified.find(':');
    return colon == std::string::npos ? qualified : qualified.substr(colon + 1);
}

// Goes through QString because the strings are UTF-8: comparing bytes could not match upper and
// lower case outside ASCII. Names that differ only in case count as equal, so neither sorts before
// the other.
bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
}

} // namespace

// A null element is allowed and gives false; localName must not be null.
bool isMetatagElement(const xercesc::DOMElement* element, const char* localName)
{
    return element && XML_Document::namespaceUri(element) == Properties::NAMESPACE_MetaTag &&
           XML_Document::localName(element) == localName;
}

std::shared_ptr<MetatagFile> MetatagFile::create()
{
    return std::make_shared<MetatagFile>();
}

// The other fields keep their defaults, an empty realValue and allow set to true, and
// saveTypeToXML writes no attribute for those.
aPicklistValue aPicklistValue::createWithValue(const std::string& value)
{
    aPicklistValue result;
    result.displayedValue = value;
    return result;
}

// ---- MetatagTypedef

std::shared_ptr<MetatagTypedef> MetatagTypedef::createWithName(const std::string& name)
{
    auto result = std::make_shared<MetatagTypedef>();
    result->typeName = name;
    return result;
}

// The empty name is only a start: initTypedefFromXML replaces it with the name attribute or with
// "MISSING".
std::shared_ptr<MetatagTypedef> MetatagTypedef::createTypedefFromXML(const xercesc::DOMElement* element,
                                                                     const std::string& file)
{
    auto result = createWithName(std::string());
    result->initTypedefFromXML(element, file);
    return result;
}

std::shared_ptr<MetatagTypedef> MetatagTypedef::createPicklistFromXML(const xercesc::DOMElement* element,
                                                                      const std::string& file)
{
    auto result = createWithName(std::string());
    result->initPicklistFromXML(element, file);
    return result;
}

// Takes the value type from the element's own name and its limits from the attributes. An integer
// element with min="1" gives basicType "vl:integer" and minValue "1", under any prefix.
void MetatagTypedef::readValueType(const xercesc::DOMElement* element)
{
    // One spelling whatever prefix the file binds to the namespace.
    basicType = s_prefix + XML_Document::localName(element);
    // Only attributes that are present overwrite their field, so an element without limits leaves
    // earlier ones in place.
    if (XML_Document::hasAttribute(element, "min"))
        minValue = XML_Document::attribute(element, "min");
    if (XML_Document::hasAttribute(element, "max"))
        maxValue = XML_Document::attribute(element, "max");
    if (XML_Document::hasAttribute(element, "regex"))
        regex = XML_Document::attribute(element, "regex");
    if (XML_Document::hasAttribute(element, "res"))
        resolution = XML_Document::attribute(element, "res");
}

// Name, default and type are reset first. A definition without a type child therefore ends with an
// empty basicType, which saveTypeToXML writes as a string type.
void MetatagTypedef::initTypedefFromXML(const xercesc::DOMElement* element, const std::string& file)
{
    fileName = file;
    typeName = "MISSING";
    defaultValue.clear();
    basicType.clear();
    for (const auto& [name, value] : attributesOf(element)) {
        if (name == "name")
            typeName = value;
        else if (name == "default")
            defaultValue = value;
    }
    // If there are several children, the name of the last one stands as basicType.
    for (const xercesc::DOMElement* child : XML_Document::childElements(element))
        readValueType(child);
}

// Changes the value type and its limits only. Name and file stay as they were, since a type nested
// in a tag brings neither.
void MetatagTypedef::inlineTypedefFromXML(const xercesc::DOMElement* element)
{
    readValueType(element);
}

// Reads the values in document order, which saving keeps. The type can come in two forms, wrapped
// in a type element or as a direct child; if neither is found, basicType keeps the value it had,
// "vl:string" in a new object.
void MetatagTypedef::initPicklistFromXML(const xercesc::DOMElement* element, const std::string& file)
{
    fileName = file;
    typeName = "MISSING";
    isPicklist = true;
    picklistValues.clear();
    for (const auto& [name, value] : attributesOf(element)) {
        if (name == "name")
            typeName = value;
        else if (name == "default")
            defaultValue = value;
    }
    for (const xercesc::DOMElement* child : XML_Document::childElements(element)) {
        if (XML_Document::namespaceUri(child) != Properties::NAMESPACE_MetaTag)
            continue;
        const std::string local = XML_Document::localName(child);
        if (local == MetatagNames::Value) {
            // The text whatever else the element holds (a comment, or nothing for an empty value).
            aPicklistValue value = aPicklistValue::createWithValue(XML_Document::text(child));
            for (const auto& [name, text] : attributesOf(child)) {
                // An absent attribute leaves the default. Text in allow that is neither yes nor no
                // counts as allowed.
                if (name == "realvalue")
                    value.realValue = text;
                else if (name == "allow")
                    value.allow = toBool(text, true);
                else if (name == "icon")
                    value.icon = text;
            }
            picklistValues.push_back(std::move(value));
        } else if (local == MetatagNames::Type) {
            // The wrapper counts only with exactly one element inside; with none or several there
            // is no single type to take.
            const auto nested = XML_Document::childElements(child);
            if (nested.size() == 1)
                readValueType(nested.front());
        } else if (local == "string" || local == "integer" || local == "decimal") {
            // In the direct form only the name of the type is taken, while the wrapped form also
            // reads limits through readValueType.
            basicType = s_prefix + local;
        }
    }
}

// Builds a typedef element when there are no values and a picklist element when there are some.
// The type child is named after basicType, so "vl:decimal" becomes a decimal child in the
// document's own prefix.
xercesc::DOMElement* MetatagTypedef::saveTypeToXML(XML_Document& doc) const
{
    const std::string& ns = Properties::NAMESPACE_MetaTag;
    std::string basic = withoutPrefix(basicType);
    // Text types are strings to the server; their line count lives on the tag.
    if (basic.empty() || basic == "text" || basic == "multi-line text")
        basic = "string";
    if (picklistValues.empty()) {
        xercesc::DOMElement* element = doc.createElement(ns, MetatagNames::Typedef);
        set(doc, element, "name", typeName);
        if (!defaultValue.empty())
            set(doc, element, "default", defaultValue);
        xercesc::DOMElement* child = doc.createElement(ns, basic);
        // Limits are written only where they fit the type: min and max for numbers, res for
        // decimals, regex for strings. A regex left over after a change from string to integer
        // stays in the object but does not reach the file.
        if (basic == "integer" || basic == "decimal") {
            if (!minValue.empty())
                set(doc, child, "min", minValue);
            if (!maxValue.empty())
                set(doc, child, "max", maxValue);
            if (basic == "decimal" && !resolution.empty())
                set(doc, child, "res", resolution);
        } else if (basic == "string" && !regex.empty()) {
            set(doc, child, "regex", regex);
        }
        element->appendChild(child);
        return element;
    }
    xercesc::DOMElement* element = doc.createElement(ns, MetatagNames::Picklist);
    set(doc, element, "name", typeName);
    if (!defaultValue.empty())
        set(doc, element, "default", defaultValue);
    // The type goes in as a bare direct child, one of the two forms that initPicklistFromXML
    // reads.
    element->appendChild(doc.createElement(ns, basic));
    // Made by name once and copied for each value: the name's prefix and namespace are looked up once.
    xercesc::DOMElement* const prototype = doc.createElement(ns, MetatagNames::Value);
    for (const aPicklistValue& value : picklistValues) {
        // A shallow copy is enough because the prototype never gets children or attributes. Those
        // are set on the copy, so nothing of one value carries over to the next.
        auto* child = static_cast<xercesc::DOMElement*>(prototype->cloneNode(false));
        child->appendChild(doc.createText(XML::validateStripString(value.displayedValue)));
        // The three optional attributes are left out at their defaults, which the reader fills in
        // again.
        if (!value.realValue.empty())
            set(doc, child, "realvalue", value.realValue);
        if (!value.allow)
            set(doc, child, "allow", "false");
        if (!value.icon.empty())
            set(doc, child, "icon", value.icon);
        element->appendChild(child);
    }
    // The prototype never enters the tree, so without this call it would stay in the document's
    // memory until the document itself is released. It has to come after the last clone.
    prototype->release();
    return element;
}

bool MetatagTypedef::compareTypeNames(const MetatagTypedef& other) const
{
    return lessIgnoringCase(typeName, other.typeName);
}

int MetatagTypedef::convertToTriState(const std::string& text)
{
    return MetatagObject::convertToTriState(text);
}

// ---- MetatagObject

std::shared_ptr<MetatagObject> MetatagObject::create()
{
    return std::make_shared<MetatagObject>();
}

// Examples: "3" and "Yes" give 1, "7" and "0" give 0, while "" and "10" give -1. The digit range
// applies to a single character only, which is why "10" is not read as a number.
int MetatagObject::convertToTriState(const std::string& text)
{
    // As the server's reader takes these flags, so a flag written back means what it meant.
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '9')
        return text[0] <= '5' ? 1 : 0;
    const std::string lower = QString::fromStdString(text).toLower().toStdString();
    if (lower == "true" || lower == "yes")
        return 1;
    if (lower == "false" || lower == "no" || lower == "0")
        return 0;
    return -1;
}

// Fills unset flags from others, and the order matters: editable takes its value from viewable
// before folderable takes its own from editable. With viewable 1, editable 0 and the rest unset,
// queryable and columnable become 1 and folderable becomes 0.
void MetatagObject::applyDefaults()
{
    for (int* field : {&editable, &queryable, &columnable})
        if (*field == -1)
            *field = viewable;
    if (folderable == -1)
        folderable = editable;
}

// Fills a tag from its attributes in whatever order they come, since flags that depend on one
// another are settled only after the loop. Problems do not stop the reading: they add a line to
// warnings, which the outline shows as a warning icon and tooltip.
std::shared_ptr<MetatagObject> MetatagObject::createTagFromXML(const xercesc::DOMElement* element,
                                                               const std::string& file)
{
    auto tag = create();
    tag->originalFileName = file;
    tag->fileName = file;
    tag->objectType = Tag;
    for (const auto& [name, value] : attributesOf(element)) {
        if (name == "tag") {
            tag->objectName = value;
            tag->originalTagName = value;
        } else if (name == "displayname")
            tag->displayName = value;
        else if (name == "type")
            tag->tagType = value;
        else if (name == "tooltip")
            tag->tooltip = value;
        else if (name == "sequence")
            tag->sequence = value;
        else if (name == "parentgroups")
            tag->parentGroups = value;
        else if (name == "viewable")
            tag->viewable = convertToTriState(value);
        else if (name == "editable")
            tag->editable = convertToTriState(value);
        else if (name == "queryable")
            tag->queryable = convertToTriState(value);
        else if (name == "displaycolumn")
            tag->columnable = convertToTriState(value);
        else if (name == "foldermetatag")
            tag->folderable = convertToTriState(value);
        else if (name == "occurrence")
            tag->occurrence = toLong(value);
        else if (name == "numberoflines")
            tag->numberOfLines = toLong(value);
        else if (name == "extensible") {
            // The text is kept as read beside the code, and saving uses the text alone. "must" and
            // "try" share code 20, so the code could not tell which of them the file had. An
            // unknown word leaves the code at 0 and adds a warning.
            const std::string lower = QString::fromStdString(value).toLower().toStdString();
            tag->extensibleText = value;
            if (lower == "none")
                tag->extensibleList = 10;
            else if (lower == "must" || lower == "try")
                tag->extensibleList = 20;
            else if (lower == "without")
                tag->extensibleList = 40;
            else
                tag->warnings += "Invalid extensibilty value: " + value + "\n";
        } else if (name == "script")
            tag->script = value;
        else if (name == "allowother")
            tag->allowOther = toBool(value, false);
        else {
            // Reported and kept as well, so that writeKept can put the attribute back when the tag
            // is saved.
            tag->warnings += "Invalid tag: " + name + "\n";
            tag->otherAttributes.emplace_back(name, value);
        }
    }
    // An unset viewable is visible, as the server reads it.
    if (tag->viewable == -1)
        tag->viewable = 1;
    // Has to follow the line that settles viewable: applyDefaults copies viewable into the other
    // flags, and run earlier it would only spread the -1.
    tag->applyDefaults();
    return tag;
}

// Follows the same course as for tags with fewer known names. An attribute such as tooltip or
// occurrence is unknown on a group, so it is reported in warnings and goes back to the file
// through otherAttributes.
std::shared_ptr<MetatagObject> MetatagObject::createGroupFromXML(const xercesc::DOMElement* element,
                                                                 const std::string& file)
{
    auto group = create();
    group->fileName = file;
    group->objectType = Group;
    for (const auto& [name, value] : attributesOf(element)) {
        if (name == "group") {
            group->originalTagName = value;
            group->objectName = value;
        } else if (name == "displayname")
            group->displayName = value;
        else if (name == "sequence")
            group->sequence = value;
        else if (name == "parentgroups")
            group->parentGroups = value;
        else if (name == "viewable")
            group->viewable = convertToTriState(value);
        else if (name == "editable")
            group->editable = convertToTriState(value);
        else if (name == "queryable")
            group->queryable = convertToTriState(value);
        else if (name == "displaycolumn")
            group->columnable = convertToTriState(value);
        else if (name == "foldermetatag")
            group->folderable = convertToTriState(value);
        else {
            group->warnings += "Invalid tag: " + name + "\n";
            group->otherAttributes.emplace_back(name, value);
        }
    }
    if (group->viewable == -1)
        group->viewable = 1;
    group->applyDefaults();
    return group;
}

// Writes a flag only where it differs from what applyDefaults would derive on the next reading.
// With viewable 0 and queryable 1, both attributes are written. With viewable 1, editable 0 and
// folderable 0, only editable="false" is written, because folderable follows it.
void MetatagObject::writeFlags(XML_Document& doc, xercesc::DOMElement* element) const
{
    if (viewable == 0)
        set(doc, element, "viewable", "false");
    const bool visible = viewable != 0;
    // The readers settle unset flags, but an object made with create() can still hold -1 here, so
    // the same defaults are applied again.
    const auto effective = [](int field, bool fallback) { return field == -1 ? fallback : field != 0; };
    const std::pair<const char*, int> flags[] = {
        {"queryable", queryable}, {"displaycolumn", columnable}, {"editable", editable}};
    for (const auto& [name, field] : flags) {
        const bool value = effective(field, visible);
        if (value != visible)
            set(doc, element, name, trueFalse(value));
    }
    // foldermetatag is measured against editable, not viewable, to match the derivation in
    // applyDefaults.
    const bool edit = effective(editable, visible);
    const bool folder = effective(folderable, edit);
    if (folder != edit)
        set(doc, element, "foldermetatag", trueFalse(folder));
}

void MetatagObject::writeKept(XML_Document& doc, xercesc::DOMElement* element) const
{
    // Each attribute has its own try block, so one that fails does not take the remaining ones
    // with it. As the readers fill the list, it holds no name that the save methods set
    // themselves, so nothing written before is overwritten.
    for (const auto& [name, value] : otherAttributes) {
        // A prefixed attribute whose prefix the new element cannot resolve is dropped rather than
        // making the document unwritable.
        try {
            set(doc, element, name, value);
        } catch (const std::exception&) {
        }
    }
}

// Builds the whole element anew from the object. Display name and parent groups are written even
// when empty, while optional values appear only when set. For "multi-line text" with 5 lines the
// result has numberoflines="5" and type="builtin:string".
xercesc::DOMElement* MetatagObject::saveTagToXML(XML_Document& doc) const
{
    xercesc::DOMElement* element = doc.createElement(Properties::NAMESPACE_MetaTag, MetatagNames::Metatag);
    set(doc, element, "tag", objectName);
    const bool multiLine = tagType == "multi-line text";
    // The line count as read; a multi-line text without one is unlimited (-1).
    const long lines = multiLine && numberOfLines == 0 ? -1 : numberOfLines;
    if (lines != 0)
        set(doc, element, "numberoflines", std::to_string(lines));
    // A tag with its own definition refers to it by the tag's name, not by the typeName of the
    // definition. The two must agree, or the type written here names something else.
    if (metatagTypedef) {
        set(doc, element, "type", objectName);
    } else {
        // The name is settled in two steps: "text" first becomes "string" and then
        // "builtin:string", or "builtin:content" for the content-search tag.
        std::string type = tagType;
        if (type == "text")
            type = objectName == s_contentSearch ? "content" : "string";
        else if (multiLine)
            type = "string";
        // A short built-in name gets its "builtin:" prefix; a type as read ("builtin:string") or the name
        // of a type definition goes back unchanged.
        static const char* const builtins[] = {"string", "content", "integer", "decimal",
                                               "date",   "filesize", "username", "template"};
        const bool shortBuiltin =
            std::find(std::begin(builtins), std::end(builtins), type) != std::end(builtins);
        set(doc, element, "type", shortBuiltin ? "builtin:" + type : type);
    }
    set(doc, element, "displayname", displayName);
    set(doc, element, "parentgroups", parentGroups);
    if (!tooltip.empty())
        set(doc, element, "tooltip", tooltip);
    if (!sequence.empty())
        set(doc, element, "sequence", sequence);
    writeFlags(doc, element);
    // Zero, which is also the value when the attribute was absent or unreadable, is left out.
    if (occurrence != 0)
        set(doc, element, "occurrence", std::to_string(occurrence));
    if (!extensibleText.empty())
        set(doc, element, "extensible", extensibleText);
    // allowother is written only beside a script, and then always in full, false included.
    if (!script.empty()) {
        set(doc, element, "script", script);
        set(doc, element, "allowother", trueFalse(allowOther));
    }
    writeKept(doc, element);
    return element;
}

// Group counterpart of saveTagToXML. Flags and kept attributes go through the same two helpers, so
// both kinds of element follow the same rules for defaults.
xercesc::DOMElement* MetatagObject::saveGroupToXML(XML_Document& doc) const
{
    xercesc::DOMElement* element = doc.createElement(Properties::NAMESPACE_MetaTag, MetatagNames::Group);
    set(doc, element, "group", objectName);
    set(doc, element, "displayname", displayName);
    set(doc, element, "parentgroups", parentGroups);
    if (!sequence.empty())
        set(doc, element, "sequence", sequence);
    writeFlags(doc, element);
    writeKept(doc, element);
    return element;
}

bool MetatagObject::compareNames(const MetatagObject& other) const
{
    return lessIgnoringCase(objectName, other.objectName);
}

// An object without a sequence takes part with its display name, so both kinds sort in one list.
// The comparison is by text, not by number: sequence "10" goes before "9".
bool MetatagObject::compareSequences(const MetatagObject& other) const
{
    const std::string& mine = sequence.empty() ? displayName : sequence;
    const std::string& theirs = other.sequence.empty() ? other.displayName : other.sequence;
    return lessIgnoringCase(mine, theirs);
}

// True for a type name that ends in " list" with the space, such as "color list"; "list" alone is
// too short to match.
bool MetatagObject::expectsPickList() const
{
    static const std::string suffix = " list";
    return tagType.size() >= suffix.size() &&
           tagType.compare(tagType.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The old element must have a parent, since the exchange is made there. It is not released here,
// so the document goes on owning it.
void replaceElement(xercesc::DOMElement* old, xercesc::DOMElement* replacement)
{
    old->getParentNode()->replaceChild(replacement, old);
}

// The parsed definitions are dropped and only their number is returned; a failure shows as an
// exception, not as 0.
std::size_t checkDefinitions(const std::string& bytes)
{
    XML_Reader reader;
    reader.fromStringUtf8(bytes);
    return Properties::MetaTagParser::parse(reader.getReader()).size();
}

} // namespace VelLox::App
