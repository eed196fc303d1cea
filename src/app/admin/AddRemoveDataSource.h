#pragma once

#include "app/admin/AddRemoveDelegate.h"

#include <cstdint>
#include <functional>

namespace VelLox::App {

// The common data source of the chooser: the available list (`excluded`), the chosen list (`included`),
// the search results and the net changes since the last apply. Subclasses build the lists and set the
// rules; main thread only.
class AddRemoveDataSource : public AddRemoveDelegate
{
public:
    using SortKey = std::function<QString(const AddRemoveObject&)>;

    AddRemoveDataSource();

    bool onAdd(const AddRemoveRows& rows) override;
    bool onAddObjects(const AddRemoveObjects& objects) override;
    bool onRm(const AddRemoveRows& rows) override;
    bool canAdd(const AddRemoveRows& rows) const override;
    bool canRm(const AddRemoveRows& rows) const override;
    void apply() override {}
    const AddRemoveObjects& getSource() const override { return m_excluded; }
    int getSrcCount() const override { return int(m_excluded.size()); }
    int getDestCount() const override { return int(m_included.size()); }
    int getSearchSrcCount() const override { return int(searchResults().size()); }
    QString getSrcForIndex(int row, int column) const override;
    QString getDestForIndex(int row, int column) const override;
    QString getSearchSrcForIndex(int row, int column) const override;
    void searchNonMembersUserWithString(const QString&) override {}
    void searchAvailibleGroupWithString(const QString&) override {}
    int getSourceType() const override { return m_dataSourceType; }

    // Sorts both lists by the key's text, case-sensitively (upper case first); none: unsorted.
    void setSort(SortKey key) { m_sort = std::move(key); }
    const AddRemoveObjects& getSearchSource() const { return m_searchUserArray; }
    const AddRemoveObjects& getDestination() const { return m_included; }
    virtual bool canAddObject(const AddRemoveObject& object) const;
    virtual bool canRemoveDavObject(const AddRemoveObject& object) const;
    virtual QString displayNameForObject(const AddRemoveObject& object) const;
    // The tag name of a tag or definition, for the rule that a tag is chosen once (list types 2 and 3).
    virtual QString tagNameOfObject(const AddRemoveObject& object) const;

    const std::set<const void*>& added() const { return m_added; }
    const std::set<const void*>& removed() const { return m_removed; }
    // Whether the rows handed to onAdd are rows of the search results.
    bool isSearching() const { return m_searching; }

protected:
    // The results the available side shows while searching.
    virtual const AddRemoveObjects& searchResults() const { return m_searchUserArray; }
    virtual AddRemoveObjects& searchResults() { return m_searchUserArray; }
    void sortList(AddRemoveObjects& list) const;
    void clearChanges();
    void setSearching(bool searching) { m_searching = searching; }
    // Records a net change of one object.
    void noteAdded(const AddRemoveObject& object);
    void noteRemoved(const AddRemoveObject& object);
    // The objects of `list` that the change set holds, in the list's order of first sight.
    static AddRemoveObjects changed(const std::set<const void*>& set, const AddRemoveObjects& candidates);

    AddRemoveObjects m_excluded;
    AddRemoveObjects m_included;
    AddRemoveObjects m_searchUserArray;
    AddRemoveObjects m_searchGroupArray;
    std::set<const void*> m_added;
    std::set<const void*> m_removed;
    SortKey m_sort;
    std::int32_t m_dataSourceType = 0;
    // The text of the last search: the results follow it when the lists are rebuilt for another user or
    // group.
    QString m_searchText;

private:
    bool m_searching = false;
};

} // namespace VelLox::App
