/*
 * Acts as a null object, so code using a data source can call it without first testing for one. It
 * plays both roles at once: treeViewItem hands out the same object as the root row, which reports
 * no children and cannot expand, so an outline built on it stays empty. The only state is what
 * StoredFieldsDataSource keeps.
 */
#pragma once

#include "guilib/browser/StoredFieldsDataSource.h"

namespace VelLox::Gui {

// The empty data source every content pane holds until a real one is set: no rows, no columns, no object.
class DummyContentPaneController : public StoredFieldsDataSource, public TreeViewItem
{
public:
    // The object must be owned by a shared_ptr, because treeViewItem calls shared_from_this, which
    // throws std::bad_weak_ptr on an object that no shared_ptr owns.
    static std::shared_ptr<DummyContentPaneController> create()
    {
        return std::make_shared<DummyContentPaneController>();
    }

    QString title() const override { return QString(""); }
    QString tooltip() const override { return {}; }
    GuiDavObjectPtr rootDavObject() const override { return nullptr; }
    TreeViewItemPtr treeViewItem() override { return shared_from_this(); }
    bool isDavObject(const GuiDavObjectPtr&) const override { return false; }
    QList<std::shared_ptr<ContentViewColumn>> columnData() const override { return {}; }
    void sortUsingDescriptors(const QList<SortDescriptor>&) override {}
    ContentPaneDataSourcePtr parentDataSource() override { return nullptr; }
    ContentPaneDataSourcePtr dataSourceForFolder(const GuiDavFolderPtr&) override { return nullptr; }
    void updateContextMenu(QMenu*, GuiActionController*) override {}
    void forceRefresh() override {}
    void didBecomeActive() override {}
    void didBecomeDeactive() override {}
    std::shared_ptr<Location> asLocation() override { return nullptr; }
    bool isSearch() const override { return false; }

    int childCount() const override { return 0; }
    // With childCount at 0 no index is valid, so this ignores its argument.
    TreeViewItemPtr childAtIndex(int) const override { return nullptr; }
    bool expandable() const override { return false; }
    bool isRefreshing() const override { return false; }
    void requestClientUpdate() override {}
    void populateChildrenWithSortDescriptors(const QList<SortDescriptor>&) override {}
    TreeViewItemPtr findDavObject(const GuiDavObjectPtr&) override { return nullptr; }
    std::optional<ComparableProperty> valueForKey(const QString&) const override { return std::nullopt; }
};

} // namespace VelLox::Gui
