/*
 * Implements tag definitions and the lists that hold them. A definition keeps its plain attributes
 * itself and hands validation, default selection and dispatch to its type, while showing and
 * ordering values go to the formatter obtained from that type at construction. Choices are found
 * by sending a PropertyChoiceGetter through the type's dispatch. Calls that reach the type or the
 * formatter therefore need a definition built with a non-null type.
 */
#include "davlib/PropertyDef.h"

#include "common/StringUtil.h"
#include "davlib/PropertyFormatter.h"

#include <algorithm>
#include <exception>

namespace VelLox::Properties {

PropertyDef::PropertyDef(const std::string& tagName, const std::string& displayName,
                         const PropertyTypePtr& type, bool editable, bool viewable, bool queryable,
                         bool displayableAsColumn, bool availableAsFolderTag, const std::string& parentGroups,
                         const std::string& tooltip, const std::string& sequence, int occurrence,
                         int numberOfLines, int extensible, const std::string& script, bool allowOther)
    : m_tagName(tagName), m_displayName(displayName), m_type(type),
      m_formatter(type ? type->formatter() : nullptr), m_editable(editable), m_viewable(viewable),
      m_queryable(queryable), m_displayableAsColumn(displayableAsColumn),
      m_availableAsFolderTag(availableAsFolderTag), m_tooltip(tooltip), m_sequence(sequence),
      m_occurrence(occurrence), m_numberOfLines(numberOfLines), m_extensible(extensible), m_script(script),
      m_allowOther(allowOther)
{
    // Comma-separated names become separate groups, so "a,b" puts the definition in two. Blank
    // text skips the split, so m_groups stays empty, which isInGroup reads as belonging to no
    // group.
    if (!parentGroups.empty())
        StringUtil::split(parentGroups, ',', m_groups);
}

bool PropertyDef::allowsMultipleValues() const
{
    // -1 counts as multiple just as 2 and above do; 0 and 1 mean a single value.
    return m_occurrence >= 2 || m_occurrence == -1;
}

bool PropertyDef::isMultiLine() const
{
    return m_numberOfLines >= 2 || m_numberOfLines == -1;
}

bool PropertyDef::isExtensible() const
{
    // The attribute is a number with a threshold, not a flag: 19 gives false and 20 gives true.
    return m_extensible >= 20;
}

bool PropertyDef::isDate() const
{
    // The cast asks for the type's class, so a type derived from DatePropertyType also counts as a
    // date.
    return dynamic_cast<const DatePropertyType*>(m_type.get()) != nullptr;
}

bool PropertyDef::isDecimal() const
{
    return dynamic_cast<const DecimalPropertyType*>(m_type.get()) != nullptr;
}

bool PropertyDef::isInteger() const
{
    return dynamic_cast<const IntegerPropertyType*>(m_type.get()) != nullptr;
}

bool PropertyDef::isGroup() const
{
    return dynamic_cast<const GroupPseudoPropertyType*>(m_type.get()) != nullptr;
}

int PropertyDef::getPropertyType() const
{
    return m_type->getPropertyType();
}

bool PropertyDef::isValidValue(const std::string& value) const
{
    return m_type->isValid(value);
}

std::string PropertyDef::getDefaultSelection() const
{
    return m_type->getDefaultSelection();
}

void PropertyDef::dispatch(IPropertyDispatcher* dispatcher) const
{
    m_type->dispatch(dispatcher);
}

bool PropertyDef::isInGroup(const std::string& group) const
{
    if (group.empty())
        return m_groups.empty();
    return std::find(m_groups.begin(), m_groups.end(), group) != m_groups.end();
}

PropertyChoiceList PropertyDef::getChoices(std::shared_ptr<const IPropertyContext> context) const
{
    // The getter is local and returns a reference to its own list, so the choices are copied out
    // by the return by value before it goes away.
    PropertyChoiceGetter getter(std::move(context));
    dispatch(&getter);
    return getter.getChoices();
}

std::string PropertyDef::getValueString(const std::shared_ptr<const IStructuredReader>& value,
                                        const std::shared_ptr<const IPropertyContext>& context) const
{
    // Only exceptions become empty text. A missing formatter, or a null context that the formatter
    // dereferences, is not caught here.
    try {
        return m_formatter->toString(value, context);
    } catch (const std::exception&) {
        return {};
    }
}

int PropertyDef::compare(const std::shared_ptr<const IStructuredReader>& a,
                         const std::shared_ptr<const IStructuredReader>& b) const
{
    return m_formatter->compare(a, b);
}

void PropertyDefList::add(const std::string& tagName, const std::string& displayName,
                          const PropertyTypePtr& type, bool editable, bool viewable, bool queryable,
                          bool displayableAsColumn, bool availableAsFolderTag,
                          const std::string& parentGroups, const std::string& tooltip,
                          const std::string& sequence, int occurrence, int numberOfLines, int extensible)
{
    // Definitions added this way have no script and do not allow other values; one that needs
    // either must be constructed directly and appended.
    push_back(std::make_shared<PropertyDef>(
        tagName, displayName, type, editable, viewable, queryable, displayableAsColumn, availableAsFolderTag,
        parentGroups, tooltip, sequence, occurrence, numberOfLines, extensible, std::string(), false));
}

PropertyDefPtr PropertyDefList::find(const std::string& tagName) const
{
    // A linear scan in insertion order, so the first of two equal names wins. Entries must not be
    // null, because each one visited is dereferenced.
    for (const PropertyDefPtr& definition : *this)
        if (definition->getTagName() == tagName)
            return definition;
    return {};
}

namespace {
const PropertyDefList s_builtinDefinitions;
}

const PropertyDefList& BuiltinPropertyDefList::getEmptyList()
{
    return s_builtinDefinitions;
}

} // namespace VelLox::Properties
