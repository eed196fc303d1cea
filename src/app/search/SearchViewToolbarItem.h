#pragma once

#include "app/search/SavedSearchListViewController.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/widgets/ListViewToolbarItem.h"

#include <functional>
#include <memory>

namespace VelLox::App {

class SidebarNavigationViewController;

// What the views toolbar item and its list need of the main window, as the shell hands it over.
struct SearchShellWindow
{
    std::function<Gui::GuiDavClient*()> selectedServer;
    std::function<SidebarNavigationViewController*()> selectedTab;
    // A new tab on the folder; null when no tab can be made.
    std::function<SidebarNavigationViewController*(const Gui::GuiDavFolderPtr&)> addFolderTab;
    // The toolbar's master switch.
    std::function<bool()> toolbarEnabled;
    QWidget* window = nullptr;
};

// The search side of the main window: opens views in tabs (onSearch), keeps the views list made on first
// use, and answers the views toolbar item. Main thread.
class SearchShell : public QObject, public SavedSearchListHost, public Gui::ListViewToolbarItemController
{
    Q_OBJECT

public:
    SearchShell(const Platform::Services& services, SearchShellWindow window, QObject* parent = nullptr);
    ~SearchShell() override;

    // SavedSearchListHost: the view on the selected tab's selected container, or in a new tab on it when
    // the preference asks for tabs; run at once.
    Gui::GuiDavClient* selectedServer() const override;
    void onSearch(const SavedSearchPtr& search) override;
    // The tab a search goes to: a new folder tab when the preference asks for searches in a new tab, else
    // the selected tab; null when there is none (no tab, the tab limit).
    SidebarNavigationViewController* tabForSearch() const;

    // ListViewToolbarItemController.
    bool isConnected() const override;
    QWidget* window() const override { return m_window.window; }

    void showSavedSearchListNearView(QWidget* view, bool visible);
    bool isSavedSearchListVisible() const;
    bool canSearch() const;
    SavedSearchListViewController* savedSearchList() const { return m_list.get(); }

private:
    Platform::Services m_services;
    SearchShellWindow m_window;
    std::unique_ptr<SavedSearchListViewController> m_list;
};

// The "Views" toolbar item: opens the views list under itself.
class SearchViewToolbarItem : public Gui::ListViewToolbarItem
{
    Q_OBJECT

public:
    static QString identifier() { return QStringLiteral("searchviews"); }

    explicit SearchViewToolbarItem(SearchShell* controller, QObject* parent = nullptr);

    void showListNearView(QWidget* view) override;
    bool canEnable() const override;
    bool isListVisible() const override;

private:
    SearchShell* m_shell;
};

} // namespace VelLox::App
