#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

namespace VelLox::App {

// One element of a two-list add/remove editor.
class AddRemoveElement
{
public:
    virtual ~AddRemoveElement() = default;
    // The text a list shows.
    virtual QString description() const = 0;
    // The tag an element stands for (list types 2 and 3); empty for other kinds.
    virtual QString tagName() const { return {}; }
};
using AddRemoveElementPtr = std::shared_ptr<AddRemoveElement>;

// The data source of the two-list add/remove editor: the elements to choose from (`excluded`) and those
// chosen (`included`). Main thread.
class AddRemoveDataSource
{
public:
    // List type 2: tags.
    static constexpr int TagList = 2;

    AddRemoveDataSource();
    virtual ~AddRemoveDataSource() = default;

    int dataSourceType() const { return m_dataSourceType; }
    void setDataSourceType(int type) { m_dataSourceType = type; }
    const QList<AddRemoveElementPtr>& excluded() const { return m_excluded; }
    const QList<AddRemoveElementPtr>& included() const { return m_included; }

    // The element's description; empty outside the list.
    virtual QString getSrcForIndex(int index, const QString& column) const;
    virtual QString getDestForIndex(int index, const QString& column) const;

    // Chooses the element at `index` of the source list; false when refused (list types 2 and 3: a chosen
    // element already has its tag name).
    bool addElementAtIndex(int index);
    // Takes the chosen element at `index` out; list types 2 and 3 do not give it back to the source list.
    bool removeElementAtIndex(int index);

protected:
    QList<AddRemoveElementPtr> m_excluded;
    QList<AddRemoveElementPtr> m_included;
    QSet<AddRemoveElement*> m_added;
    QSet<AddRemoveElement*> m_removed;
    int m_dataSourceType = 0;
};

} // namespace VelLox::App
