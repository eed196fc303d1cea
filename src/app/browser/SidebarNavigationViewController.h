#pragma once

#include "app/browser/ServerSidebarSectionDelegate.h"
#include "app/browser/SidePanelModel.h"
#include "app/browser/SidePanelSection.h"
#include "guilib/browser/ViewPaneDelegate.h"
#include "guilib/history/LocationHistory.h"
#include "guilib/widgets/SidePanelOutlineView.h"
#include "platform/Services.h"

#include <QItemSelection>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSplitter>
#include <QTimer>

#include <functional>
#include <memory>

namespace VelLox::DavClient {
class SavedSearch;
} // namespace VelLox::DavClient

namespace VelLox::Platform {
struct Notification;
} // namespace VelLox::Platform

namespace VelLox::Gui {
class GuiDavClient;
} // namespace VelLox::Gui

namespace VelLox::App {

class SidebarNavigationDelegate;
class ViewPaneController;

// One tab of the main window: the sidebar of sections beside the content pane, in a splitter where only
// the sidebar collapses. It keeps the sidebar's selection in step with what the pane shows, keeps the
// Back/Forward history, passes the pane's requests on to its delegate (the main window) and follows
// object changes of its connection and the window's visibility switches. The caption, the busy state and
// the close button reach the window's tab bar through the signals. Main thread only.
class SidebarNavigationViewController : public QObject,
                                        public Gui::ViewPaneDelegate,
                                        public ServerSidebarSectionDelegate,
                                        public Gui::SidePanelOutlineViewOwner
{
    Q_OBJECT

public:
    static constexpr int SidebarMinimumWidth = 150;
    static constexpr int SidebarMaximumWidth = 320;
    static constexpr int SidebarInitialWidth = 200;
    // An entry the arrow keys reach opens once they have rested this long, so the entries passed on the
    // way are not each read from the server.
    static constexpr int KeyRestMs = 400;
    // The sidebar's starting width: SidebarInitialWidth, or more when a section title needs it.
    int initialSidebarWidth() const;
    // Where the divider position is kept (the interface reset removes every key with this prefix).
    static QString autosaveKey();
    // Posted on the default centre by the main window when administrator folders or every folder are
    // switched on or off.
    static QString visibilityChangedNotificationName();

    // The sections a new tab gets, in sidebar order; installed by the layer that has them. Without one the
    // sidebar is empty.
    using SectionFactory = std::function<QList<std::shared_ptr<SidePanelSectionDataSource>>(
        Gui::GuiDavClient* client, SidebarNavigationViewController& tab)>;
    static void setSectionFactory(SectionFactory factory);

    // Search results in a tab; installed by the layer that has them. Until then the tab offers no search.
    struct SearchDataSourceFactory
    {
        // A data source listing the search's results in the folder, with `pane` as its delegate; the search
        // does not start before the pane asks for content.
        std::function<Gui::ContentPaneDataSourcePtr(
            Gui::GuiDavClient* client, const Gui::GuiDavFolderPtr& folder, ViewPaneController* pane,
            const std::shared_ptr<DavClient::SavedSearch>& search)>
            make;
        std::function<void(const Gui::ContentPaneDataSourcePtr& dataSource)> startSearch;
    };
    static void setSearchDataSourceFactory(SearchDataSourceFactory factory);
    static bool canSearch();

    // Needs `notificationCenter` and `userDefaults` of the services.
    explicit SidebarNavigationViewController(const Platform::Services& services, QObject* parent = nullptr);
    ~SidebarNavigationViewController() override;

    // Not owned; outlives the tab.
    void setDelegate(SidebarNavigationDelegate* delegate) { m_delegate = delegate; }
    SidebarNavigationDelegate* delegate() const { return m_delegate; }
    // Moves the tab's change and error listeners to the new connection.
    void setDavClient(Gui::GuiDavClient* client);
    Gui::GuiDavClient* davClient() const { return m_davClient; }

    // Built on the first request. The caller puts it into its tab widget, which then owns it.
    QWidget* view();
    bool isViewLoaded() const { return m_loaded; }

    // What the tab bar shows.
    QString title() const { return m_title; }
    bool isProcessing() const { return m_isProcessing; }
    bool hasCloseButton() const { return m_hasCloseButton; }
    void setHasCloseButton(bool hasCloseButton);

    void setIsActive(bool active);
    bool isActive() const { return m_isActive; }
    // Once true, the tab lets go of its connection and observers; it is not used again.
    void setIsClosed(bool closed);
    bool isClosed() const { return m_isClosed; }
    // The last status text and tooltip the content pane reported.
    QString statusMessage() const { return m_statusMessage; }
    QString statusTooltip() const { return m_statusTooltip; }
    bool isUpdating() const { return m_isUpdating; }

    // Showing content; each ends with the pane reporting the new data source back.
    void setDataSource(const Gui::ContentPaneDataSourcePtr& dataSource);
    void showDataSource(const Gui::ContentPaneDataSourcePtr& dataSource) { setDataSource(dataSource); }
    Gui::ContentPaneDataSourcePtr dataSource() const;
    // `action`: a double-click action code performed on `object` once listed (0: none).
    void showFolder(const Gui::GuiDavFolderPtr& folder, const Gui::GuiDavObjectPtr& object, int action);
    void gotoUrl(const QString& url);
    // Nothing when canSearch() is false.
    void showSearch(const std::shared_ptr<DavClient::SavedSearch>& search,
                    const Gui::GuiDavFolderPtr& folder);
    void setupSearch(const std::shared_ptr<DavClient::SavedSearch>& search, bool run);
    void onQuickSearch(const QString& text);
    void clearSelection();
    ViewPaneController* contentViewController() const { return m_contentViewController.get(); }

    // Back and Forward.
    const Gui::LocationHistory& locationHistory() const { return m_locationHistory; }
    // Replaces the history and shows its current location (restored tabs).
    void setLocationHistory(const Gui::LocationHistory& history);
    void gotoLocation(const Gui::LocationPtr& location);
    void onBack() override;
    void onForward();
    bool canGoBack() const { return m_locationHistory.canGoBack(); }
    bool canGoForward() const { return m_locationHistory.canGoForward(); }

    // The sidebar.
    QSplitter* splitView() const { return m_splitView; }
    Gui::SidePanelOutlineView* panelOutlineView() const { return m_panelOutlineView; }
    SidePanelModel* sidePanelModel() const { return m_sidePanelModel; }
    const QList<SidePanelSectionPtr>& availableSections() const { return m_availableSections; }
    const QList<SidePanelSectionPtr>& enabledSections() const { return m_enabledSections; }
    void updateEnabledSections();
    // A section whose data changed outside object changes (a background answer): its rows are rebuilt,
    // keeping the selection.
    void refreshSection(const SidePanelSectionDataSource* dataSource);
    const Platform::Services& services() const { return m_services; }
    // Expands the favourites section (a tab opened from a favourite).
    void expandFavourites();
    // Visible rows, numbered from 0 at the first header as the user sees them.
    QList<int> selectedRows() const;
    void selectRows(const QList<int>& rows);
    int rowOfItem(const SidePanelSection* section, int index) const;

    // The sidebar's own handling (also what the outline's events reach).
    // Fills the sidebar menu for a click on `clicked` (invalid: no row): the selection when it holds the
    // clicked row, else that row alone; entries of two sections give an empty menu.
    void updateSidebarMenu(QMenu* menu, const QModelIndex& clicked);
    QMenu* sidebarMenu() const { return m_contextMenu; }
    // A click toggles a header; on an entry its section hears of it.
    void onClickIndex(const QModelIndex& index);
    void onDoubleClickIndex(const QModelIndex& index);
    // The Delete key: true when it was taken (the selected row is an entry).
    bool handleDeleteKey();
    // The Return key: the row with the keyboard focus is opened as a click opens it.
    bool openCurrentRow();
    // What a drag over `proposed` (the row object; child below 0: onto it) may do: copy and move to open
    // it after a hover, link to drop onto it, nothing.
    Qt::DropActions validateDrop(const QMimeData* data, const QModelIndex& proposed, int child);
    bool acceptDrop(const QMimeData* data, Qt::DropAction action, const QModelIndex& proposed, int child);
    bool isDragTimerActive() const { return m_dragTimer.isActive(); }
    void cancelDragTimer();
    void sidePanelDraggingExited(Gui::SidePanelOutlineView* view, QDragLeaveEvent* event) override;
    // The row views sections hand out, made again after every reload (Qt drops those of removed rows).
    void updateRowViews();

    // Reactions to the connection and the window.
    void onDavClientChange(const Platform::Notification& notification);
    void onVisibilityChanged();

    // The server section's questions.
    bool isObjectDisplayable(const Gui::GuiDavObjectPtr& object) override;
    Gui::GuiActionController* actionController() const override;

    // The content pane's requests.
    void onQuicklook(QObject* sender) override;
    Gui::QuickLookController* quickLookController() const override;
    void onSelectContentObjects(const QList<Gui::GuiDavObjectPtr>& objects) override;
    bool addServerTab() override;
    bool addTabWithDataSource(const Gui::ContentPaneDataSourcePtr& dataSource) override;
    bool addFolderTab(const Gui::GuiDavFolderPtr& folder) override;
    void updateContextMenu(QMenu* menu, Gui::GuiActionController* controller) override;
    Gui::ProgressMonitor* progressController() const override;
    void validateToolbar() override;
    void showProgress(const QString& text) override;
    void showProgressStatus(const QString& status, const QString& tooltip) override;
    void hideProgress() override;
    void setQuickSearchText(const QString& text) override;
    void viewPaneDataSourceDidChange(QObject* pane, const Gui::ContentPaneDataSourcePtr& dataSource) override;
    void viewPaneTitleDidChange(QObject* pane, const QString& title) override;
    void viewPaneLocationDidChange(QObject* pane, const Gui::ContentPaneDataSourcePtr& dataSource) override;
    std::int32_t currentAction() const override;
    void setCurrentAction(std::int32_t action) override;
    bool canCreateTab() const override;
    QWidget* mainWindow() const override;

Q_SIGNALS:
    void titleChanged(const QString& title);
    void isProcessingChanged(bool processing);
    void hasCloseButtonChanged(bool hasCloseButton);

private:
    // Pushes a place the tab shows now onto its history, ending the way forward when it is a new one.
    void pushNewLocation(const Gui::LocationPtr& location);
    void loadView();
    // Unmarks the menu's row once the question of the command chosen from it is answered.
    void releaseMenuRowWhenAnswered();
    void viewDidLoad();
    void addSections();
    void observeSections();
    void onSectionNotification(SidePanelSectionDataSource::NotificationReaction reaction,
                               const QString& name);
    void reloadOutline();
    void reloadSection(const SidePanelSection* section);
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    // Shows what the selected entry stands for (an entry of a tab-opening section opens in a new tab and
    // the selection goes back to `deselected`).
    void openSelection(const QItemSelection& selected, const QItemSelection& deselected);
    // The entry the keys came to rest on opens now.
    void openKeyedSelection();
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool canDragIntoItem(const QMimeData* data, const QModelIndex& proposed, int child) const;
    bool canDropOntoItem(const QMimeData* data, const QModelIndex& proposed, int child) const;
    void startDragTimerForItem(const QModelIndex& item);
    void onItemRenamed(const QModelIndex& index, const QString& title);
    void setTitle(const QString& title);
    void setIsProcessing(bool processing);
    void updateStatus();
    void onClosed();
    void registerWithClient();
    void unregisterFromClient();
    void saveDivider();
    void restoreDivider();
    QList<QModelIndex> visibleRows() const;
    void showSearchDataSource(const std::shared_ptr<DavClient::SavedSearch>& search,
                              const Gui::GuiDavFolderPtr& folder, bool run);

    Platform::Services m_services;
    SidebarNavigationDelegate* m_delegate = nullptr;
    // The connection, null once it is gone.
    Gui::GuiDavClient* m_davClient = nullptr;
    QPointer<QObject> m_clientGuard;
    QString m_title;
    std::unique_ptr<ViewPaneController> m_contentViewController;
    QPointer<QWidget> m_view;
    // The views go with the view tree, which the tab widget holding it may delete first.
    QPointer<QSplitter> m_splitView;
    QPointer<Gui::SidePanelOutlineView> m_panelOutlineView;
    QPointer<SidePanelModel> m_sidePanelModel;
    QPointer<QMenu> m_contextMenu;
    // An item was chosen from the menu last shown: its row stays marked until its command has asked.
    bool m_menuItemChosen = false;
    QTimer m_dragTimer;
    // Runs while the arrow keys pass over entries; the entry they rest on opens when it ends.
    QTimer m_keyRestTimer;
    // The selection before the keys began to move it.
    QItemSelection m_selectionBeforeKeys;
    QPersistentModelIndex m_dragItem;
    QList<SidePanelSectionPtr> m_availableSections;
    QList<SidePanelSectionPtr> m_enabledSections;
    Gui::LocationHistory m_locationHistory;
    // Owner of the tab's registrations on the default centre.
    std::unique_ptr<QObject> m_notificationHandlers;
    QString m_statusMessage;
    QString m_statusTooltip;
    bool m_loaded = false;
    bool m_isActive = false;
    bool m_isClosed = false;
    bool m_isProcessing = false;
    bool m_hasCloseButton = true;
    bool m_isUpdating = false;
    // While the tab selects the row standing for what the pane already shows.
    bool m_isAutoSelecting = false;
};

} // namespace VelLox::App
