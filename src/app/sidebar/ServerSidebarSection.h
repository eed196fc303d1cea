/*
 * Declares the sidebar section for the server's folders and the tree node for the connection's
 * root. The section keeps a sorted snapshot of folders that reload() replaces, and its index
 * methods refer to rows of that snapshot. RootItem wraps a FolderTreeViewItem, which
 * setDavClient() creates, and stays empty until then.
 */
#pragma once

#include "app/browser/SidePanelSectionDataSource.h"
#include "guilib/browser/TreeViewItem.h"

#include <QObject>
#include <QPointer>

namespace VelLox::Gui {
class FolderTreeViewItem;
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

class ServerSidebarSectionDelegate;

// The sidebar's first section: the repository's top-level folders with the user's own home and trash,
// in a fixed order; takes drops of server objects and empties the trash. Main thread.
class ServerSidebarSection : public QObject, public SidePanelSectionDataSource
{
    Q_OBJECT

public:
    // Neither pointer is owned. The delegate is kept as a plain pointer and used by later drops
    // and menu clicks, so it must outlive the section.
    ServerSidebarSection(Gui::GuiDavClient* server, ServerSidebarSectionDelegate* delegate);

    // Rank of a folder in the section's order: lower first, then by name.
    static int rankOfFolder(const Gui::GuiDavObject& folder);
    static QString titleOfFolder(const Gui::GuiDavObject& folder);

    QString title() const override { return QStringLiteral("VelLox"); }
    QIcon image() const override;
    int itemCount() const override { return int(m_items.size()); }
    QString titleForIndex(int index) const override;
    QIcon imageForIndex(int index) const override;
    Gui::ContentPaneDataSourcePtr contentPaneDataSourceForIndex(int index, ViewPaneController* pane) override;
    bool isEqualToDataSource(const Gui::ContentPaneDataSourcePtr& dataSource, int index) const override;
    bool containsDavObject(const Gui::GuiDavObjectPtr& object) const override;
    void reload() override;
    // Lets a drag reach any row; canDropOntoIndex() makes the real decision from the row and the
    // dragged data.
    bool canDragIntoIndex(int) const override { return true; }
    bool canDropOntoIndex(int index, int afterIndex, const QMimeData* data) override;
    bool dropOntoIndex(int index, int afterIndex, const QMimeData* data, Qt::DropAction action) override;
    void updateContextMenu(QMenu* menu, const QList<int>& indexes, QTreeView* outline,
                           Gui::GuiActionController* controller) override;
    QString observedNotification() const override;
    NotificationReaction notificationReaction() const override { return NotificationReaction::VisibilityChanged; }

    Gui::GuiDavFolderPtr davFolderForIndex(int index) const;
    // Refers to the live list, whose content changes with the next reload(); copy it to keep a
    // snapshot.
    const QList<Gui::GuiDavFolderPtr>& items() const { return m_items; }
    void onEmptyTrash();

private:
    // Becomes null by itself when the client is destroyed, so users of it test it first.
    QPointer<Gui::GuiDavClient> m_server;
    ServerSidebarSectionDelegate* m_delegate;
    // In the order of rankOfFolder() and then by name; the position in this list is the row index.
    QList<Gui::GuiDavFolderPtr> m_items;
};

// The connection's root folder as one expandable node titled "Contents" (the move dialog's folder picker).
class RootItem : public Gui::TreeViewItem
{
public:
    explicit RootItem(Gui::ContentPaneDataSourceDelegate* delegate = nullptr);

    // Call this before expecting children; calling it again replaces the tree with that of the new
    // client.
    void setDavClient(Gui::GuiDavClient* client);
    Gui::GuiDavClient* davClient() const { return m_davClient; }
    const std::shared_ptr<Gui::FolderTreeViewItem>& rootObject() const { return m_rootObject; }

    QString title() const;
    Gui::GuiDavFolderPtr davFolder() const;
    Gui::GuiDavObjectPtr rootDavObject() const override;
    bool isDavObject(const Gui::GuiDavObjectPtr& object) const;

    int childCount() const override;
    Gui::TreeViewItemPtr childAtIndex(int index) const override;
    // True even while there are no children, so the node can be expanded before its content has
    // arrived.
    bool expandable() const override { return true; }
    bool isRefreshing() const override { return false; }
    void requestClientUpdate() override;
    void populateChildrenWithSortDescriptors(const QList<Gui::SortDescriptor>& descriptors) override;
    void sortUsingDescriptors(const QList<Gui::SortDescriptor>& descriptors) override;
    Gui::TreeViewItemPtr findDavObject(const Gui::GuiDavObjectPtr& object) override;
    // The node offers no value for any key, so there is no property to compare it by.
    std::optional<Gui::ComparableProperty> valueForKey(const QString&) const override { return std::nullopt; }

private:
    Gui::ContentPaneDataSourceDelegate* m_delegate;
    QPointer<Gui::GuiDavClient> m_davClient;
    // Null when there is no client or the client has no root; the forwarding methods check for
    // this.
    std::shared_ptr<Gui::FolderTreeViewItem> m_rootObject;
};

} // namespace VelLox::App
