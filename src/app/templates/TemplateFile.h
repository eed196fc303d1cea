#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <xercesc/util/XercesDefs.hpp>

XERCES_CPP_NAMESPACE_BEGIN
class DOMElement;
class DOMNode;
XERCES_CPP_NAMESPACE_END

namespace VelLox {
class XML_Document;
}

namespace VelLox::App {

// The model of one folder-template file. Every model object keeps the element it was read from; the editor
// changes a template by changing those elements, and saving writes the document tree, never the model.
// Elements match by their name as written: a prefixed element is not a template element.

// One tag value (of a folder or document) or one document tag of a folder (with its mandatory flag).
struct TemplateProperty
{
    bool mandatory = false;
    std::string metatagName;
    std::string propertyType;
    std::string propertyNamespace;
    std::string propertyValue;
    xercesc::DOMElement* xmlElement = nullptr;

    static TemplateProperty create() { return {}; }
    void parse(xercesc::DOMElement* element);
    // How the server reads a flag word: white space, a sign and zeros skipped, then "Y", "T" or 1-9.
    static bool readsAsTrue(const std::string& word);
};

struct TemplateViewColumn
{
    std::optional<std::string> columnName;
    xercesc::DOMElement* xmlElement = nullptr;

    static TemplateViewColumn create() { return {}; }
    void parse(xercesc::DOMElement* element);
};

struct TemplatePermission
{
    static const std::string& defaultGroup(); // "<Default>", written "*"
    static const std::string& noAccess();     // "No Access"

    std::string principal;
    std::string permission = noAccess();
    xercesc::DOMElement* xmlElement = nullptr;

    static TemplatePermission create() { return {}; }
    void parse(xercesc::DOMElement* element);
    // Letters ("rwda") to the display word.
    void setPermission(const std::string& letters);
    static std::string titleForLetters(const std::string& letters);
    // The display word to letters; "???" for a word outside the vocabulary.
    static std::string lettersForTitle(const std::string& title);
    // The five display words, least first.
    static const std::vector<std::string>& titles();
};

class TemplateFolder;

class TemplateObject
{
public:
    virtual ~TemplateObject() = default;
    virtual bool isFolder() const { return false; }

    std::string name() const { return objectName.value_or(std::string()); }
    // Case-insensitive order of the names: the order of children in the editor's tree.
    static bool compareTemplateObjects(const TemplateObject& a, const TemplateObject& b);
    static bool sameName(const std::string& a, const std::string& b);

    std::optional<std::string> objectName;
    std::vector<TemplateProperty> objectProperties;
    std::vector<TemplatePermission> objectPermissions;
    xercesc::DOMElement* xmlElement = nullptr;
    std::string objectOwner;
    // The containing folder; the folder owns this object.
    TemplateFolder* parent = nullptr;

protected:
    void readPermissions(xercesc::DOMElement* permissions);
};

class TemplateDocument : public TemplateObject
{
public:
    static std::shared_ptr<TemplateDocument> create() { return std::make_shared<TemplateDocument>(); }
    void parse(xercesc::DOMNode* node);

    std::string source;
};

class TemplateFolder : public TemplateObject
{
public:
    static std::shared_ptr<TemplateFolder> create() { return std::make_shared<TemplateFolder>(); }
    bool isFolder() const override { return true; }
    void parse(xercesc::DOMNode* node);

    // Reads a "Collection" or "Document" element into a new last child; null for any other element.
    std::shared_ptr<TemplateObject> readChild(xercesc::DOMElement* element);
    // The child with this name, letter case ignored; null when none.
    std::shared_ptr<TemplateObject> childNamed(const std::string& name) const;
    void removeChild(const TemplateObject* child);
    void sortChildren();

    std::vector<std::shared_ptr<TemplateObject>> childObjects;
    std::vector<TemplateViewColumn> viewColumns;
    std::vector<TemplateProperty> fileProperties;
    std::vector<std::string> propertyOrder;
};

class TemplateFile
{
public:
    static constexpr const char* s_parseError = "unable to parse";

    static std::shared_ptr<TemplateFile> create();
    TemplateFile();
    ~TemplateFile();

    // Takes the document and reads its root element, whatever its name.
    void parse(std::unique_ptr<XML_Document> document);
    // Reads the file; a missing or malformed file leaves no document, an empty root and the error message.
    bool parseFile(const std::string& path);
    bool isRetroApply() const;
    void setIsRetroApply(bool retroApply);
    // The file name without ".template.xml".
    std::string templateName() const;
    // The document indented; empty without a document.
    std::string serialise() const;
    // A separate document read back from this one's text; null without a document.
    std::unique_ptr<XML_Document> copyDocument() const;
    // A new template: root "TemplateRoot" holding the standard columns.
    static std::unique_ptr<XML_Document> emptyTemplate();
    // The file name for a name typed by the user: the suffix added unless present.
    static std::string fileNameFor(const std::string& name);

    bool checkedoutPriorToThis = false;
    bool changedThisRun = false;
    bool canWrite = true;
    bool isNew = false;
    bool isDeleted = false;
    std::string fileName;
    std::unique_ptr<XML_Document> xmlDoc;
    std::optional<std::string> errorMessage;
    std::shared_ptr<TemplateFolder> templateRoot;
};

} // namespace VelLox::App
