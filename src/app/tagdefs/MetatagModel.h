#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
XERCES_CPP_NAMESPACE_END

namespace VelLox {
class XML_Document;
}

namespace VelLox::App {

// Attributes of an element the editor does not edit, kept so a rewritten element still carries them.
using KeptAttributes = std::vector<std::pair<std::string, std::string>>;

// One tag-definition file open in the editor.
class MetatagFile
{
public:
    static std::shared_ptr<MetatagFile> create();

    std::string fileName;
    bool checkedoutPriorToThis = false;
    bool changedThisRun = false;
    bool canWrite = true;
    std::shared_ptr<XML_Document> xmlDoc;
};

// One value of a pick list.
class aPicklistValue
{
public:
    static aPicklistValue createWithValue(const std::string& value);

    std::string displayedValue;
    std::string realValue;
    bool allow = true;
    std::string icon;
};

// A type definition or a pick list. The value type is held as "vl:" and the local name whatever prefix
// the file uses, so the editor compares one spelling.
class MetatagTypedef
{
public:
    static std::shared_ptr<MetatagTypedef> createWithName(const std::string& name);
    static std::shared_ptr<MetatagTypedef> createTypedefFromXML(const xercesc::DOMElement* element,
                                                                const std::string& file);
    static std::shared_ptr<MetatagTypedef> createPicklistFromXML(const xercesc::DOMElement* element,
                                                                 const std::string& file);

    void initTypedefFromXML(const xercesc::DOMElement* element, const std::string& file);
    void initPicklistFromXML(const xercesc::DOMElement* element, const std::string& file);
    // The value type from a type element nested in a tag.
    void inlineTypedefFromXML(const xercesc::DOMElement* element);
    // A new element of `doc`, not yet in its tree, named with the document's own prefix.
    xercesc::DOMElement* saveTypeToXML(XML_Document& doc) const;

    // Orders by name, ignoring case.
    bool compareTypeNames(const MetatagTypedef& other) const;
    static int convertToTriState(const std::string& text);

    std::string fileName;
    std::string typeName;
    bool isPicklist = false;
    std::string basicType = "vl:string";
    std::string defaultValue;
    std::string minValue;
    std::string maxValue;
    std::string regex;
    // A decimal type's resolution, which the editor does not edit but must not lose.
    std::string resolution;
    std::vector<aPicklistValue> picklistValues;

private:
    void readValueType(const xercesc::DOMElement* element);
};

// A tag or a tag group.
class MetatagObject
{
public:
    enum Type { Tag = 0, Group = 1 };

    static std::shared_ptr<MetatagObject> create();
    static std::shared_ptr<MetatagObject> createTagFromXML(const xercesc::DOMElement* element,
                                                           const std::string& file);
    static std::shared_ptr<MetatagObject> createGroupFromXML(const xercesc::DOMElement* element,
                                                             const std::string& file);

    // New elements of `doc`, not yet in its tree.
    xercesc::DOMElement* saveTagToXML(XML_Document& doc) const;
    xercesc::DOMElement* saveGroupToXML(XML_Document& doc) const;

    // "1" to "5" and what the server's reader takes as yes ("true", "yes", "1" in any case) give 1;
    // "6" to "9" and its no ("false", "no", "0") give 0; anything else -1 (unset).
    static int convertToTriState(const std::string& text);

    // Orderings for sorting: true when this object goes before `other`.
    bool compareNames(const MetatagObject& other) const;
    bool compareSequences(const MetatagObject& other) const;

    bool isTag() const { return objectType == Tag; }
    bool isGroup() const { return objectType == Group; }
    bool isProtected() const { return !fileName.empty() && fileName.front() == '_'; }
    bool expectsPickList() const;

    int objectType = Tag;
    std::string originalFileName;
    std::string fileName;
    std::string originalTagName;
    std::string objectName;
    std::string displayName;
    std::string tagType;
    std::string tooltip;
    std::string parentGroups;
    std::string sequence;
    std::string warnings;
    std::shared_ptr<MetatagTypedef> metatagTypedef;
    int viewable = 1;
    int queryable = -1;
    int editable = -1;
    int columnable = -1;
    int folderable = -1;
    long occurrence = 0;
    long numberOfLines = 0;
    int extensibleList = 0;
    // The "extensible" text as read: the editor shows it but does not change it.
    std::string extensibleText;
    std::string script;
    bool allowOther = false;
    KeptAttributes otherAttributes;

private:
    void applyDefaults();
    void writeFlags(XML_Document& doc, xercesc::DOMElement* element) const;
    void writeKept(XML_Document& doc, xercesc::DOMElement* element) const;
};

// The local names of the tag-definition elements, in the server's namespace.
namespace MetatagNames {
extern const char* const Metatag;
extern const char* const Group;
extern const char* const Typedef;
extern const char* const Picklist;
extern const char* const Value;
extern const char* const Type;
} // namespace MetatagNames

// Whether `element` is the tag-definition element of that local name (by namespace, never by prefix).
bool isMetatagElement(const xercesc::DOMElement* element, const char* localName);

} // namespace VelLox::App

namespace VelLox::App {

// Puts `replacement` (an element of the same document) where `old` stands; `old` leaves the tree.
void replaceElement(xercesc::DOMElement* old, xercesc::DOMElement* replacement);

// The number of tag definitions in `bytes` as every client reads them; throws what the reader throws
// (a name that is not an XML name, an unknown type), so a document that would vanish is never sent.
std::size_t checkDefinitions(const std::string& bytes);

} // namespace VelLox::App
