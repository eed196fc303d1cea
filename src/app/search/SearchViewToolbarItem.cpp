/*
 * Decides where a saved search opens and when the views list may show, and puts a toolbar button
 * in front of both. The button keeps no state of its own about the list: it asks the shell, which
 * in turn asks the main window through the callbacks in m_window. The callbacks used here may be
 * left empty, so each is tested before it is called.
 */
#include "app/search/SearchViewToolbarItem.h"

#include "app/browser/SidebarNavigationViewController.h"
#include "app/browser/ViewPaneController.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/widgets/WidgetImages.h"

#include <QToolButton>

// Stays at global scope: Q_INIT_RESOURCE declares an external function, which inside a namespace
// would take that namespace's name and fail to link.
static void initSearchToolbarResources()
{
    Q_INIT_RESOURCE(search);
}

namespace VelLox::App {

SearchShell::SearchShell(const Platform::Services& services, SearchShellWindow window, QObject* parent)
    : QObject(parent), m_services(services), m_window(std::move(window))
{
}

SearchShell::~SearchShell() = default;

Gui::GuiDavClient* SearchShell::selectedServer() const
{
    return m_window.selectedServer ? m_window.selectedServer() : nullptr;
}

bool SearchShell::isConnected() const
{
    const Gui::GuiDavClient* server = selectedServer();
    return server && server->isConnected();
}

bool SearchShell::canSearch() const
{
    // An empty toolbarEnabled callback counts as switched on, so only the connection decides then.
    return (!m_window.toolbarEnabled || m_window.toolbarEnabled()) && isConnected();
}

// Although const, this can open a new tab on each call, so call it once per search and not merely
// to test whether a tab exists.
SidebarNavigationViewController* SearchShell::tabForSearch() const
{
    SidebarNavigationViewController* tab = m_window.selectedTab ? m_window.selectedTab() : nullptr;
    if (!tab)
        return nullptr;
    if (Gui::PreferenceController::searchesInTab() && m_window.addFolderTab) {
        // On the folder the tab shows, not a folder selected in it; at the tab limit the window has said
        // so and the search goes nowhere.
        const auto root = tab->contentViewController()->container();
        // A tab whose root is missing or is no collection falls back to its single collection or
        // container.
        const auto folder = root ? root->asCollection() : nullptr;
        return m_window.addFolderTab(folder ? folder : tab->contentViewController()->singleCollectionOrContainer());
    }
    return tab;
}

void SearchShell::onSearch(const SavedSearchPtr& search)
{
    if (!search)
        return;
    // With no tab to go to, the search is dropped here without a message.
    if (SidebarNavigationViewController* tab = tabForSearch())
        tab->setupSearch(search, true);
}

void SearchShell::showSavedSearchListNearView(QWidget* view, bool visible)
{
    if (!isConnected())
        return;
    if (!m_list)
        m_list = std::make_unique<SavedSearchListViewController>(m_services, this);
    if (visible && selectedServer())
        m_list->showNearView(view);
    else
        m_list->hide();
}

bool SearchShell::isSavedSearchListVisible() const
{
    return m_list && m_list->isVisible() && (!m_window.toolbarEnabled || m_window.toolbarEnabled());
}

SearchViewToolbarItem::SearchViewToolbarItem(SearchShell* controller, QObject* parent)
    : Gui::ListViewToolbarItem(identifier(), controller, parent), m_shell(controller)
{
    // Must come before setImage, whose two icons are read from these resources.
    initSearchToolbarResources();
    setText(tr("Views"));
    setToolTip(tr("Display list of Search Views"));
    button()->setText(tr("Views"));
    button()->setToolTip(tr("Display list of Search Views"));
    button()->setObjectName(QStringLiteral("searchViewsButton"));
    setImage(Gui::WidgetImages::fromFile(QStringLiteral(":/search/searchViews.svg")),
             Gui::WidgetImages::fromFile(QStringLiteral(":/search/searchViews-highlighted.svg")));
}

void SearchViewToolbarItem::showListNearView(QWidget* view)
{
    if (m_shell)
        m_shell->showSavedSearchListNearView(view, true);
    validate();
}

bool SearchViewToolbarItem::canEnable() const
{
    return m_shell && m_shell->canSearch();
}

bool SearchViewToolbarItem::isListVisible() const
{
    return m_shell && m_shell->isSavedSearchListVisible();
}

} // namespace VelLox::App
