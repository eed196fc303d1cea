#pragma once

#include "guilib/browser/TreeViewItem.h"

#include <QPointer>

namespace VelLox::Gui {

// A row without children (a document, a version): its connection and the answers every leaf gives.
class LeafTreeViewItem : public TreeViewItem
{
public:
    explicit LeafTreeViewItem(GuiDavClient* client);

    GuiDavClient* davClient() const;
    void setDavClient(GuiDavClient* client);

    int childCount() const override { return 0; }
    TreeViewItemPtr childAtIndex(int) const override { return nullptr; }
    bool expandable() const override { return false; }
    bool isRefreshing() const override { return false; }
    void populateChildrenWithSortDescriptors(const QList<SortDescriptor>&) override {}
    void sortUsingDescriptors(const QList<SortDescriptor>&) override {}
    // The row itself when it shows the object.
    TreeViewItemPtr findDavObject(const GuiDavObjectPtr& object) override;
    std::optional<ComparableProperty> valueForKey(const QString& key) const override;

private:
    QPointer<GuiDavClient> m_davClient;
};

} // namespace VelLox::Gui
