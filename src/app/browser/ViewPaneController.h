#pragma once

#include "guilib/browser/ContentPaneDataSource.h"
#include "guilib/browser/ContentPaneDataSourceDelegate.h"
#include "guilib/browser/TreeViewItemModel.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/model/ColumnWidths.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QMenu;
class QMimeData;
class QTimer;
class QToolButton;

namespace VelLox::Gui {
class DragTaskRunner;
class GuiAction;
class GuiDavClient;
class ViewPaneDelegate;
} // namespace VelLox::Gui

namespace VelLox::App {

class ContentOutlineView;
class DetailController;
class DetailSplitView;
class NoEmphasisTableRowView;
class PathBar;

// The middle of a browser tab: the rows of a data source in a sortable outline, a control bar with the
// details button, four navigation buttons and a path bar, an optional panel above the list and the
// detail area below it. The owner (a tab or the version-history window) sets the connection, itself as
// delegate and the data source, and hands it every object change. It is the command controller of its
// list. Its view may be put into a widget tree that deletes it; the controller then has no view. Main
// thread.
class ViewPaneController : public Gui::GuiActionController, public Gui::ContentPaneDataSourceDelegate
{
    Q_OBJECT

public:
    static constexpr int ControlBarHeight = 32;
    // A listing still not in after this long puts up the progress sheet with Cancel.
    static constexpr int LoadingSheetDelayMs = 1000;

    explicit ViewPaneController(QObject* parent = nullptr);
    ~ViewPaneController() override;

    QWidget* view() const { return m_view; }

    // A new connection sorts by the kept sort (keepSortUnder), else by display name.
    void setDavClient(Gui::GuiDavClient* client);
    // Not owned; outlives the pane.
    void setDelegate(Gui::ViewPaneDelegate* delegate) { m_delegate = delegate; }
    Gui::ViewPaneDelegate* delegate() const { return m_delegate; }
    // `request`: the object to select once its row is listed, when the source names none of its own.
    void setDataSource(const Gui::ContentPaneDataSourcePtr& dataSource,
                       const Gui::GuiDavObjectPtr& request = {});
    const Gui::ContentPaneDataSourcePtr& dataSource() const { return m_dataSource; }
    void setIsActive(bool active);
    // A tab's pane reads its folders only while it is the tab shown; other panes (a window of their own)
    // read at once.
    void setReadsOnlyWhileActive(bool only) { m_readsOnlyWhileActive = only; }
    bool isActive() const { return m_isActive; }
    void setRowHeight(double height);
    void setSortDescriptors(const QList<Gui::SortDescriptor>& descriptors);
    // The user's sort is kept in the user defaults under `key` and is where the pane starts at its next
    // connection (empty: it starts sorted by name and keeps nothing).
    void keepSortUnder(const QString& key) { m_sortKey = key; }
    // The key the tabs' content panes keep their sort under.
    static QString contentSortKey();
    const QList<Gui::SortDescriptor>& sortDescriptors() const { return m_rows.sortDescriptors(); }

    void reload() { refresh(); }
    void refresh();
    void refreshDetail();
    void onDavObjectChanged(const Gui::GuiDavObjectPtr& object);
    void showFolder(const Gui::GuiDavFolderPtr& folder);
    void gotoParent();
    void drillInto(const Gui::TreeViewItemPtr& item);

    int numberOfSelectedRows() const;
    Gui::GuiDavObjectPtr davObjectForRow(const QModelIndex& row) const
    {
        return m_rows.davObjectForIndex(row);
    }
    ContentOutlineView* contentPane() const { return m_contentPane; }
    Gui::TreeViewItemModel& rows() { return m_rows; }

    // Navigation state and the path bar.
    bool isHierarchical() const;
    bool canDrill() const;
    bool canViewParent() const;
    void updateNavBar();
    void setPathControlFromGuiDavObject(const Gui::GuiDavObjectPtr& object);
    void refreshPathControl();
    void onPathControl(const QString& url);
    void showCounts();
    QToolButton* hideShowButton() const { return m_hideShowButton; }
    QToolButton* navOutButton() const { return m_navOutButton; }
    QToolButton* navUpButton() const { return m_navUpButton; }
    QToolButton* navDownButton() const { return m_navDownButton; }
    QToolButton* navDrillButton() const { return m_navDrillButton; }
    PathBar* pathControl() const { return m_pathControl; }
    QWidget* controlBar() const { return m_controlBar; }

    // Rows of the selection, in row order, and their return after a rebuild.
    QList<Gui::TreeViewItemPtr> selectedTreeViewItems() const;
    void restoreSelectedTreeViewItems(const QList<Gui::TreeViewItemPtr>& items);
    void clearSelection();

    // The detail pane under the list: shown to the last divider position (a quarter of the height the
    // first time), hidden down to the control bar. Ctrl+I and the details button toggle it.
    void showDetails(bool show);
    bool detailsVisible() const;
    void setDetailsVisible(bool visible);
    void onHideShow();
    double lastSplitterPosition() const { return m_lastSplitterPosition; }
    DetailSplitView* detailSplitter() const { return m_detailSplitter; }
    DetailController* detailController() const { return m_detailController; }
    // The control bar right of its right-most content, in the splitter's coordinates: a second grip of the
    // divider above the bottom area.
    QRect additionalEffectiveRect() const;
    Gui::TreeViewItemPtr itemForDavObject(const Gui::GuiDavObjectPtr& object) const;
    const Gui::GuiDavObjectPtr& requestedDavObjectSelection() const { return m_requested; }

    // Double-click, action codes and keys.
    void onDoubleClick(bool fromMouse, bool hitRow);
    void performAction(int action, const Gui::GuiDavObjectPtr& object);
    void askToDownload(const Gui::GuiDavObjectPtr& object, bool viewingIsDefault);
    void checkoutDavobject(const Gui::GuiDavObjectPtr& object);
    void downloadDavObject(const Gui::GuiDavObjectPtr& object);
    // A key the outline did not use; true when the pane handled it.
    bool performKeyEquivalent(const QKeyEvent& event);
    // Fills the outline's "Action" menu for the row at `clicked` (invalid: none).
    void menuNeedsUpdate(QMenu* menu, const QModelIndex& clicked);

    // What the pane runs for check-out and download; installed by the application with the commands.
    using CommandFactory = std::function<std::shared_ptr<Gui::GuiAction>(Gui::GuiActionController*)>;
    struct Commands
    {
        CommandFactory checkout;
        CommandFactory get;
        // Opens the working copies of documents checked out to the user.
        std::function<void(Gui::GuiActionController*, const QList<Gui::GuiDavObjectPtr>&)> openDocument;
    };
    static void setCommands(Commands commands);
    static const Commands& installedCommands();
    // Open to View: the download command on the controller's selection, invoked whatever its menu state.
    static void viewObjects(const CommandFactory& factory, Gui::GuiActionController* controller);

    // The drag-and-drop services the pane calls; the application's are the standard ones, tests replace
    // them.
    struct DropServices
    {
        std::function<bool(const Gui::GuiDavObjectPtr& destination, Gui::GuiDavClient* client)>
            isValidDropDestination;
        std::function<bool(const QMimeData* data, Gui::GuiDavClient* client)> containsDavObjectsOnServer;
        std::function<bool(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                           Gui::GuiDavClient* client)>
            canDropLocal;
        std::function<bool(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                           Gui::GuiDavClient* client)>
            canDropExternal;
        std::function<bool(const QMimeData* data, const Gui::GuiDavObjectPtr& destination,
                           Gui::GuiActionController* controller, int behaviour)>
            acceptDrop;
        static DropServices standard();
    };
    static void setDropServices(DropServices services);

    // Dragging rows out and drops onto the list. The destination of a drop is the proposed row's object, or
    // the shown folder when the proposal is on no row.
    void startDrag();
    Qt::DropAction validateDrop(const QMimeData* data, Qt::DropActions possible, const QModelIndex& item,
                                int childIndex);
    bool acceptDrop(const QMimeData* data, const QModelIndex& item, int childIndex);
    Qt::DropAction dropActionFor(const QMimeData* data, Qt::DropActions possible,
                                 const Gui::GuiDavObjectPtr& destination);

    // The command controller.
    void showProgress(const QString& text) override;
    void hideProgress() override;
    bool addFolderTab(const Gui::GuiDavFolderPtr& folder) override;
    void forceRefresh() override;
    void expandFolder(const Gui::GuiDavFolderPtr& folder) override;
    void selectDavObject(const Gui::GuiDavObjectPtr& object) override;
    void focusSelection() override;
    void showDavObject(const Gui::GuiDavObjectPtr& object) override;
    bool showingSearchResults() const override;
    Gui::GuiDavClient* davClient() const override;
    Gui::GuiDavObjectPtr singleSelectedObjectOnly() const override;
    Gui::GuiDavObjectPtr singleObjectOrContainer() const override;
    Gui::GuiDavObjectPtr container() const override;
    Gui::GuiDavFolderPtr singleCollection() const override;
    Gui::GuiDavFolderPtr singleCollectionOrContainer() const override;
    QList<Gui::GuiDavObjectPtr> selectedObjects() const override;
    QWidget* mainWindow() const override;
    Gui::ProgressMonitor* progressController() const override;
    Gui::DragTaskRunner* dragTaskRunner() override;
    std::int32_t currentAction() const override;
    void setCurrentAction(std::int32_t action) override;
    bool canCreateTab() const override;
    void onQuicklook(QObject* sender) override;
    Gui::QuickLookController* quickLookController() const override;

    // From the data source.
    QObject* delegateObject() override { return this; }
    void onDataSourceChanged(Gui::ContentPaneDataSource* dataSource) override;
    void onSearchFinished(Gui::SearchResults* results) override;
    void showProgressStatus(const QString& status, const QString& tooltip) override;
    void setQuickSearchText(const QString& text) override;
    void goBack() override;
    void contentSourcePanelResized(Gui::ContentPaneDataSource* dataSource) override;
    void showEnclosingFolderForDavObject(const Gui::GuiDavObjectPtr& object) override;
    bool isObjectDisplayable(const Gui::GuiDavObjectPtr& object) override;
    void dataSourceTitleDidChange(Gui::ContentPaneDataSource* dataSource, const QString& title) override;
    void dataSourceLocationDidChange(Gui::ContentPaneDataSource* dataSource) override;
    void dataSourceColumnsDidChange(Gui::ContentPaneDataSource* dataSource) override;

Q_SIGNALS:
    // The detail action codes: the details are to be shown with the default button the code chooses.
    void detailsRequested(int action);

private:
    class RowDragDropOwner;

    void buildViews();
    QWidget* buildControlBar();
    QToolButton* createNavButton(Qt::ArrowType direction, const QString& name,
                                 void (ViewPaneController::*action)());
    void setupColumns();
    // The column that shows the disclosure triangles: the display name's, else the version name's, else the
    // first.
    int outlineColumn() const;
    void onSortIndicatorChanged(int section, Qt::SortOrder order);
    void onExpanded(const QModelIndex& index);
    void onCollapsed(const QModelIndex& index);
    void onSelectionChanged();
    void onNavButtonOut() { gotoParent(); }
    void onNavButtonUp();
    void onNavButtonDown();
    void onNavButtonDrill();
    void moveSelectionByKey(int key);
    void selectOnly(const QModelIndex& index);
    bool selectRequested();
    // Selects the first row under the drilled-into level once it is listed.
    void selectFirstWhenListed();
    // Selects the requested object once its row exists; true when it did.
    bool takeRequestedSelection();
    void showSortIndicator();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // "Loading..." while the listing of `object` (a folder) is on its way; the progress sheet with Cancel
    // follows when it takes long.
    void beginLoading(const Gui::GuiDavObjectPtr& object);
    // The change of `object` ends the loading once its listing is whole.
    void loadingChanged(const Gui::GuiDavObjectPtr& object);
    void endLoading();
    void showLoadingSheet();
    void cancelLoading();

    QPointer<QWidget> m_view;
    Gui::ViewPaneDelegate* m_delegate = nullptr;
    Gui::ContentPaneDataSourcePtr m_dataSource;
    // The connection, null once it is gone.
    Gui::GuiDavClient* m_client = nullptr;
    QPointer<QObject> m_clientGuard;
    bool m_isActive = false;
    bool m_readsOnlyWhileActive = false;
    Gui::GuiDavObjectPtr m_requested;
    // The level a drill went into before its rows were listed: the list's root, or a folder row in it.
    struct DrilledInto
    {
        bool root = true;
        QPersistentModelIndex row;
    };
    std::optional<DrilledInto> m_drilledInto;
    Gui::TreeViewItemModel m_rows;
    ContentOutlineView* m_contentPane = nullptr;
    // Owned by the content pane.
    Gui::ColumnWidths* m_columnWidths = nullptr;
    NoEmphasisTableRowView* m_rowView = nullptr;
    DetailSplitView* m_detailSplitter = nullptr;
    QWidget* m_detailView = nullptr;
    DetailController* m_detailController = nullptr;
    // The grip's offset from divider 1 while the control bar is dragged; unset otherwise.
    std::optional<int> m_barGrab;
    double m_lastSplitterPosition = -1.0;
    // Reset Window Layouts heard from the preferences store.
    QMetaObject::Connection m_layoutReset;
    QString m_sortKey;
    // The order the user chose (or the one kept from before): a folder without its column is shown in
    // its first column's order, and the chosen order comes back where its column is.
    QList<Gui::SortDescriptor> m_chosenSort;
    QWidget* m_panelView = nullptr;
    QWidget* m_bottomView = nullptr;
    QWidget* m_controlBar = nullptr;
    QToolButton* m_hideShowButton = nullptr;
    QWidget* m_navControl = nullptr;
    QToolButton* m_navOutButton = nullptr;
    QToolButton* m_navUpButton = nullptr;
    QToolButton* m_navDownButton = nullptr;
    QToolButton* m_navDrillButton = nullptr;
    PathBar* m_pathControl = nullptr;
    bool m_sorting = false;
    std::unique_ptr<Gui::DragTaskRunner> m_dragTaskRunner;
    std::unique_ptr<RowDragDropOwner> m_rowDragDropOwner;
    // The folder whose listing shows "Loading...", and the sheet that offers to cancel it.
    Gui::GuiDavObjectPtr m_loading;
    QTimer* m_loadingSheetTimer = nullptr;
    bool m_loadingSheetShown = false;
};

} // namespace VelLox::App
