#pragma once

#include "guilib/browser/StoredFieldsDataSource.h"
#include "guilib/model/GuiDavFolder.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace VelLox::Gui {

class GuiDavClient;
class FolderTreeViewItem;
using FolderTreeViewItemPtr = std::shared_ptr<FolderTreeViewItem>;

// One server folder, both as the data source a tab shows and as an expandable row. It never reads the
// server itself: it asks the connection to refresh what is stale and rebuilds its rows from the cache when
// the pane asks. Main thread.
class FolderTreeViewItem : public StoredFieldsDataSource, public TreeViewItem
{
public:
    // Makes the navigation-history entry of a folder; installed by whoever owns locations.
    using LocationFactory = std::function<std::shared_ptr<Location>(const GuiDavFolderPtr&)>;
    static void setLocationFactory(LocationFactory factory);

    // Starts no server work and builds no rows.
    static FolderTreeViewItemPtr create(GuiDavClient* client, const GuiDavFolderPtr& folder,
                                        ContentPaneDataSourceDelegate* delegate);
    FolderTreeViewItem(GuiDavClient* client, GuiDavFolderPtr folder, ContentPaneDataSourceDelegate* delegate);

    GuiDavClient* davClient() const;
    const GuiDavFolderPtr& davFolder() const { return m_davFolder; }
    // For an item pointed at the folder an object moved to; the caller then forces a refresh. The rows of
    // another folder go with it: they are not the new folder's.
    void setDavFolder(const GuiDavFolderPtr& folder);
    // Null until the first rebuild that found the children read.
    const std::optional<std::vector<TreeViewItemPtr>>& davTreeItems() const { return m_davTreeItems; }

    // Same connection, same cached folder, equal selected objects and actions.
    bool isEqual(const FolderTreeViewItem& other) const;
    // The hash of the folder's URL.
    size_t hash() const;

    QString title() const override;
    QString tooltip() const override;
    GuiDavObjectPtr rootDavObject() const override { return m_davFolder; }
    TreeViewItemPtr treeViewItem() override { return shared_from_this(); }
    bool isDavObject(const GuiDavObjectPtr& object) const override;
    QList<std::shared_ptr<ContentViewColumn>> columnData() const override;
    void sortUsingDescriptors(const QList<SortDescriptor>& descriptors) override;
    ContentPaneDataSourcePtr parentDataSource() override;
    ContentPaneDataSourcePtr dataSourceForFolder(const GuiDavFolderPtr& folder) override;
    void updateContextMenu(QMenu*, GuiActionController*) override {}
    void forceRefresh() override;
    void didBecomeActive() override {}
    void didBecomeDeactive() override {}
    std::shared_ptr<Location> asLocation() override;
    bool isSearch() const override { return false; }

    int childCount() const override { return m_davTreeItems ? int(m_davTreeItems->size()) : 0; }
    TreeViewItemPtr childAtIndex(int index) const override { return m_davTreeItems->at(index); }
    bool expandable() const override { return true; }
    bool isRefreshing() const override { return m_isRefreshing; }
    void requestClientUpdate() override;
    void populateChildrenWithSortDescriptors(const QList<SortDescriptor>& descriptors) override;
    TreeViewItemPtr findDavObject(const GuiDavObjectPtr& object) override;
    std::optional<ComparableProperty> valueForKey(const QString& key) const override;

private:
    std::optional<std::vector<TreeViewItemPtr>> m_davTreeItems;
    bool m_isRefreshing = false;
    QPointer<GuiDavClient> m_davClient;
    GuiDavFolderPtr m_davFolder;
};

} // namespace VelLox::Gui
