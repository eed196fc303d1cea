#pragma once

#include "app/browser/SidePanelSectionDataSource.h"
#include "guilib/userstate/FavouritedItem.h"
#include "guilib/userstate/RecentItem.h"
#include "platform/Services.h"

#include <QObject>
#include <QPointer>

namespace VelLox::Gui {
class FavouritesManager;
class GuiDavClient;
class RecentsManager;
} // namespace VelLox::Gui

namespace VelLox::App {

// Opens a favourite or recent entry at once from the cache and, in the background, asks the server where
// the object with the entry's ID is now; when it has moved, the listing is pointed at the new place.
class SideBarIDHelper
{
public:
    // Null when the object has no folder. The check's alert goes through `services`.
    static Gui::ContentPaneDataSourcePtr dataSourceWithDavObject(const Gui::GuiDavObjectPtr& object,
                                                                 Gui::GuiDavClient* client,
                                                                 ViewPaneController* pane,
                                                                 const Platform::Services& services);
};

// "Favourites": the folders and documents the user marked, read live from the connection's manager;
// renamed in place, removed with Delete or the menu, added by dropping server objects. Main thread.
class FavouritesSidebarSection : public QObject, public SidePanelSectionDataSource
{
    Q_OBJECT

public:
    FavouritesSidebarSection(Gui::GuiDavClient* client, const Platform::Services& services);

    Gui::FavouritedItemPtr itemForIndex(int index) const;

    QString title() const override { return QStringLiteral("Favourites"); }
    QIcon image() const override;
    bool opensInTab() const override;
    int itemCount() const override;
    QString titleForIndex(int index) const override;
    QIcon imageForIndex(int index) const override;
    Gui::ContentPaneDataSourcePtr contentPaneDataSourceForIndex(int index, ViewPaneController* pane) override;
    bool isEqualToDataSource(const Gui::ContentPaneDataSourcePtr& dataSource, int index) const override;
    bool containsDavObject(const Gui::GuiDavObjectPtr& object) const override;
    void reload() override {}
    bool canDragIntoIndex(int index) const override;
    bool canEdit(int) const override { return true; }
    void renameItemAtIndex(int index, const QString& title) override;
    bool canDelete(int) const override { return true; }
    void deleteItemAtIndex(int index) override;
    bool canDropOntoIndex(int index, int afterIndex, const QMimeData* data) override;
    bool dropOntoIndex(int index, int afterIndex, const QMimeData* data, Qt::DropAction action) override;
    void updateContextMenu(QMenu* menu, const QList<int>& indexes, QTreeView* outline,
                           Gui::GuiActionController* controller) override;
    QWidget* viewForTitle() override;
    QString observedNotification() const override;

private:
    Gui::FavouritesManager* manager() const;
    QList<Gui::GuiDavObjectPtr> newFavourites(const QMimeData* data) const;

    QPointer<Gui::GuiDavClient> m_davClient;
    Platform::Services m_services;
};

// "Recent Documents": the documents opened last, read live from the connection's manager. Main thread.
class RecentsSidebarSection : public SidePanelSectionDataSource
{
public:
    RecentsSidebarSection(Gui::GuiDavClient* client, const Platform::Services& services);

    Gui::RecentItemPtr itemForIndex(int index) const;

    QString title() const override { return QStringLiteral("Recent Documents"); }
    QIcon image() const override;
    int itemCount() const override;
    QString titleForIndex(int index) const override;
    QIcon imageForIndex(int index) const override;
    Gui::ContentPaneDataSourcePtr contentPaneDataSourceForIndex(int index, ViewPaneController* pane) override;
    bool isEqualToDataSource(const Gui::ContentPaneDataSourcePtr& dataSource, int index) const override;
    bool containsDavObject(const Gui::GuiDavObjectPtr& object) const override;
    void reload() override {}
    bool canDragIntoIndex(int index) const override;
    QString observedNotification() const override;

private:
    Gui::RecentsManager* manager() const;

    QPointer<Gui::GuiDavClient> m_davClient;
    Platform::Services m_services;
};

} // namespace VelLox::App
