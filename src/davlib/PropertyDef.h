/*
 * Describes the tags a document can carry and the tags a folder asks for. A PropertyDef joins a
 * name, display attributes and a shared type; PropertyDefList keeps such definitions in order and
 * looks them up by tag name. A MetaTag points at one definition and adds whether the tag is
 * mandatory, so several folders can share a definition and still differ on that. To offer choices,
 * PropertyDef::getChoices passes a PropertyChoiceGetter to the type, which calls back the process
 * overload for its own class, and the getter keeps what that overload collected.
 */
#pragma once

#include "davlib/PropertyTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace VelLox {
class IStructuredReader;
class IStructuredSerializable;
} // namespace VelLox

namespace VelLox::Properties {

class PropertyFormatter;

// One tag definition. Immutable once built; shared through shared pointers.
class PropertyDef
{
public:
    // Five flags and later three integers stand side by side, so swapped arguments still compile;
    // keep call sites in exactly this order. The parent groups are one comma-separated text. A
    // null type is accepted here but leaves the formatter null too.
    PropertyDef(const std::string& tagName, const std::string& displayName, const PropertyTypePtr& type,
                bool editable, bool viewable, bool queryable, bool displayableAsColumn,
                bool availableAsFolderTag, const std::string& parentGroups, const std::string& tooltip,
                const std::string& sequence, int occurrence, int numberOfLines, int extensible,
                const std::string& script, bool allowOther);

    std::string getTagName() const { return m_tagName; }
    std::string getDisplayName() const { return m_displayName; }
    std::string tooltip() const { return m_tooltip; }
    std::string sequence() const { return m_sequence; }
    std::string script() const { return m_script; }
    bool isEditable() const { return m_editable; }
    bool isViewable() const { return m_viewable; }
    bool isQueryable() const { return m_queryable; }
    bool isDisplayableAsColumn() const { return m_displayableAsColumn; }
    bool isAvailableAsFolderTag() const { return m_availableAsFolderTag; }
    bool allowOther() const { return m_allowOther; }
    const std::vector<std::string>& getGroups() const { return m_groups; }
    int getOccurrence() const { return m_occurrence; }
    int getNumberOfLines() const { return m_numberOfLines; }
    int getExtensible() const { return m_extensible; }
    const PropertyTypePtr& getType() const { return m_type; }

    bool allowsMultipleValues() const;
    bool isMultiLine() const;
    bool isExtensible() const;
    bool isDate() const;
    bool isDecimal() const;
    bool isInteger() const;
    bool isGroup() const;

    // This and the next three calls forward to the type without a null check.
    int getPropertyType() const;
    bool isValidValue(const std::string& value) const;
    std::string getDefaultSelection() const;
    void dispatch(IPropertyDispatcher* dispatcher) const;

    // An empty name asks whether the definition belongs to no group at all.
    bool isInGroup(const std::string& group) const;
    // Pick lists give their own choices; user and template names need a context.
    PropertyChoiceList getChoices(std::shared_ptr<const IPropertyContext> context) const;
    // The formatted value; empty when the formatter fails.
    std::string getValueString(const std::shared_ptr<const IStructuredReader>& value,
                               const std::shared_ptr<const IPropertyContext>& context) const;
    // Negative, zero or positive, as the type's formatter orders the two values. Unlike
    // getValueString, it lets exceptions through to the caller.
    int compare(const std::shared_ptr<const IStructuredReader>& a,
                const std::shared_ptr<const IStructuredReader>& b) const;

private:
    std::string m_tagName;
    std::string m_displayName;
    PropertyTypePtr m_type;
    // Fetched from the type once, at construction, so formatting a value does not ask the type
    // again. Null when the type is null.
    std::shared_ptr<const PropertyFormatter> m_formatter;
    bool m_editable;
    bool m_viewable;
    bool m_queryable;
    bool m_displayableAsColumn;
    bool m_availableAsFolderTag;
    std::string m_tooltip;
    std::string m_sequence;
    // -1 or at least 2 allows several values.
    int m_occurrence;
    // -1 or at least 2 makes the field multi-line.
    int m_numberOfLines;
    int m_extensible;
    std::string m_script;
    bool m_allowOther;
    // The parent group names split at commas; empty means the definition stands outside every
    // group.
    std::vector<std::string> m_groups;
};

using PropertyDefPtr = std::shared_ptr<PropertyDef>;

// Definitions in insertion order; duplicate tag names are kept and lookups find the first.
class PropertyDefList : public std::vector<PropertyDefPtr>
{
public:
    // Takes the constructor's arguments without the script and the allow-other flag, and appends
    // without looking for an existing tag of the same name.
    void add(const std::string& tagName, const std::string& displayName, const PropertyTypePtr& type,
             bool editable, bool viewable, bool queryable, bool displayableAsColumn,
             bool availableAsFolderTag, const std::string& parentGroups, const std::string& tooltip,
             const std::string& sequence, int occurrence, int numberOfLines, int extensible);
    // Exact, case-sensitive; empty when absent.
    PropertyDefPtr find(const std::string& tagName) const;
};

class BuiltinPropertyDefList
{
public:
    // The process-wide list of built-in definitions, which is empty.
    static const PropertyDefList& getEmptyList();
};

// Collects the choices of a definition's type.
class PropertyChoiceGetter : public IPropertyDispatcher
{
public:
    // The context may be null as long as the type dispatched is neither a user name nor a template
    // name, since no other overload touches it.
    explicit PropertyChoiceGetter(std::shared_ptr<const IPropertyContext> context)
        : m_context(std::move(context))
    {
    }
    const PropertyChoiceList& getChoices() const { return m_choices; }

    // Does nothing, so the choices stay empty. Group definitions land here, because their type
    // dispatches itself as a PropertyBaseType.
    void process(const PropertyBaseType*) override {}
    void process(const StringPropertyType*) override {}
    void process(const CommentPropertyType*) override {}
    void process(const IntegerPropertyType*) override {}
    void process(const DecimalPropertyType*) override {}
    // Copies the whole list, including choices that are not allowed; PickListType::isValid is what
    // turns those away.
    void process(const PickListType* type) override { m_choices = type->getChoices(); }
    void process(const DatePropertyType*) override {}
    void process(const DateRfc3339PropertyType*) override {}
    void process(const FileSizePropertyType*) override {}
    // Asks the context at dispatch time, so the choices are those it gives at that moment and are
    // not stored in the definition.
    void process(const UserNamePropertyType*) override { m_choices = m_context->getUserChoices(); }
    void process(const TemplateNamePropertyType*) override { m_choices = m_context->getTemplateChoices(); }
    void process(const ContentSearchPropertyType*) override {}
    void process(const QuickSearchPropertyType*) override {}

private:
    std::shared_ptr<const IPropertyContext> m_context;
    PropertyChoiceList m_choices;
};

// A tag a folder asks its documents to carry.
class MetaTag
{
public:
    // The definition must not be null, because both name getters dereference it.
    MetaTag(const PropertyDefPtr& definition, bool mandatory)
        : m_definition(definition), m_mandatory(mandatory)
    {
    }
    std::string getTagName() const { return m_definition->getTagName(); }
    std::string getDisplayName() const { return m_definition->getDisplayName(); }
    bool isMandatory() const { return m_mandatory; }
    // Changes this tag alone; the shared definition has no such flag, so other tags built on it
    // are unaffected.
    void setMandatory(bool mandatory) { m_mandatory = mandatory; }
    PropertyDefPtr getTagDef() const { return m_definition; }

private:
    PropertyDefPtr m_definition;
    bool m_mandatory;
};

class MetaTagList : public std::vector<std::shared_ptr<MetaTag>>
{
public:
    // Writes this list as a folder tag list. The result refers to the list, which must outlive it unchanged.
    std::shared_ptr<const IStructuredSerializable> serializable() const;
};

} // namespace VelLox::Properties
