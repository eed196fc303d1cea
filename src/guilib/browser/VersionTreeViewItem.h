#pragma once

#include "guilib/browser/TreeViewItem.h"

#include <QPointer>

namespace VelLox::Gui {

class GuiDavClient;

// A document version's leaf row (version lists, search results); it requests nothing.
class VersionTreeViewItem : public TreeViewItem
{
public:
    VersionTreeViewItem(GuiDavClient* client, GuiDavVersionPtr version);

    GuiDavClient* davClient() const;
    void setDavClient(GuiDavClient* client);
    const GuiDavVersionPtr& davVersion() const { return m_davVersion; }
    void setDavVersion(const GuiDavVersionPtr& version) { m_davVersion = version; }

    GuiDavObjectPtr rootDavObject() const override;
    int childCount() const override { return 0; }
    TreeViewItemPtr childAtIndex(int) const override { return nullptr; }
    bool expandable() const override { return false; }
    bool isRefreshing() const override { return false; }
    void requestClientUpdate() override {}
    void populateChildrenWithSortDescriptors(const QList<SortDescriptor>&) override {}
    void sortUsingDescriptors(const QList<SortDescriptor>&) override {}
    TreeViewItemPtr findDavObject(const GuiDavObjectPtr& object) override;
    std::optional<ComparableProperty> valueForKey(const QString& key) const override;

private:
    QPointer<GuiDavClient> m_davClient;
    GuiDavVersionPtr m_davVersion;
};

} // namespace VelLox::Gui
