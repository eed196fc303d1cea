#pragma once

#include "app/configmenus/ConfigMenuBuilder.h"
#include "app/configmenus/QuickSearchController.h"
#include "platform/Services.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;

namespace VelLox::Gui {
class ClientExtensionFactory;
class TaskRunner;
} // namespace VelLox::Gui

namespace VelLox::App {

class AdminCommands;
class ClientController;
class ImportController;
class ReportController;
class SearchShell;
class SearchViewToolbarItem;

// The main window's menus that follow the server's configuration: import types, reports and add-ins
// (from "ImportProfiles/", "Reports/" and "Client Extensions/"), with the Tools and Administration menus
// that hold them and the administration and tool commands. Each refresh brings its folder up to date
// with a folder-contents run and rebuilds its menu from the result; a folder that cannot be read keeps
// the menu's last content. Main thread.
class ConfigMenus : public QObject, public QuickSearchHost
{
    Q_OBJECT

public:
    // The report folder's read may take this long before it times out.
    static constexpr int s_reportsTimeoutSeconds = 1800;

    // Builds the Tools and Administration menus into the window's menu bar and registers the commands.
    explicit ConfigMenus(ClientController& window);
    ~ConfigMenus() override;

    AdminCommands& commands() { return *m_commands; }
    QuickSearchController& quickSearch() { return *m_quickSearch; }
    // The saved views: the "searchviews" toolbar item and the list it opens.
    SearchShell& searchShell() { return *m_searchShell; }
    SearchViewToolbarItem* searchViewsItem() const { return m_searchViewsItem; }

    // QuickSearchHost: searches open in the selected tab.
    Gui::GuiDavClient* quickSearchServer() const override;
    Gui::GuiDavFolderPtr currentFolder() const override;
    void onSearch(const std::shared_ptr<DavClient::SavedSearch>& search) override;
    void onNewSearch(const std::shared_ptr<DavClient::SavedSearch>& search) override;
    void onQuickSearch(const QString& text) override;
    void onClearSearch() override;
    void focusResults() override;
    void onNewQuery() override;
    bool adminFoldersHidden() const override;

    // After a login: every menu, the client scripts and the copy-link item, and the user's preferences
    // document.
    void refreshAfterLogin();
    // Clears the server's menus at disconnect.
    void clear();

    void refreshImportMenu();
    void updateImportMenu();
    // Lets the import window go: at once when it is idle; an open window (or one inside its own waits for
    // the profile listing) goes when it has closed or its call has returned.
    void retireImportController();
    // At most one read of the reports folder is outstanding; while one runs, the menu is rebuilt from the
    // last listing (so its placeholders follow the selection) and no further read is queued.
    void refreshReportsMenu();
    // Supported from now on exactly when the last listing holds a report (the listing controller is let go
    // when it holds none); then the menu is rebuilt.
    void updateReportsMenu();
    // The menu from the last listing, its placeholders filled for the current selection.
    void fillReportsMenu();
    void refreshExtensionsMenu();
    void updateExtensionsMenu();
    // Each add-ins item enabled while a connection is open and its extension fits the selection of the
    // controller with focus; run as the menu opens.
    void validateAddIns();
    void refreshScripts();
    void refreshPreferenceXML();

    QAction* importItem() const { return m_importItem; }
    // The window of the Import menu's types; made again at each rebuild of the menu.
    ImportController* importController() const;
    QAction* reportsItem() const { return m_reportsItem; }
    QAction* addinsItem() const { return m_addinsItem; }
    QMenu* toolsMenu() const { return m_toolsMenu; }
    QMenu* adminMenu() const { return m_adminMenu; }
    bool reportsReadOutstanding() const { return m_reportsRead != nullptr; }
    const QStringList& reportFiles() const { return m_reportFiles; }
    // The controller that lists the reports folder, once a listing found reports.
    const ReportController* reportListing() const { return m_reportListing.get(); }
    Gui::ClientExtensionFactory& extensions() { return *m_extensions; }

private:
    QMenu* addMenu(const QString& title, const QString& name,
                   const std::vector<std::pair<const char*, const char*>>& items);
    void onInvoke(int index);
    // Drops the reports menu and what was read for it; a read still under way is ignored when it ends.
    void forgetReports();

    ClientController& m_window;
    Platform::Services m_services;
    AdminCommands* m_commands = nullptr;
    QuickSearchController* m_quickSearch = nullptr;
    SearchShell* m_searchShell = nullptr;
    SearchViewToolbarItem* m_searchViewsItem = nullptr;
    std::unique_ptr<Gui::ClientExtensionFactory> m_extensions;
    QMenu* m_toolsMenu = nullptr;
    QMenu* m_adminMenu = nullptr;
    QAction* m_importItem = nullptr;
    QPointer<ImportController> m_importController;
    // The window whose profiles updateImportMenu is reading; a listing completion that arrives inside the
    // read asks for one more pass.
    QPointer<ImportController> m_readingImport;
    bool m_importUpdateAgain = false;
    QAction* m_reportsItem = nullptr;
    QAction* m_addinsItem = nullptr;
    std::shared_ptr<Gui::TaskRunner> m_reportsRead;
    // Which read of the reports folder counts: one started before a later login or read is stale.
    int m_reportsRound = 0;
    // The connection whose read listed m_reportFiles.
    QPointer<Gui::GuiDavClient> m_reportsServer;
    // Lists the reports folder's files for the menu; kept while the connection lasts.
    std::unique_ptr<ReportController> m_reportListing;
    QStringList m_reportFiles;
    // What the import and reports menus show; unset while they are empty from a disconnect.
    std::optional<QStringList> m_shownImportTypes;
    std::optional<std::vector<ConfigMenuBuilder::Report>> m_shownReports;
};

} // namespace VelLox::App
