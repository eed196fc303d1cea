/*
 * Feeds a sidebar with a plain list of folders, so tests can decide what a section holds and how
 * it answers. The tab reads titles and entries by index, asks for a folder listing when an entry
 * is opened, and compares listings with entries to find the row to select. The public fields may
 * be changed while a tab uses the section, but nothing here announces a change: the test has to
 * send a notification or an object change itself.
 */
#pragma once

#include "app/browser/SidePanelSectionDataSource.h"
#include "app/browser/ViewPaneController.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/model/GuiDavFolder.h"

#include <QStringList>

#include <functional>

namespace VelLox::App::Test {

// A sidebar section listing folders: each entry shows its folder in the pane and stands for a listing
// of it. `log` records what the tab asked of it.
class FakeSection : public SidePanelSectionDataSource
{
public:
    FakeSection(QString title, Gui::GuiDavClient* client, QList<Gui::GuiDavFolderPtr> folders)
        : folders(std::move(folders)), m_title(std::move(title)), m_client(client)
    {
    }

    QString title() const override { return m_title; }
    int itemCount() const override { return int(folders.size()); }
    QString titleForIndex(int index) const override { return folders.at(index)->baseName(); }
    Gui::ContentPaneDataSourcePtr contentPaneDataSourceForIndex(int index, ViewPaneController* pane) override
    {
        // Opening the first entry logs "open 0", so a test can tell a listing made by the section
        // from one shown by other means.
        log << QStringLiteral("open %1").arg(index);
        return Gui::FolderTreeViewItem::create(m_client, folders.at(index), pane);
    }
    bool isEqualToDataSource(const Gui::ContentPaneDataSourcePtr& dataSource, int index) const override
    {
        const auto* listing = dynamic_cast<const Gui::FolderTreeViewItem*>(dataSource.get());
        // A data source of another type, or a listing without a folder, stands for no entry; both
        // checks come before the folder is used.
        return listing && listing->davFolder() && listing->davFolder()->isEqual(folders.at(index).get());
    }
    bool containsDavObject(const Gui::GuiDavObjectPtr& object) const override
    {
        // Compares with the listed folders themselves and does not look inside them.
        for (const auto& folder : folders)
            if (folder->isEqual(object.get()))
                return true;
        return false;
    }
    void reload() override { log << "reload"; }
    void updateContextMenu(QMenu* shown, const QList<int>& indexes, QTreeView*,
                           Gui::GuiActionController*) override
    {
        // Without a menu function, or with several entries chosen, the menu is left as it came.
        if (menu && indexes.size() == 1)
            menu(shown, indexes.first());
    }
    bool isEnabled() const override { return enabled; }
    bool opensInTab() const override { return inTab; }
    bool shouldAutoSelect() const override { return autoSelect; }
    QString observedNotification() const override { return notification; }
    NotificationReaction notificationReaction() const override { return reaction; }

    QList<Gui::GuiDavFolderPtr> folders;
    // Fills the entry's context menu.
    std::function<void(QMenu*, int)> menu;
    QStringList log;
    bool enabled = true;
    bool inTab = false;
    bool autoSelect = true;
    QString notification;
    NotificationReaction reaction = NotificationReaction::Refresh;

private:
    QString m_title;
    Gui::GuiDavClient* m_client;
};

} // namespace VelLox::App::Test
