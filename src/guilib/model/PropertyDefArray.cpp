/*
 * Keeps tag definitions in a chosen order and finds them by tag name, key name or position.
 * m_items holds the order and m_keyMap the index by key name; adding, inserting and removing must
 * change both, while moving and sorting touch the order alone. Searches by tag name walk the list
 * and return the first match. The factories fill a new array through addObject, either with fresh
 * wrappers around core definitions or with elements shared with another array.
 */
#include "guilib/model/PropertyDefArray.h"

#include "davclient/client/PropertyNameList.h"
#include "davlib/PropertyDef.h"
#include "guilib/bridge/BrowserHelpers.h"
#include "guilib/bridge/OCUtils.h"

#include <algorithm>

namespace VelLox::Gui {

namespace {

// keep is given the core pointer, which may be null: the two filtering factories reject null,
// while createWithPropertyDefList lets it through and gets the placeholder entry. Wrappers are
// made anew on each call, so arrays built from the same core list do not share them.
template <typename Keep>
PropertyDefArray fromCoreList(const PropertyDefArray::CoreList& definitions, Keep keep)
{
    PropertyDefArray result;
    for (const auto& definition : definitions) {
        if (keep(definition))
            result.addObject(OCPropertyDef::createWithTagDef(definition));
    }
    return result;
}

} // namespace

PropertyDefArray::PropertyDefArray(const QList<OCPropertyDefPtr>& items)
{
    for (const auto& item : items)
        addObject(item);
}

PropertyDefArray PropertyDefArray::createWithPropertyDefList(const CoreList& definitions)
{
    return fromCoreList(definitions, [](const auto&) { return true; });
}

PropertyDefArray PropertyDefArray::createWithEditablePropertyDefList(const CoreList& definitions)
{
    return fromCoreList(definitions,
                        [](const auto& definition) { return definition && definition->isEditable(); });
}

PropertyDefArray PropertyDefArray::createWithFolderPropertyDefList(const CoreList& definitions)
{
    return fromCoreList(definitions, [](const auto& definition) {
        return definition && definition->isAvailableAsFolderTag();
    });
}

PropertyDefArray PropertyDefArray::createWithNames(const DavClient::PropertyNameList& names,
                                                   const PropertyDefArray& tags)
{
    PropertyDefArray result;
    // The result shares its wrappers with tags, including script choices already fetched. A name
    // listed twice is added twice.
    for (const std::string& name : names) {
        if (auto definition = tags.tagFromName(OCUtils::stringToNSString(name)))
            result.addObject(definition);
    }
    return result;
}

OCPropertyDefPtr PropertyDefArray::tagFromName(const QString& tagName) const
{
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [&](const OCPropertyDefPtr& item) { return item->tagName() == tagName; });
    return found == m_items.end() ? nullptr : *found;
}

int PropertyDefArray::indexOfProperty(const OCPropertyDef& definition) const
{
    // Compares tag names, not pointers, so another wrapper of the same tag is found too.
    for (int index = 0; index < count(); ++index) {
        if (m_items[index]->tagName() == definition.tagName())
            return index;
    }
    return -1;
}

PropertyDefArray::CoreList PropertyDefArray::toPropertyDefList() const
{
    CoreList result;
    result.reserve(std::size_t(m_items.size()));
    for (const auto& item : m_items)
        result.push_back(item->metaTagDef());
    return result;
}

DavClient::PropertyNameList PropertyDefArray::toPropertyNameList() const
{
    DavClient::PropertyNameList result;
    for (const auto& item : m_items)
        result.push_back(OCUtils::stringFromNSString(item->tagName()));
    return result;
}

// The definition must not be null, as its key name is read here.
void PropertyDefArray::addObject(const OCPropertyDefPtr& definition)
{
    m_items.append(definition);
    m_keyMap.insert(definition->keyname(), definition);
}

void PropertyDefArray::insert(const OCPropertyDefPtr& definition, int index)
{
    m_items.insert(index, definition);
    m_keyMap.insert(definition->keyname(), definition);
}

void PropertyDefArray::insertAfter(const OCPropertyDefPtr& definition, const OCPropertyDef& anchor)
{
    // An anchor at 2 gives 3; an unlisted one gives -1 + 1 = 0, the front.
    insert(definition, indexOfProperty(anchor) + 1);
}

void PropertyDefArray::removeObjectAtIndex(int index)
{
    // The key has to be read while the element is still in the list.
    m_keyMap.remove(m_items.at(index)->keyname());
    m_items.removeAt(index);
}

void PropertyDefArray::removeObject(const OCPropertyDefPtr& definition)
{
    m_keyMap.remove(definition->keyname());
    m_items.removeAll(definition);
}

void PropertyDefArray::removeAll()
{
    m_keyMap.clear();
    m_items.clear();
}

void PropertyDefArray::moveObjectAtIndex(int from, int to)
{
    // The qualifier is needed: inside the class the plain name would find this method instead of
    // the free function.
    Gui::moveObjectAtIndex(m_items, from, to);
}

void PropertyDefArray::sortBySequence()
{
    // Stable, so definitions with equal sequences keep their present order.
    std::stable_sort(
        m_items.begin(), m_items.end(),
        [](const OCPropertyDefPtr& a, const OCPropertyDefPtr& b) { return a->compareBySequence(*b) < 0; });
}

} // namespace VelLox::Gui
