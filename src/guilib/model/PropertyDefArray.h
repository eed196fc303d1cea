#pragma once

#include "guilib/model/OCPropertyDef.h"

#include <QHash>
#include <QList>

#include <vector>

namespace VelLox::DavClient {
class PropertyNameList;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

// An ordered list of tag definitions with an index by key name; a later definition with the same key
// name takes the index entry.
class PropertyDefArray
{
public:
    PropertyDefArray() = default;
    explicit PropertyDefArray(const QList<OCPropertyDefPtr>& items);

    using CoreList = std::vector<std::shared_ptr<Properties::PropertyDef>>;
    static PropertyDefArray createWithPropertyDefList(const CoreList& definitions);
    static PropertyDefArray createWithEditablePropertyDefList(const CoreList& definitions);
    static PropertyDefArray createWithFolderPropertyDefList(const CoreList& definitions);
    // The elements of `tags` named in `names`, in the names' order; unknown names are skipped.
    static PropertyDefArray createWithNames(const DavClient::PropertyNameList& names,
                                            const PropertyDefArray& tags);

    const QList<OCPropertyDefPtr>& items() const { return m_items; }
    int count() const { return int(m_items.size()); }
    const OCPropertyDefPtr& objectAtIndex(int index) const { return m_items.at(index); }

    // Exact text equality; null / -1 when none.
    OCPropertyDefPtr tagFromName(const QString& tagName) const;
    bool containsName(const QString& tagName) const { return tagFromName(tagName) != nullptr; }
    bool contains(const OCPropertyDef& definition) const { return containsName(definition.tagName()); }
    int indexOfProperty(const OCPropertyDef& definition) const;
    OCPropertyDefPtr fromKey(const QString& keyname) const { return m_keyMap.value(keyname); }

    CoreList toPropertyDefList() const;
    DavClient::PropertyNameList toPropertyNameList() const;

    void addObject(const OCPropertyDefPtr& definition);
    void insert(const OCPropertyDefPtr& definition, int index);
    // After the anchor; at the front when the anchor is not listed.
    void insertAfter(const OCPropertyDefPtr& definition, const OCPropertyDef& anchor);
    void removeObjectAtIndex(int index);
    // Every occurrence of that same object; the key entry goes even when another element shares the key.
    void removeObject(const OCPropertyDefPtr& definition);
    void removeAll();
    // The element ends up just before the one that stood at `to`; the key index is unchanged.
    void moveObjectAtIndex(int from, int to);
    void sortBySequence();

private:
    QList<OCPropertyDefPtr> m_items;
    QHash<QString, OCPropertyDefPtr> m_keyMap;
};

} // namespace VelLox::Gui
