/*
 * Holds an ordered list of shared tag pointers with lookup by name and conversion to and from the
 * core's list. Copies of the array share the same tag objects.
 */
#pragma once

#include "guilib/model/OCMetaTag.h"

#include <QList>

namespace VelLox::Properties {
class MetaTagList;
} // namespace VelLox::Properties

namespace VelLox::Gui {

// A folder's document tags, in order.
class MetaTagArray
{
public:
    MetaTagArray() = default;
    explicit MetaTagArray(QList<OCMetaTagPtr> items) : m_items(std::move(items)) {}
    static MetaTagArray createWithMetaTagList(const Properties::MetaTagList& tags);

    int count() const { return int(m_items.size()); }
    // The index must lie between 0 and count() - 1, as QList::at requires.
    const OCMetaTagPtr& objectAtIndex(int index) const { return m_items.at(index); }
    const QList<OCMetaTagPtr>& items() const { return m_items; }
    void setItems(const QList<OCMetaTagPtr>& items) { m_items = items; }
    // Duplicates are not rejected; a later tag with a name already present is reachable only by
    // index.
    void add(const OCMetaTagPtr& tag) { m_items.append(tag); }

    // Null / -1 when none.
    OCMetaTagPtr tagForName(const QString& tagName) const;
    bool containsName(const QString& tagName) const { return tagForName(tagName) != nullptr; }
    bool contains(const OCMetaTag& tag) const { return containsName(tag.tagName()); }
    int indexOfMetaTag(const OCMetaTag& tag) const;
    bool hasMandatory() const;
    Properties::MetaTagList makeMetaTagList() const;

private:
    // Entries must not be null: the searches and conversions dereference them without a test.
    QList<OCMetaTagPtr> m_items;
};

// An empty list for none.
Properties::MetaTagList makeMetaTagList(const MetaTagArray* tags);

} // namespace VelLox::Gui
