/*
 * Drives one content pane: a data source supplies a root item, columns and an optional panel, the
 * row model lists them, and the bottom area shows the details and path of the selection. New
 * content enters through setDataSource, which swaps the panel, sets the columns and the root item,
 * then lets refresh populate, select and update the details; later changes arrive through
 * onDavObjectChanged. Listings can come long after they were asked for, so m_requested,
 * m_drilledInto and m_loading remember what still waits for rows. Columns and sorting do nothing
 * until setDavClient has supplied a connection. What belongs to the tab or window goes to
 * m_delegate, which may be null.
 */
#include "app/browser/ViewPaneController.h"

#include "app/browser/ContentOutlineView.h"
#include "app/browser/DetailController.h"
#include "app/browser/DetailSplitView.h"
#include "app/browser/NoEmphasisTableRowView.h"
#include "app/browser/PathBar.h"
#include "app/dragdrop/DavObjectDragDrop.h"
#include "app/dragdrop/DavObjectPasteboardWriter.h"
#include "app/dragdrop/PasteboardDropPaste.h"
#include "davclient/client/RefreshManager.h"
#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/VelLoxStyle.h"
#include "guilib/browser/DragTaskRunner.h"
#include "guilib/browser/DummyContentPaneController.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/browser/ViewPaneDelegate.h"
#include "guilib/commands/GuiAction.h"
#include "guilib/model/ContentViewHelper.h"
#include "davclient/client/DavCollection.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/OCPropertyDef.h"
#include "guilib/model/StatusImageCache.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/quicklook/QuickLookController.h"
#include "guilib/tasks/ProgressMonitor.h"
#include "guilib/widgets/ImageTint.h"
#include "platform/Alerts.h"
#include "platform/Drag.h"
#include "platform/UserDefaults.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// The navigation arrows are tinted at twice their shown size, sharp at 200 %.
constexpr int NavImageSize = 32;

// One set for the whole process, built at its first use, so setCommands can run before a pane
// exists. An entry may be empty, which is why checkoutDavobject and viewObjects test theirs before
// calling it.
ViewPaneController::Commands& commands()
{
    static ViewPaneController::Commands installed;
    return installed;
}

// Starts as the standard set, so drops work with nothing installed. setDropServices replaces the
// whole set, and the entries are called without a test for empty, so a replacement has to fill in
// every one of them.
ViewPaneController::DropServices& dropServices()
{
    static ViewPaneController::DropServices installed = ViewPaneController::DropServices::standard();
    return installed;
}

} // namespace

// Qt's own drag and drop calls on the row model, answered as the list's drops are.
class ViewPaneController::RowDragDropOwner : public TreeViewItemDragDropOwner
{
public:
    // Keeps a plain reference to the pane and is itself held by the row model as a plain pointer;
    // the pane's destructor takes it out of the model before either goes.
    explicit RowDragDropOwner(ViewPaneController& pane) : m_pane(pane) {}

    QStringList mimeTypes() const override { return PasteboardDropPaste::acceptedPasteboardTypes(); }
    // Wraps the objects as startDrag does, with the same task runner and the same preference
    // deciding whether the data may leave the program, so a drag Qt starts itself carries what the
    // pane's own would.
    QMimeData* mimeData(const QList<GuiDavObjectPtr>& objects) const override
    {
        QList<DavObjectPasteboardWriter> writers;
        for (const auto& object : objects)
            writers.append(DavObjectPasteboardWriter(object, m_pane.dragTaskRunner()));
        return DavObjectPasteboardWriter::mimeData(writers, PreferenceController::allowDragOut());
    }
    // The one proposed action goes in as the whole set of possible actions, and any answer but
    // IgnoreAction counts as yes. Objects already on the server, proposed as a copy, can therefore
    // still be accepted: dropActionFor answers them with a move.
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action,
                         const GuiDavObjectPtr& destination) const override
    {
        return m_pane.dropActionFor(data, action, destination) != Qt::IgnoreAction;
    }
    // The action Qt settled on is not passed on. A null destination is refused here, before the
    // service is called.
    bool dropMimeData(const QMimeData* data, Qt::DropAction, const GuiDavObjectPtr& destination) override
    {
        return destination && dropServices().acceptDrop(data, destination, &m_pane, 0);
    }

private:
    ViewPaneController& m_pane;
};

// The values fill the struct in the order of its members. canDropLocal and canDropExternal are
// called with the same arguments, so a mix-up of the two could go unnoticed by the compiler and
// would swap the rules for server objects and outside files.
ViewPaneController::DropServices ViewPaneController::DropServices::standard()
{
    return {&PasteboardDropPaste::isValidDropDestination,
            &DavObjectDragDrop::pasteboardContainsDavObjectsOnServer, &PasteboardDropPaste::canDropLocal,
            &PasteboardDropPaste::canDropExternal, &PasteboardDropPaste::acceptDrop};
}

void ViewPaneController::setDropServices(DropServices services)
{
    dropServices() = std::move(services);
}

void ViewPaneController::setCommands(Commands installed)
{
    commands() = std::move(installed);
}

const ViewPaneController::Commands& ViewPaneController::installedCommands()
{
    return commands();
}

// The dummy source keeps m_dataSource from being null: setDataSource refuses a null one, so the
// methods here use the pointer without a test. It has to be in place before buildViews, whose
// helpers already ask it for its root object.
ViewPaneController::ViewPaneController(QObject* parent)
    : GuiActionController(parent), m_dataSource(DummyContentPaneController::create())
{
    buildViews();
    m_loadingSheetTimer = new QTimer(this);
    m_loadingSheetTimer->setObjectName(QStringLiteral("loadingSheetTimer"));
    // Fires once per wait. Starting it while it runs begins the delay again, so when a second
    // listing is asked for, the sheet is timed from that later request.
    m_loadingSheetTimer->setSingleShot(true);
    m_loadingSheetTimer->setInterval(LoadingSheetDelayMs);
    connect(m_loadingSheetTimer, &QTimer::timeout, this, &ViewPaneController::showLoadingSheet);
}

ViewPaneController::~ViewPaneController()
{
    // The source is shared and may outlive the pane in another holder's hands, so it must not keep
    // a pointer back to it.
    m_dataSource->setDelegate(nullptr);
    m_rows.setDragDropOwner(nullptr);
    // The outline shows the row model, which goes with this controller.
    delete m_view;
}

// Builds the widgets from the outside in and connects them. The row model goes into the list
// before anything is connected to selectionModel(), because a Qt view gets a new selection model
// with a new model and a connection to the earlier one would stay silent.
void ViewPaneController::buildViews()
{
    m_view = new QWidget;
    m_view->resize(640, 480);
    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_detailSplitter = new DetailSplitView(m_view);
    m_detailSplitter->setObjectName(QStringLiteral("contentViewDetailSplitter"));
    m_detailSplitter->setBarHeight(ControlBarHeight);
    layout->addWidget(m_detailSplitter);

    m_panelView = new QWidget;
    m_contentPane = new ContentOutlineView;
    m_contentPane->setRowModel(&m_rows);
    // Sections abut: no room between columns.
    m_columnWidths = new Gui::ColumnWidths(
        m_contentPane, m_contentPane->header(),
        [this]() -> QList<Gui::ContentViewTableColumn>& { return m_rows.tableColumns(); }, nullptr, 0);
    m_rowView = new NoEmphasisTableRowView(&m_rows, m_contentPane);
    // The columns take the smallest width and the date form when they are made: a change in the
    // preferences window makes them again, so the open list shows it at once.
    const auto remakeColumns = [this] {
        setupColumns();
        m_contentPane->viewport()->update();
    };
    PreferenceController::observeKey(PreferenceController::minColumnWidthKey(), this, remakeColumns);
    PreferenceController::observeKey(Gui::VelLoxKey_ShowDates, this, remakeColumns);
    m_contentPane->setItemDelegate(m_rowView);

    m_bottomView = new QWidget;
    auto* bottom = new QVBoxLayout(m_bottomView);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(0);
    bottom->addWidget(buildControlBar());
    // The detail area: a one-point separator over the detail pane, hidden with it.
    m_detailView = new QWidget;
    m_detailView->setObjectName(QStringLiteral("detailView"));
    auto* detail = new QVBoxLayout(m_detailView);
    detail->setContentsMargins(0, 0, 0, 0);
    auto* separator = new QFrame;
    separator->setFixedHeight(1);
    separator->setStyleSheet(QStringLiteral("background: %1").arg(VelLoxStyle::panelDividerColor().name()));
    detail->addWidget(separator);
    m_detailController = new DetailController(this, this);
    detail->addWidget(m_detailController->view(), 1);
    bottom->addWidget(m_detailView, 1);
    m_detailSplitter->setDetailFittingHeight([this] { return m_detailController->fittingHeight(); });

    m_panelView->hide();
    // The order is fixed: index 0 is the source's panel, 1 the list, 2 the bottom area.
    // setDataSource and contentSourcePanelResized address the sizes by these numbers, so an empty
    // widget holds place 0 when a source has no panel.
    m_detailSplitter->addWidget(m_panelView);
    m_detailSplitter->addWidget(m_contentPane);
    m_detailSplitter->addWidget(m_bottomView);
    // Adds up to the 480 points m_view was resized to: nothing for the hidden panel, the control
    // bar's height for the bottom area, one divider, and the rest for the list.
    m_detailSplitter->setSizes({0, 480 - ControlBarHeight - DetailSplitView::Thickness, ControlBarHeight});
    connect(m_detailSplitter, &DetailSplitView::detailsVisibilityChanged, this,
            &ViewPaneController::setDetailsVisible);
    connect(m_hideShowButton, &QToolButton::clicked, this, &ViewPaneController::onHideShow);
    // The free right part of the control bar drags divider 1 too; the path bar's empty end is part of it.
    for (QWidget* grip : {m_controlBar, static_cast<QWidget*>(m_pathControl)}) {
        // Without tracking Qt reports moves only while a button is down, and eventFilter could not
        // change the cursor when the mouse merely passes over the grip.
        grip->setMouseTracking(true);
        grip->installEventFilter(this);
    }

    connect(m_contentPane->header(), &QHeaderView::sortIndicatorChanged, this,
            &ViewPaneController::onSortIndicatorChanged);
    connect(m_contentPane, &QTreeView::expanded, this, &ViewPaneController::onExpanded);
    connect(m_contentPane, &QTreeView::collapsed, this, &ViewPaneController::onCollapsed);
    // A row the user picks wins over one still waiting to be listed.
    connect(m_contentPane, &QAbstractItemView::pressed, this, [this] {
        m_drilledInto.reset();
        // While a request waits, selectedObjects() answers with it alone. Dropping it changes that
        // answer without a selection signal, so the delegate and the details are told by hand.
        if (std::exchange(m_requested, nullptr))
            onSelectionChanged();
    });
    connect(m_contentPane, &ContentOutlineView::doubleClickedRow, this,
            [this](const QModelIndex& index) { onDoubleClick(true, index.isValid()); });
    m_rowDragDropOwner = std::make_unique<RowDragDropOwner>(*this);
    m_rows.setDragDropOwner(m_rowDragDropOwner.get());
    m_contentPane->setDragHandlers({
        [this] { startDrag(); },
        [this](const QMimeData* data, Qt::DropActions possible, const QModelIndex& item, int childIndex) {
            return validateDrop(data, possible, item, childIndex);
        },
        [this](const QMimeData* data, const QModelIndex& item, int childIndex) {
            return acceptDrop(data, item, childIndex);
        },
    });
    m_contentPane->setKeyEquivalentHandler(
        [this](const QKeyEvent& event) { return performKeyEquivalent(event); });
    // The details button's key acts wherever the focus is in the pane's window, as the button would.
    auto* details = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_I), m_view, this, [this] { onHideShow(); });
    details->setContext(Qt::WindowShortcut);
    connect(m_contentPane, &ContentOutlineView::contextMenuRequestedAt, this,
            [this](const QPoint& at, const QModelIndex& clicked) {
                // Shown without a loop of its own, so nothing can close the pane under a waiting call; the
                // menu and its commands go when it closes, or with the pane.
                auto* menu = new QMenu(tr("Action"), m_contentPane);
                menu->setObjectName(QStringLiteral("contentContextMenu"));
                menu->setAttribute(Qt::WA_DeleteOnClose);
                // This can also change the selection: a row clicked outside it is selected first,
                // so the commands put into the menu act on the row under the mouse.
                menuNeedsUpdate(menu, clicked);
                if (menu->isEmpty()) {
                    // A menu that was not shown does not close either, so delete-on-close would
                    // not free it and empty menus would pile up under the list.
                    delete menu;
                    return;
                }
                menu->popup(at);
            });
    connect(m_contentPane->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ViewPaneController::onSelectionChanged);
    updateNavBar();
    // A negative value means that no open position is known; showDetails then opens at a quarter
    // of the splitter's height. setDavClient may replace it with a saved position.
    m_lastSplitterPosition = -1.0;
    // Closed from the start: the first closing must not take the unlaid-out divider as the one to return to.
    setDetailsVisible(false);
    showDetails(false);
}

// Lays out, from left to right, the details button, the four arrows and the path bar, which takes
// the remaining width. The members it fills are used by buildViews right after the call, so it has
// to run before the connections and the grip set-up.
QWidget* ViewPaneController::buildControlBar()
{
    m_controlBar = new QWidget;
    m_controlBar->setFixedHeight(ControlBarHeight);
    // Done before the arrows are made: createNavButton reads this widget's palette to decide
    // between the light and the dark colours.
    VelLoxStyle::fillBackground(m_controlBar, VelLoxStyle::viewPaneBackgroundColor());
    auto* bar = new QHBoxLayout(m_controlBar);
    bar->setContentsMargins(8, 0, 8, 0);
    bar->setSpacing(8);

    m_hideShowButton = new QToolButton;
    m_hideShowButton->setCheckable(true);
    m_hideShowButton->setAutoRaise(true);
    m_hideShowButton->setIcon(m_view->style()->standardIcon(QStyle::SP_FileDialogInfoView));
    m_hideShowButton->setToolTip(tr("Show or hide the details"));
    m_hideShowButton->setFixedHeight(ControlBarHeight);
    bar->addWidget(m_hideShowButton);

    m_navControl = new QWidget;
    auto* nav = new QHBoxLayout(m_navControl);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(0);
    m_navOutButton = createNavButton(Qt::LeftArrow, QStringLiteral("tree-out"),
                                     &ViewPaneController::onNavButtonOut);
    m_navUpButton =
        createNavButton(Qt::UpArrow, QStringLiteral("tree-up"), &ViewPaneController::onNavButtonUp);
    m_navDownButton = createNavButton(Qt::DownArrow, QStringLiteral("tree-down"),
                                      &ViewPaneController::onNavButtonDown);
    m_navDrillButton = createNavButton(Qt::RightArrow, QStringLiteral("tree-right"),
                                       &ViewPaneController::onNavButtonDrill);
    // What each does, as a tooltip and as the name a screen reader says.
    const std::pair<QToolButton*, QString> says[] = {
        {m_navOutButton, tr("Go to the enclosing folder")},
        {m_navUpButton, tr("Select the row above")},
        {m_navDownButton, tr("Select the row below")},
        {m_navDrillButton, tr("Open the selected folder")},
    };
    for (const auto& [button, text] : says) {
        button->setToolTip(text);
        button->setAccessibleName(text);
        nav->addWidget(button);
    }
    bar->addWidget(m_navControl);

    m_pathControl = new PathBar;
    connect(m_pathControl, &PathBar::cellActivated, this, &ViewPaneController::onPathControl);
    bar->addWidget(m_pathControl, 1);
    return m_controlBar;
}

// Draws one triangle, tints it twice and puts the two results into one icon, so that Qt changes
// the picture by itself when updateNavBar enables or disables the button. The colours are taken
// when the button is made.
QToolButton* ViewPaneController::createNavButton(Qt::ArrowType direction, const QString& name,
                                                 void (ViewPaneController::*action)())
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    // The style's arrow in the pane's own greys, one for enabled and one for disabled. On a dark palette's
    // bar those greys would turn round (the disabled arrow the brighter): there an arrow that acts takes
    // the bar's readable text colour, one that cannot a colour halfway back to the bar.
    QColor enabled = VelLoxStyle::navigationButtonColor();
    QColor disabled = VelLoxStyle::navigationButtonDisabledColor();
    QString variant;
    if (const QColor bar = m_controlBar->palette().color(QPalette::Window); bar.lightnessF() < 0.5f) {
        enabled = VelLoxStyle::readableTextOn(bar, enabled);
        // The mean of arrow and bar in each channel: with the arrow at 0.9 and the bar at 0.2 the
        // disabled arrow gets 0.55, still visible but clearly weaker.
        disabled = QColor::fromRgbF((enabled.redF() + bar.redF()) / 2, (enabled.greenF() + bar.greenF()) / 2,
                                    (enabled.blueF() + bar.blueF()) / 2);
        // The colours now depend on the bar, so the name handed to the tint carries the bar's
        // colour too. Otherwise two differently coloured arrows of the same direction would go by
        // one name.
        variant = QStringLiteral("-on-") + bar.name();
    }
    // Drawn here, a filled triangle at every scale: the style's small arrow came out as a grey dot at 100 %.
    QImage arrow(NavImageSize, NavImageSize, QImage::Format_ARGB32_Premultiplied);
    arrow.fill(Qt::transparent);
    {
        // The braces end the painter before the image is tinted, since an image should not be read
        // while a painter is still active on it.
        QPainter painter(&arrow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        // With 32 pixels these are 8, 24 and 16. The left arrow thus has its tip at (8, 16) and
        // its base from (24, 8) to (24, 24), which leaves a quarter of the image free on each
        // side.
        const double low = NavImageSize * 0.25, high = NavImageSize * 0.75, mid = NavImageSize * 0.5;
        QPolygonF triangle;
        switch (direction) {
        case Qt::LeftArrow:
            triangle << QPointF(low, mid) << QPointF(high, low) << QPointF(high, high);
            break;
        case Qt::RightArrow:
            triangle << QPointF(high, mid) << QPointF(low, low) << QPointF(low, high);
            break;
        case Qt::UpArrow:
            triangle << QPointF(mid, low) << QPointF(low, high) << QPointF(high, high);
            break;
        default:
            triangle << QPointF(mid, high) << QPointF(low, low) << QPointF(high, low);
            break;
        }
        painter.drawPolygon(triangle);
    }
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(ImageTint::tint(arrow, enabled, name + QStringLiteral("-enabled") + variant)),
                   QIcon::Normal);
    icon.addPixmap(
        QPixmap::fromImage(ImageTint::tint(arrow, disabled, name + QStringLiteral("-disabled") + variant)),
        QIcon::Disabled);
    button->setIcon(icon);
    button->setFixedSize(28, ControlBarHeight);
    connect(button, &QToolButton::clicked, this, action);
    return button;
}

// The raw pointer counts only while the guard still holds, so this turns null when the connection
// object is gone. Callers ask again each time and test the answer instead of keeping it.
GuiDavClient* ViewPaneController::davClient() const
{
    return m_clientGuard ? m_client : nullptr;
}

void ViewPaneController::setDavClient(GuiDavClient* client)
{
    // Compared with the guarded pointer, not with m_client: a new connection that happens to lie
    // at the address of a destroyed one is still taken as new.
    if (client == davClient())
        return;
    m_client = client;
    m_clientGuard = client;
    m_rowView->setDavClient(client);
    if (client) {
        // The saved divider positions come back; the pane then starts with its details closed.
        Platform::UserDefaults* defaults = client->services().userDefaults;
        m_detailSplitter->setDefaults(defaults);
        m_columnWidths->setDefaults(defaults);
        // Saved open, the divider is where the details open again. Every tab restores from the one key at
        // sign-in: the closed start must not write over it, or the next tab and the next run lose it.
        if (const auto open = m_detailSplitter->savedOpenDividerPosition())
            m_lastSplitterPosition = *open;
        m_detailSplitter->setSaving(false);
        showDetails(false);
        m_detailSplitter->setSaving(true);
        // The listener belongs to the previous connection's settings. Without this, changing
        // connections would leave the pane reacting to both.
        QObject::disconnect(m_layoutReset);
        if (defaults)
            m_layoutReset = connect(
                defaults, &Platform::UserDefaults::changed, this, [this, defaults](const QString& key) {
                    // The layouts were reset: the details close now and open again at their first height.
                    if (key != DetailSplitView::autosaveKey() || defaults->hasStoredValue(key))
                        return;
                    m_lastSplitterPosition = -1.0;
                    showDetails(false);
                });
    }
    // The runner is made at its first use. One that exists gets the new connection here; one made
    // later takes the current connection in dragTaskRunner.
    if (m_dragTaskRunner)
        m_dragTaskRunner->setDavClient(client);
    if (!client)
        return;
    Platform::UserDefaults* defaults = client->services().userDefaults;
    // The stored sort is a pair of key and direction, as onSortIndicatorChanged writes it. A value
    // of another length, or one with an empty key, is ignored and the list sorts by display name,
    // ascending. An empty m_sortKey means that nothing is read or written.
    const QVariantList kept =
        !m_sortKey.isEmpty() && defaults ? defaults->value(m_sortKey).toList() : QVariantList();
    if (kept.size() == 2 && !kept.front().toString().isEmpty())
        m_chosenSort = {{kept.front().toString(), kept.back().toBool()}};
    else
        m_chosenSort = {
            {OCPropertyDef::keynameForTagName(QString::fromStdString(WebDAV::PropertyNames::DisplayName)), true}};
    setSortDescriptors(m_chosenSort);
}

QString ViewPaneController::contentSortKey()
{
    return QStringLiteral("ContentPaneSort");
}

// Remembers the descriptors as the chosen sort before applying them. setupColumns comes back to
// this choice for every new set of columns, even after a source that had no column for it.
void ViewPaneController::setSortDescriptors(const QList<SortDescriptor>& descriptors)
{
    if (!davClient())
        return;
    m_chosenSort = descriptors;
    // Noted as items and not as indexes, because sorting moves the rows: an index would afterwards
    // point to whichever object landed in that place.
    const auto noted = selectedTreeViewItems();
    m_rows.sortUsingDescriptors(descriptors);
    restoreSelectedTreeViewItems(noted);
    showSortIndicator();
}

void ViewPaneController::showSortIndicator()
{
    const auto& descriptors = m_rows.sortDescriptors();
    // Stays -1 when no column carries the sort key, which makes the header show no arrow at all.
    int section = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
    if (!descriptors.isEmpty()) {
        const auto& columns = m_rows.tableColumns();
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).sortPrototype && columns.at(i).sortPrototype->key == descriptors.first().key)
                section = i;
        order = descriptors.first().ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    }
    // Setting the indicator makes the header send sortIndicatorChanged. The flag stops
    // onSortIndicatorChanged from taking that for a click, which would sort again and store the
    // result as the user's choice.
    m_sorting = true;
    m_contentPane->header()->setSortIndicator(section, order);
    m_sorting = false;
}

// Reached by the user's clicks, as showSortIndicator mutes its own changes. This is also where the
// sort is stored, so a sort that setupColumns falls back to does not overwrite the preference.
void ViewPaneController::onSortIndicatorChanged(int section, Qt::SortOrder order)
{
    if (m_sorting)
        return;
    const auto& columns = m_rows.tableColumns();
    if (section < 0 || section >= columns.size() || !columns.at(section).sortPrototype) {
        // The header has already moved its arrow to the clicked column. That column cannot sort,
        // so the arrow goes back to the one the rows are sorted by.
        showSortIndicator();
        return;
    }
    SortDescriptor descriptor = *columns.at(section).sortPrototype;
    descriptor.ascending = order == Qt::AscendingOrder;
    setSortDescriptors({descriptor});
    if (GuiDavClient* client = davClient(); client && !m_sortKey.isEmpty() && client->services().userDefaults)
        client->services().userDefaults->setValue(m_sortKey, QVariantList{descriptor.key, descriptor.ascending});
}

void ViewPaneController::setDataSource(const ContentPaneDataSourcePtr& dataSource,
                                       const GuiDavObjectPtr& request)
{
    if (!dataSource)
        return;
    // Two separate folder sources for the same folder count as equal. Setting one again keeps the
    // rows, the open sub-folders and the scroll position and does not tell the delegate of a
    // change.
    const auto* folder = dynamic_cast<const FolderTreeViewItem*>(dataSource.get());
    const auto* current = dynamic_cast<const FolderTreeViewItem*>(m_dataSource.get());
    if (dataSource == m_dataSource || (folder && current && folder->isEqual(*current))) {
        NorvikLog(3, "ViewPaneController::setController Not resetting content view");
        if (request) {
            // Tried at once against the rows already there. An object that is not listed yet stays
            // in m_requested and is selected when a later change brings its row.
            m_requested = request;
            takeRequestedSelection();
        }
        return;
    }
    // Cut off first, so nothing the outgoing source still reports can reach the pane as if it came
    // from the new one.
    m_dataSource->setDelegate(nullptr);
    m_drilledInto.reset();
    // The previous source lives until its panel is out of the splitter: a search's source deletes its
    // panel with it, which left the splitter and the old-panel pointer on a freed widget.
    const ContentPaneDataSourcePtr previous = std::exchange(m_dataSource, dataSource);

    QWidget* panel = dataSource->panelView();
    QWidget* old = m_panelView;
    // Read before the exchange below, because replacing a widget in the splitter can already
    // change the sizes.
    const QList<int> before = m_detailSplitter->sizes();
    m_panelView = panel ? panel : new QWidget;
    m_detailSplitter->replaceWidget(0, m_panelView);
    // Without a panel divider 0 is hidden and cannot move; with one it stops at the panel's smallest height.
    m_panelView->setVisible(panel != nullptr);
    if (panel)
        panel->setMinimumHeight(int(dataSource->panelViewMinHeight().value_or(0)));
    // A panel coming or going changes the list's room only: the splitter would share it out with the
    // bottom area too, leaving an empty band under the control bar.
    if (before.size() == 3 && old != panel) {
        // With sizes of 0, 400 and 60, a panel wanting 120 gives 120, 280 and 60; when it goes, 0,
        // 400 and 60 are back. A panel wanting 500 is held to 400, which leaves the list nothing
        // but does not touch the bottom area.
        const int total = before.at(0) + before.at(1);
        const auto wanted = dataSource->panelViewHeight();
        const int height = panel ? (wanted ? int(*wanted) : panel->sizeHint().height()) : 0;
        const int top = std::min(total, height);
        m_detailSplitter->setSizes({top, std::max(0, total - top), before.at(2)});
        m_detailSplitter->setPanelHeightUntilDrawn(height);
    }
    if (old != panel)
        old->deleteLater();

    // A request left from the folder shown before would make every command act on an object of that folder.
    m_requested = dataSource->selectedObject();
    // The source's own object goes first; the caller's request counts when the source names none.
    if (!m_requested)
        m_requested = request;
    setupColumns();
    // What the previous source waited for is no longer shown.
    endLoading();
    // The row model asks the new root for a refresh and populates it; a tab in the background asks once it
    // is shown.
    m_rows.setRootItem(dataSource->treeViewItem(), m_isActive || !m_readsOnlyWhileActive);
    // Asked after the root item was set, since setting it can start the refresh that is tested
    // here, and after endLoading, which would otherwise wipe out the wait that begins now.
    if (auto item = dataSource->treeViewItem(); item && item->isRefreshing())
        beginLoading(item->rootDavObject());
    // Rows, selection and details are put in order before the delegate hears of the new source, so
    // whatever it asks the pane in answer refers to the new content.
    refresh();
    if (m_delegate)
        m_delegate->viewPaneDataSourceDidChange(this, dataSource);
}

// The flag is true during both calls to the source: set before didBecomeActive and cleared after
// didBecomeDeactive. setQuickSearchText lets text through only while it is true, so a source can
// still set the search field from within either call.
void ViewPaneController::setIsActive(bool active)
{
    if (active == m_isActive)
        return;
    if (active) {
        m_isActive = true;
        // Makes up for the read that setDataSource may have held back while the tab was in the
        // background.
        if (auto item = m_dataSource->treeViewItem())
            item->requestClientUpdate();
        m_dataSource->didBecomeActive();
    } else {
        m_dataSource->didBecomeDeactive();
        m_isActive = false;
    }
}

void ViewPaneController::setRowHeight(double height)
{
    m_rowView->setRowHeight(int(height));
    // The tree keeps the row positions it has laid out, so a new height shows once the layout is
    // done again.
    m_contentPane->doItemsLayout();
}

// Runs for a new source, a finished search, changed preferences and a change of the folder shown,
// so it has to be repeatable: the widths, the sort and the selection survive it. Without a
// connection it leaves the columns as they are.
void ViewPaneController::setupColumns()
{
    if (!davClient())
        return;
    // Each set of columns comes back at the widths the user gave it.
    m_columnWidths->setSettingUp(true);
    m_rows.setColumns(m_dataSource->columnData());
    m_columnWidths->setWidths();
    m_columnWidths->setSettingUp(false);
    // The disclosure triangles and the indentation go with the name, not with whichever column is first.
    m_contentPane->setTreePosition(outlineColumn());
    // The sort stays where its key still has a column, else it becomes the first column's own.
    const QList<SortDescriptor> kept = ContentViewHelper::sortDescriptorsForColumns(
        m_rows.tableColumns(), m_chosenSort.isEmpty() ? m_rows.sortDescriptors() : m_chosenSort);
    // Sorts only when the outcome differs from the present sort. m_chosenSort is left alone: a
    // source without the chosen column gets a substitute, and the next one that has the column
    // returns to the choice.
    if (!kept.isEmpty() && kept != m_rows.sortDescriptors()) {
        if (m_rows.rowCount() > 0) {
            const auto noted = selectedTreeViewItems();
            m_rows.sortUsingDescriptors(kept);
            restoreSelectedTreeViewItems(noted);
        } else {
            // With no rows there is nothing to sort and no selection to keep; the descriptors wait
            // for the rows to come.
            m_rows.setSortDescriptors(kept);
        }
    }
    showSortIndicator();
}

// Looks for the display name first and then for the version name, so a list of versions still gets
// its triangles beside a name; with neither, column 0 takes them. The connection's property
// definition supplies the key where there is one, otherwise the tag name does. Needs a connection,
// which setupColumns has checked.
int ViewPaneController::outlineColumn() const
{
    for (const std::string& name : {WebDAV::PropertyNames::DisplayName, WebDAV::PropertyNames::VersionName}) {
        const QString tagName = QString::fromStdString(name);
        const OCPropertyDefPtr definition = davClient()->propertyDefs().tagFromName(tagName);
        const QString keyname =
            definition ? definition->keyname() : OCPropertyDef::keynameForTagName(tagName);
        for (int section = 0; section < m_rows.columnCount(); ++section)
            if (const auto column = m_rows.columnAt(section); column && column->columnid() == keyname)
                return section;
    }
    return 0;
}

// The order matters: rows must exist before one can be selected, and the details follow the
// selection. The toolbar is checked only for a visible pane, so a tab in the background does not
// set it.
void ViewPaneController::refresh()
{
    m_rows.populateAll();
    selectRequested();
    selectFirstWhenListed();
    refreshDetail();
    if (m_delegate && m_view->isVisible())
        m_delegate->validateToolbar();
}

// Differs from takeRequestedSelection in that it also carries out the action the source brought
// along. When the object is not listed yet, both the request and the action stay for the next
// refresh.
bool ViewPaneController::selectRequested()
{
    if (!m_requested)
        return false;
    const QModelIndex index = m_rows.indexForDavObject(m_requested);
    if (!index.isValid())
        return false;
    selectOnly(index);
    int action = m_dataSource->action();
    // Taken off the source before it is performed. An action may open a dialog, during which
    // another refresh can arrive and would find the same action again.
    m_dataSource->setAction(0);
    const auto requested = std::exchange(m_requested, nullptr);
    // An action is meant for documents; for a folder it is dropped and the row is merely selected.
    if (!requested->isDocument() || action == 0)
        return true;
    // A document the user has checked out already opens from its working copy: the question would offer
    // to lock it again.
    if (davClient() && davClient()->isObjectCheckedOutToUs(requested))
        action = 10;
    performAction(action, requested);
    return true;
}

void ViewPaneController::selectOnly(const QModelIndex& index)
{
    m_contentPane->selectionModel()->select(index,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moves the keyboard's row along without touching the selection just made, so the next arrow
    // key starts from this row and not from where the keys were last.
    m_contentPane->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_contentPane->scrollTo(index);
}

// Tells three cases apart: the folder shown is populated afresh, a listed row is repainted and
// repopulated if open, and an object with no row changes nothing in the list. The path, the counts
// and the details are brought up to date in every case, since the object may be shown there.
void ViewPaneController::onDavObjectChanged(const GuiDavObjectPtr& object)
{
    if (!object)
        return;
    const auto noted = selectedTreeViewItems();
    // A listing opened on one of its documents stands for that document, but shows its folder: the folder's
    // change fills it.
    const GuiDavObjectPtr root = m_dataSource->rootDavObject();
    if (m_dataSource->isDavObject(object) || (root && root->isDavObject(object.get()))) {
        setupColumns();
        m_rows.populate();
        // The wait was noted for the root, so the root is what has to be reported, even when the
        // change named the document the listing was opened on.
        loadingChanged(root ? root : object);
    } else if (const QModelIndex index = m_rows.indexForDavObject(object); index.isValid()) {
        // A collapsed folder keeps its children as they were until it is opened again.
        if (m_contentPane->isExpanded(index))
            m_rows.populate(index);
        // The row's own text or picture may have changed although no row came or went, so the
        // visible part is painted again.
        m_contentPane->viewport()->update();
        // The row's "Loading..." ends with the answer to its refresh.
        if (m_rows.itemForIndex(index)->isRefreshing())
            loadingChanged(object);
    }
    if (!takeRequestedSelection())
        restoreSelectedTreeViewItems(noted);
    // Comes after the requested and the earlier selection had their turn, because a list that
    // already has a selection must not lose it to its first row.
    selectFirstWhenListed();
    refreshPathControl();
    showCounts();
    m_detailController->onDavObjectChanged(object);
}

void ViewPaneController::onExpanded(const QModelIndex& index)
{
    const auto item = m_rows.itemForIndex(index);
    if (!item)
        return;
    m_rows.populate(index);
    // Asked afresh at every opening: whether the row still waits for its children is decided now, not
    // left from an earlier opening whose answer has come since. A read the row model queued already is
    // not sent twice (the refresh finds the children current).
    item->requestClientUpdate();
    if (item->isRefreshing())
        beginLoading(item->rootDavObject());
    // An object waiting to be selected may lie in the folder just opened. It then takes the
    // selection and the folder row does not.
    if (takeRequestedSelection())
        return;
    // Opening a folder by its triangle selects nothing by itself. Giving the row the selection
    // lets the arrows and commands act on it, while an existing selection is left in place.
    if (numberOfSelectedRows() == 0) {
        selectOnly(index);
        updateNavBar();
    }
}

void ViewPaneController::beginLoading(const GuiDavObjectPtr& object)
{
    if (m_delegate)
        m_delegate->showProgress(tr("Loading..."));
    // One wait is remembered at a time: a later one takes the place of an earlier one, and
    // loadingChanged then looks out for the later object. An object that is no folder starts the
    // timer too, but showLoadingSheet does nothing for it.
    m_loading = object;
    // The sheet is for a listing never read: a re-read of one on screen goes on behind its rows, which
    // keep the keys (a sheet a second after Back or a tab switch took the next key from the list).
    const auto folder = std::dynamic_pointer_cast<GuiDavFolder>(object);
    if (!folder || !folder->davFolder() || !folder->davFolder()->hasReadChildList())
        m_loadingSheetTimer->start();
}

void ViewPaneController::loadingChanged(const GuiDavObjectPtr& object)
{
    // A listing shown as it arrives is loading until its last part: the folder stays stale until then.
    const auto folder = std::dynamic_pointer_cast<GuiDavFolder>(object);
    // Returning here keeps the progress text and the timer going between the parts of one listing.
    if (folder && folder->needsChildUpdate() && m_loading && m_loading->isDavObject(folder.get()))
        return;
    if (m_delegate)
        m_delegate->hideProgress();
    // An answer for a different object hides the progress text but leaves the awaited listing and
    // its sheet timer as they are. A null object ends the wait, whatever it was for.
    if (!m_loading || !object || m_loading->isDavObject(object.get()))
        endLoading();
}

// Can be called when nothing is loading. It finishes only a sheet this pane started itself,
// because the progress monitor comes from the delegate and may be showing another run.
void ViewPaneController::endLoading()
{
    m_loading = nullptr;
    m_loadingSheetTimer->stop();
    if (std::exchange(m_loadingSheetShown, false))
        if (ProgressMonitor* progress = progressController())
            progress->finish();
}

void ViewPaneController::showLoadingSheet()
{
    // A second look when the delay is over: the listing may have been answered or the pane hidden
    // since, and a sheet opened then would have nothing to end it.
    const auto folder = std::dynamic_pointer_cast<GuiDavFolder>(m_loading);
    ProgressMonitor* progress = progressController();
    // Another run's sheet keeps its own Cancel; a listing that came meanwhile needs none.
    if (!folder || !folder->needsChildUpdate() || !progress || progress->isVisible() || !m_view ||
        !m_view->isVisible())
        return;
    // The monitor keeps this callback and does not belong to the pane, so the callback checks
    // through a guarded pointer that the pane still exists when Cancel is pressed.
    progress->startWithTitle(tr("Loading..."), [pane = QPointer<ViewPaneController>(this)] {
        if (pane)
            pane->cancelLoading();
    });
    progress->setIndeterminate(true);
    progress->setTaskText(folder->baseName());
    m_loadingSheetShown = true;
}

void ViewPaneController::cancelLoading()
{
    // The folder stays unread, to be read again at the next look; the rows that came are kept.
    if (davClient() && davClient()->client())
        if (const auto refresh = davClient()->client()->getRefreshManager())
            refresh->cancelUpdates();
    endLoading();
    if (m_delegate)
        m_delegate->hideProgress();
    // Puts the source's message or the number of selected rows back into the status in place of
    // the loading text.
    showCounts();
}

// Selects the awaited object if it has a row by now and leaves actions to selectRequested. Callers
// use the answer to decide whether the earlier selection still has to be restored.
bool ViewPaneController::takeRequestedSelection()
{
    if (!m_requested)
        return false;
    const QModelIndex index = m_rows.indexForDavObject(m_requested);
    if (!index.isValid())
        return false;
    // Cleared before the row is selected, so the selection signal reports the real rows and not
    // the request.
    m_requested = nullptr;
    selectOnly(index);
    return true;
}

void ViewPaneController::onCollapsed(const QModelIndex& index)
{
    // A selection never disappears into a closed folder: when all of it lay inside, the folder takes it;
    // otherwise the rows now hidden leave it, so no command acts on rows the user cannot see.
    updateNavBar();
    const QModelIndexList rows = m_contentPane->selectionModel()->selectedRows();
    QItemSelection hidden;
    for (const QModelIndex& row : rows) {
        bool inside = false;
        for (QModelIndex parent = row.parent(); parent.isValid() && !inside; parent = parent.parent())
            inside = parent == index.siblingAtColumn(0);
        // One range per row, so the number of ranges can be compared with the number of selected
        // rows below. With x and y inside the folder and z outside it, 2 of 3 are hidden and z
        // stays selected; with x and y alone the folder takes over. An empty selection gives 0 of
        // 0, so there too the folder is selected.
        if (inside)
            hidden.select(row, row);
    }
    if (hidden.size() == rows.size())
        selectOnly(index.siblingAtColumn(0));
    else if (!hidden.isEmpty())
        m_contentPane->selectionModel()->select(hidden,
                                                QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    updateNavBar();
}

// The current source decides how a folder is to be shown and may answer with none, in which case
// the pane stays where it is.
void ViewPaneController::showFolder(const GuiDavFolderPtr& folder)
{
    if (auto dataSource = m_dataSource->dataSourceForFolder(folder))
        setDataSource(dataSource);
}

// Hands over the folder being left as the request, so the parent's list opens with that folder
// selected and the user can go straight back in.
void ViewPaneController::gotoParent()
{
    if (!canViewParent())
        return;
    NorvikLog(3, "Go up a level");
    if (auto parent = m_dataSource->parentDataSource())
        setDataSource(parent, m_dataSource->rootDavObject());
}

// Goes into a level in one of two ways: an item that is itself a data source takes over the pane,
// while another one is opened in place by the Right key, as if the user had pressed it.
void ViewPaneController::drillInto(const TreeViewItemPtr& item)
{
    if (!item)
        return;
    // A level not listed yet gets its first row selected when its rows arrive.
    if (auto dataSource = std::dynamic_pointer_cast<ContentPaneDataSource>(item)) {
        m_contentPane->timeFirstRows(dataSource->title());
        setDataSource(dataSource);
        // Set after setDataSource, which drops the value left by the previous source. The default
        // form stands for the top level of the new list.
        m_drilledInto = DrilledInto{};
    } else if (const QModelIndex index = m_rows.indexForItem(item.get()); index.isValid()) {
        m_contentPane->setCurrentIndex(index);
        m_contentPane->sendEventForKey(Qt::Key_Right);
        // A persistent index, because rows can be added or removed above this one before its
        // children arrive.
        m_drilledInto = DrilledInto{false, QPersistentModelIndex(index)};
    }
    selectFirstWhenListed();
    updateNavBar();
}

void ViewPaneController::selectFirstWhenListed()
{
    if (!m_drilledInto)
        return;
    const QModelIndex parent = m_drilledInto->row;
    // The folder row went away, an object is to be selected there, or the user picked a row with the keys
    // while the list was loading.
    if ((!m_drilledInto->root && !parent.isValid()) || m_requested ||
        (m_drilledInto->root && m_contentPane->selectionModel()->hasSelection())) {
        m_drilledInto.reset();
        return;
    }
    // Nothing listed yet, so the wish stays and is tried again at the next refresh or object
    // change. For the top level the parent is the invalid index, and this counts the outermost
    // rows.
    if (m_rows.rowCount(parent) == 0)
        return;
    m_drilledInto.reset();
    selectOnly(m_rows.index(0, 0, parent));
}

int ViewPaneController::numberOfSelectedRows() const
{
    return int(m_contentPane->selectionModel()->selectedRows().size());
}

QList<TreeViewItemPtr> ViewPaneController::selectedTreeViewItems() const
{
    QModelIndexList rows = m_contentPane->selectionModel()->selectedRows();
    // Qt returns the selected rows in no promised order. Sorting by their place on the screen
    // makes commands, drags and new tabs follow the order the user sees.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return m_contentPane->visualRect(a).top() < m_contentPane->visualRect(b).top();
    });
    QList<TreeViewItemPtr> items;
    for (const QModelIndex& row : rows)
        if (auto item = m_rows.itemForIndex(row))
            items.append(item);
    return items;
}

// Items that no longer have a row are passed over, and when none is left the selection becomes
// empty. The keyboard's row is not moved.
void ViewPaneController::restoreSelectedTreeViewItems(const QList<TreeViewItemPtr>& items)
{
    QItemSelection selection;
    for (const auto& item : items)
        if (const QModelIndex index = m_rows.indexForItem(item.get()); index.isValid())
            selection.select(index, index);
    m_contentPane->selectionModel()->select(selection,
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QList<GuiDavObjectPtr> ViewPaneController::selectedObjects() const
{
    // A waiting request stands in for the whole selection, so a command given before the listing
    // arrives acts on the object the user asked for. That makes it important to drop m_requested
    // whenever the user picks something else.
    if (m_requested)
        return {m_requested};
    QList<GuiDavObjectPtr> objects;
    for (const auto& item : selectedTreeViewItems())
        if (auto object = item->rootDavObject())
            objects.append(object);
    return objects;
}

// The details follow the rows, whereas the delegate gets selectedObjects(), so the two can differ
// while a request waits for its row.
void ViewPaneController::onSelectionChanged()
{
    const auto objects = selectedObjects();
    refreshDetail();
    updateNavBar();
    if (m_delegate) {
        m_delegate->onSelectContentObjects(objects);
        m_delegate->validateToolbar();
    }
}

// Shows the object of a single selected row, and the folder itself when no row or several are
// selected, since the details area describes one object at a time.
void ViewPaneController::refreshDetail()
{
    const QModelIndexList rows = m_contentPane->selectionModel()->selectedRows();
    const auto object =
        rows.size() == 1 ? m_rows.davObjectForIndex(rows.first()) : m_dataSource->rootDavObject();
    m_detailController->setDavObject(object, davClient());
    showCounts();
    setPathControlFromGuiDavObject(object);
    updateNavBar();
}

// False without a root object, or when the root is a document. The arrows for going in and out and
// the path bar are then hidden, as there are no levels to move between.
bool ViewPaneController::isHierarchical() const
{
    const auto root = m_dataSource->rootDavObject();
    return root && root->isCollection();
}

// Needs exactly one row whose item can act as a data source of its own, the kind drillInto shows
// in the whole pane.
bool ViewPaneController::canDrill() const
{
    const QModelIndexList rows = m_contentPane->selectionModel()->selectedRows();
    return rows.size() == 1 &&
           std::dynamic_pointer_cast<ContentPaneDataSource>(m_rows.itemForIndex(rows.first()));
}

// A parent that exists is not enough: the delegate must also agree to show it, so neither the
// arrow nor gotoParent leads to a folder the tab keeps out. Without a delegate there is no way up.
bool ViewPaneController::canViewParent() const
{
    const auto root = m_dataSource->rootDavObject();
    if (!root || !root->isCollection())
        return false;
    const auto parent = root->parent();
    return parent && m_delegate && m_delegate->isObjectDisplayable(parent);
}

void ViewPaneController::updateNavBar()
{
    const QModelIndexList rows = m_contentPane->selectionModel()->selectedRows();
    m_navDrillButton->setEnabled(canDrill());
    m_navOutButton->setEnabled(canViewParent());
    // Rows count in display order, expanded children included.
    const bool single = rows.size() == 1;
    m_navUpButton->setEnabled(single && m_contentPane->indexAbove(rows.first()).isValid());
    m_navDownButton->setEnabled(single && m_contentPane->indexBelow(rows.first()).isValid());
    const bool hierarchical = isHierarchical();
    m_navOutButton->setVisible(hierarchical);
    m_navDrillButton->setVisible(hierarchical);
}

void ViewPaneController::onNavButtonUp()
{
    moveSelectionByKey(Qt::Key_Up);
}

void ViewPaneController::onNavButtonDown()
{
    moveSelectionByKey(Qt::Key_Down);
}

// Sends the list a key press instead of working out the next row here, so expanded children and
// scrolling are handled as they are for the keyboard.
void ViewPaneController::moveSelectionByKey(int key)
{
    // The arrow moves from the selected row, wherever the keyboard's current row was left.
    const QModelIndexList rows = m_contentPane->selectionModel()->selectedRows();
    if (rows.size() == 1)
        m_contentPane->selectionModel()->setCurrentIndex(rows.first(), QItemSelectionModel::NoUpdate);
    m_contentPane->setFocus();
    m_contentPane->sendEventForKey(key);
}

void ViewPaneController::onNavButtonDrill()
{
    const QModelIndexList rows = m_contentPane->selectionModel()->selectedRows();
    if (rows.size() == 1)
        drillInto(m_rows.itemForIndex(rows.first()));
}

// Walks from the object up through its parents and puts each in front, so the cells read from the
// outermost level to the object itself. With no object, no connection or no levels the list stays
// empty and the bar is hidden.
void ViewPaneController::setPathControlFromGuiDavObject(const GuiDavObjectPtr& object)
{
    QList<PathBar::Cell> cells;
    if (object && isHierarchical() && davClient())
        for (GuiDavObjectPtr level = object; level; level = level->parent())
            cells.prepend({level->displayName(), level->url(),
                           davClient()->imageCache().imageForDavObject(level, false)});
    m_pathControl->setCells(cells);
    m_pathControl->setVisible(!cells.isEmpty());
}

// Renews the path alone, by the same rule as refreshDetail: a change to an object may alter a name
// or picture in it without the details needing a new object.
void ViewPaneController::refreshPathControl()
{
    const QModelIndexList rows = m_contentPane->selectionModel()->selectedRows();
    setPathControlFromGuiDavObject(rows.size() == 1 ? m_rows.davObjectForIndex(rows.first())
                                                    : m_dataSource->rootDavObject());
}

// The address of the activated cell is turned back into an object. The last cell may stand for a
// document; the cast then gives null and the pane stays as it is.
void ViewPaneController::onPathControl(const QString& url)
{
    if (!davClient())
        return;
    if (auto folder = std::dynamic_pointer_cast<GuiDavFolder>(davClient()->davObjectFromUrl(url)))
        showFolder(folder);
}

// A source's own message goes first; otherwise the rows are counted, for example "3 selected". A
// request still waiting for its row does not count.
void ViewPaneController::showCounts()
{
    if (!m_delegate)
        return;
    const QString tooltip = m_dataSource->statusTooltip().value_or(QString());
    const QString message =
        m_dataSource->statusMessage().value_or(tr("%1 selected").arg(numberOfSelectedRows()));
    m_delegate->showProgressStatus(message, tooltip);
}

void ViewPaneController::onDataSourceChanged(ContentPaneDataSource*)
{
    refresh();
}

void ViewPaneController::onSearchFinished(SearchResults*)
{
    setupColumns();
}

void ViewPaneController::showProgress(const QString& text)
{
    if (m_delegate)
        m_delegate->showProgress(text);
}

bool ViewPaneController::detailsVisible() const
{
    return !m_detailController->hidden();
}

void ViewPaneController::setDetailsVisible(bool visible)
{
    m_detailView->setHidden(!visible);
    m_detailController->setHidden(!visible);
    // Checked means hidden, the reverse of what one might expect. A click has already toggled the
    // button by itself, and this sets it to match the real state, also when the details were
    // opened or closed by another way.
    m_hideShowButton->setChecked(!visible);
}

// Finds where the controls end: in a bar 600 wide whose last path cell ends at 350, the grip runs
// from 350 for 250 points. The path bar itself is skipped because it fills the rest of the bar,
// and its cells are measured instead. A full bar gives an empty rectangle. The result is in the
// splitter's coordinates, like the points eventFilter compares with it.
QRect ViewPaneController::additionalEffectiveRect() const
{
    // The right-most content: the bar's own controls and the last level the path bar shows.
    int right = 0;
    for (QWidget* child : m_controlBar->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(m_controlBar) || child == m_pathControl ||
            (child->parentWidget() != m_controlBar && child->parentWidget() != m_pathControl))
            continue;
        right = std::max(right, child->mapTo(m_controlBar, QPoint(child->width(), 0)).x());
    }
    const QRect free(right, 0, std::max(0, m_controlBar->width() - right), m_controlBar->height());
    return QRect(m_controlBar->mapTo(m_detailSplitter, free.topLeft()), free.size());
}

bool ViewPaneController::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return GuiActionController::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    // The filter watches two widgets with origins of their own; the splitter's coordinates make
    // their positions comparable with each other and with the divider.
    const QPoint at = static_cast<QWidget*>(watched)->mapTo(m_detailSplitter, mouse->position().toPoint());
    const bool inGrip = additionalEffectiveRect().contains(at);
    switch (type) {
    case QEvent::MouseButtonPress:
        if (!inGrip || mouse->button() != Qt::LeftButton)
            return false;
        // The distance between mouse and divider is kept for the whole drag, so the divider does
        // not jump to the pointer. Pressed at 405 with the divider at 400 gives 5, and moving to
        // 385 then puts the divider at 380.
        m_barGrab = at.y() - m_detailSplitter->dividerPosition();
        return true;
    case QEvent::MouseMove:
        // Once a drag has begun, the position in the grip no longer matters: the moves belong to
        // the divider until the button is released.
        if (!m_barGrab) {
            static_cast<QWidget*>(watched)->setCursor(inGrip ? Qt::SplitVCursor : Qt::ArrowCursor);
            return false;
        }
        m_detailSplitter->dragDivider(at.y() - *m_barGrab);
        return true;
    default:
        if (!m_barGrab)
            return false;
        m_barGrab.reset();
        return true;
    }
}

void ViewPaneController::onHideShow()
{
    showDetails(!detailsVisible());
}

// Remembers where the divider stood when the details close and returns there when they open.
// Without a known position, a splitter 480 high opens them with the divider at 120.
void ViewPaneController::showDetails(bool show)
{
    if (show && m_lastSplitterPosition < 0)
        m_lastSplitterPosition = 0.25 * m_detailSplitter->height();
    const bool wasVisible = detailsVisible();
    setDetailsVisible(show);
    if (show) {
        m_detailSplitter->setDividerPosition(int(m_lastSplitterPosition));
    } else {
        // Closing twice must not count as a new position: the second time the divider already
        // stands at the closed place, and the details would later open there with no height.
        if (wasVisible) {
            m_lastSplitterPosition = m_detailSplitter->dividerPosition();
            NorvikLog(3, "splitterpos={} ({} - {} - {})", m_lastSplitterPosition, m_detailSplitter->height(),
                      ControlBarHeight, int(DetailSplitView::Thickness));
        }
        m_detailSplitter->setDividerPosition(m_detailSplitter->closedPosition());
    }
    // The list has become taller or shorter, so the first selected row may now lie outside it and
    // is brought back into view.
    const QModelIndexList rows = m_contentPane->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        m_contentPane->scrollTo(rows.first());
}

void ViewPaneController::clearSelection()
{
    m_contentPane->clearSelection();
}

// Searches the source's items and not the rows. An item found here may still have no row, which is
// why the callers test the index as well.
TreeViewItemPtr ViewPaneController::itemForDavObject(const GuiDavObjectPtr& object) const
{
    const auto root = m_dataSource->treeViewItem();
    return root && object ? root->findDavObject(object) : nullptr;
}

// --- Double-click, action codes and keys ---

void ViewPaneController::onDoubleClick(bool fromMouse, bool hitRow)
{
    const QList<TreeViewItemPtr> items = selectedTreeViewItems();
    NorvikLog(3, "onDoubleClick: {}, selected={}", fromMouse ? "outline" : "key", items.size());
    if (fromMouse && !hitRow) {
        NorvikLog(3, "onDoubleClick: Did not click on a row");
        return;
    }
    // With several rows selected each folder among them opens in a tab of its own and documents
    // are passed over. The first tab that is refused ends the loop, so a limit on tabs is met once
    // and not for every folder.
    if (items.size() >= 2) {
        for (const auto& item : items)
            if (auto folder = std::dynamic_pointer_cast<ContentPaneDataSource>(item))
                if (!m_delegate || !m_delegate->addTabWithDataSource(folder))
                    return;
        return;
    }
    if (items.isEmpty()) {
        NorvikLog(5, "Didn't click in a row");
        return;
    }
    const auto& item = items.first();
    const auto object = item->rootDavObject();
    NorvikLog(3, "double clicked: {}", object ? object->url().toStdString() : std::string());
    // A folder opens with its first row selected, so the next Return goes on into it.
    if (std::dynamic_pointer_cast<ContentPaneDataSource>(item)) {
        drillInto(item);
        return;
    }
    // Later rules win over earlier ones: the preference comes first, a document checked out to the
    // user is opened for editing instead, and an e-mail goes to Quick Look when that preference is
    // on, even if it is checked out.
    int action = int(PreferenceController::actionOnDoubleClick());
    if (davClient() && davClient()->isObjectCheckedOutToUs(object))
        action = 10;
    if (isDavObjectEmail(object) && PreferenceController::quicklookEmail())
        action = 12;
    performAction(action, object);
    if (const QModelIndex index = m_rows.indexForItem(item.get()); index.isValid())
        m_contentPane->scrollTo(index);
}

// Codes 1 and 2 ask first and differ in the button offered first, Edit for 1 and View for 2. 10
// checks out, 11 downloads, 12 previews and 0 does nothing. Any other code opens the details and
// has the matching action highlighted there.
void ViewPaneController::performAction(int action, const GuiDavObjectPtr& object)
{
    switch (action) {
    case 0:
        return;
    case 1:
        askToDownload(object, false);
        return;
    case 2:
        askToDownload(object, true);
        return;
    case 10:
        checkoutDavobject(object);
        return;
    case 11:
        downloadDavObject(object);
        return;
    case 12:
        onQuicklook(nullptr);
        return;
    default:
        showDetails(true);
        m_detailController->highlightAction(action);
        Q_EMIT detailsRequested(action);
        return;
    }
}

// The question is built from what the user may do with the object: a version can only be viewed,
// an editable document offers both ways, and a document held by someone else or without permission
// explains why editing is missing.
void ViewPaneController::askToDownload(const GuiDavObjectPtr& object, bool viewingIsDefault)
{
    if (!object || !davClient())
        return;
    const QString view = QStringLiteral("Open to View");
    const QString edit = QStringLiteral("Open to Edit");
    const QString cancel = QStringLiteral("Cancel");
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Informational;
    request.objectName = QStringLiteral("askToDownload");
    // Runs parallel to the buttons: 1 views, 0 edits and -1 does nothing. The two lists must
    // change together. With Edit first the answers are 0, 1, -1, so the second button gives 1 and
    // downloads the file.
    QList<int> answers;
    // Being able to check in counts too, because a document the user already holds can be edited
    // without a new lock.
    const bool editable = davClient()->canCheckoutObject(object) || davClient()->canCheckinObject(object);
    if (object->isDocumentVersion()) {
        request.title = QStringLiteral("You are about to open the file.");
        request.buttons = {view, cancel};
        answers = {1, -1};
    } else if (editable) {
        request.title = QStringLiteral("You are about to open the file.");
        request.message =
            QStringLiteral("If you choose edit VelLox will lock the file. Locked files cannot be edited by "
                           "other users until "
                           "checked back in.  Whilst locked other users can still view the file.");
        request.buttons =
            viewingIsDefault ? QStringList{view, edit, cancel} : QStringList{edit, view, cancel};
        answers = viewingIsDefault ? QList<int>{1, 0, -1} : QList<int>{0, 1, -1};
    } else {
        request.title = QStringLiteral("You cannot edit this file.");
        if (object->isCheckedOut()) {
            const QString user = object->checkedOutUser();
            request.message =
                QStringLiteral("This file is checked out to %1. They will need to check it back in "
                               "before you can edit it. If you just want to view the file select "
                               "Open to View.")
                    .arg(user.isEmpty() ? QStringLiteral("another user") : user);
        } else {
            request.message = QStringLiteral("You lack permission to edit this file.");
        }
        request.buttons = {view, cancel};
        answers = {1, -1};
    }
    const auto answer = davClient()->services().alerts->run(request);
    // An index outside the list, such as a dialog closed without a button might give, counts as
    // Cancel.
    const int code = answer.button >= 0 && answer.button < answers.size() ? answers.at(answer.button) : -1;
    if (code == 0)
        checkoutDavobject(object);
    else if (code == 1)
        downloadDavObject(object);
}

void ViewPaneController::viewObjects(const CommandFactory& factory, Gui::GuiActionController* controller)
{
    // Viewing is not keeping a copy: the download preference gates the Download command, not Open to View.
    if (auto command = factory ? factory(controller) : nullptr)
        command->invoke();
}

// Tries the checkout command first. When it is missing or cannot run, a document that can be
// checked in is opened instead, which covers one the user has checked out already. The command is
// given the pane and not the object, so the object should be the selected one.
void ViewPaneController::checkoutDavobject(const GuiDavObjectPtr& object)
{
    const auto& installed = commands();
    auto command = installed.checkout ? installed.checkout(this) : nullptr;
    if (command && command->can()) {
        command->invoke();
        return;
    }
    if (davClient() && davClient()->canCheckinObject(object) && installed.openDocument)
        installed.openDocument(this, {object});
}

void ViewPaneController::downloadDavObject(const GuiDavObjectPtr&)
{
    viewObjects(commands().get, this);
}

// The answer tells the list whether the key was taken. Each case checks its modifiers and returns
// false for other combinations, so these keep their usual meaning in the list.
bool ViewPaneController::performKeyEquivalent(const QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress)
        return false;
    // Leaves out the keypad flag, which Qt sets for the Enter key of the number pad; with it, that
    // key would fail the test for no modifiers below.
    const auto modifiers =
        event.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool command = modifiers & Qt::ControlModifier;
    switch (event.key()) {
    case Qt::Key_Space:
        if (modifiers != Qt::NoModifier)
            return false;
        onQuicklook(nullptr);
        return true;
    case Qt::Key_T:
        if (modifiers != Qt::ControlModifier)
            return false;
        NorvikLog(3, "Cmd-T Add New Tab");
        if (m_delegate)
            m_delegate->addServerTab();
        return true;
    case Qt::Key_A:
        // Ctrl+Shift+A clears the selection. Plain Ctrl+A is handed back, so that the list can
        // handle it as its own key.
        if (!command || !(modifiers & Qt::ShiftModifier))
            return false;
        m_contentPane->clearSelection();
        return true;
    // Ctrl+Down and Ctrl+Up, and the keys of a Linux file manager: Return opens, Alt+Up and Backspace go up.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers != Qt::NoModifier)
            return false;
        // A key has no position that could miss a row, so the call says a row was hit; with an
        // empty selection onDoubleClick still does nothing.
        onDoubleClick(false, true);
        return true;
    case Qt::Key_Down:
        if (!command)
            return false;
        onDoubleClick(false, true);
        return true;
    case Qt::Key_Backspace:
        if (modifiers != Qt::NoModifier)
            return false;
        gotoParent();
        return true;
    case Qt::Key_Up:
        // Any combination that holds Ctrl goes up, while Alt has to be pressed alone.
        if (!command && modifiers != Qt::AltModifier)
            return false;
        NorvikLog(3, "Go up a level");
        gotoParent();
        return true;
    default:
        return false;
    }
}

void ViewPaneController::menuNeedsUpdate(QMenu* menu, const QModelIndex& clicked)
{
    // A click within the selection keeps it, so the menu can act on several rows; a click outside
    // replaces it with the clicked row. A click on no row leaves the selection as it was.
    if (clicked.isValid() && !m_contentPane->selectionModel()->isSelected(clicked))
        if (auto object = m_rows.davObjectForIndex(clicked)) {
            if (m_delegate)
                m_delegate->onSelectContentObjects({object});
            selectOnly(clicked);
        }
    // The delegate fills the menu first and the source then works on the result, so the source can
    // add to or change what is already there.
    if (m_delegate)
        m_delegate->updateContextMenu(menu, this);
    m_dataSource->updateContextMenu(menu, this);
}

// --- Drag and drop ---

void ViewPaneController::startDrag()
{
    auto* runner = dragTaskRunner();
    QList<DavObjectPasteboardWriter> writers;
    // Works from selectedObjects(), so an object still waiting for its row can be what is dragged.
    // The runner is told of each object before the drag starts.
    for (const auto& object : selectedObjects()) {
        NorvikLog(3, "filepromise: pasteboardWriterForItem: {}", object->path());
        writers.append(DavObjectPasteboardWriter(object, runner));
        runner->noteExpectedTask(object);
    }
    Platform::Drag* drag = davClient() ? davClient()->services().drag : nullptr;
    if (writers.isEmpty() || !drag)
        return;
    // Read at each drag: a change in the preferences counts from the next drag on.
    const bool outside = PreferenceController::allowDragOut();
    drag->exec(m_contentPane, DavObjectPasteboardWriter::mimeData(writers, outside),
               Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, outside ? Qt::CopyAction : Qt::IgnoreAction);
    runner->setSessionEnded(true);
}

Qt::DropAction ViewPaneController::validateDrop(const QMimeData* data, Qt::DropActions possible,
                                                const QModelIndex& item, int childIndex)
{
    // A drop between or below the rows has no object of its own and counts for the folder shown.
    // The child index is written to the log but does not influence the answer.
    const auto proposed = item.isValid() ? m_rows.davObjectForIndex(item) : nullptr;
    NorvikLog(3, "{}: {}, index={}", "validateDrop", proposed ? proposed->url() : QStringLiteral("(none)"),
              childIndex);
    // The drop's questions must be seen over whatever program the drag came from.
    if (QWidget* window = m_view->window(); window && window->isVisible()) {
        window->raise();
        window->activateWindow();
    }
    return dropActionFor(data, possible, proposed ? proposed : m_dataSource->rootDavObject());
}

// Checks the destination first, then the kind of data. Objects from the server are answered with a
// move, whatever actions were offered; anything else can only be copied, and only when the drag's
// source allows a copy.
Qt::DropAction ViewPaneController::dropActionFor(const QMimeData* data, Qt::DropActions possible,
                                                 const GuiDavObjectPtr& destination)
{
    const auto& services = dropServices();
    if (!services.isValidDropDestination(destination, davClient()))
        return Qt::IgnoreAction;
    if (services.containsDavObjectsOnServer(data, davClient()))
        return services.canDropLocal(data, destination, davClient()) ? Qt::MoveAction : Qt::IgnoreAction;
    if (possible & Qt::CopyAction)
        return services.canDropExternal(data, destination, davClient()) ? Qt::CopyAction : Qt::IgnoreAction;
    NorvikLog(7, "Drag is not a copy operation");
    return Qt::IgnoreAction;
}

bool ViewPaneController::acceptDrop(const QMimeData* data, const QModelIndex& item, int childIndex)
{
    const auto proposed = item.isValid() ? m_rows.davObjectForIndex(item) : nullptr;
    NorvikLog(3, "acceptDrop: {}, index={}", proposed ? proposed->url() : QStringLiteral("(none)"),
              childIndex);
    // The same fallback as in validateDrop, so the drop lands in the folder the drag was judged
    // by. A source without a root object has nowhere to put it, and the drop is refused.
    const auto destination = proposed ? proposed : m_dataSource->rootDavObject();
    if (!destination)
        return false;
    return dropServices().acceptDrop(data, destination, this, 0);
}

// --- The command controller ---

bool ViewPaneController::addFolderTab(const GuiDavFolderPtr& folder)
{
    return m_delegate && m_delegate->addFolderTab(folder);
}

void ViewPaneController::forceRefresh()
{
    m_dataSource->forceRefresh();
    // The open sub-folders are read again too: what was added below one shows without closing it.
    GuiDavClient* client = davClient();
    if (!client)
        return;
    // A stack of levels still to visit, beginning with the invalid index for the top. Only
    // expanded rows are pushed, so a closed folder is left alone together with everything below
    // it.
    std::vector<QModelIndex> open{QModelIndex()};
    while (!open.empty()) {
        const QModelIndex parent = open.back();
        open.pop_back();
        for (int row = 0; row < m_rows.rowCount(parent); ++row) {
            const QModelIndex index = m_rows.index(row, 0, parent);
            if (!m_contentPane->isExpanded(index))
                continue;
            // A row can be open without being a folder. It is then not read again, but its
            // children are still looked through.
            if (const GuiDavObjectPtr object = m_rows.davObjectForIndex(index);
                object && object->isCollection())
                client->forceChildUpdate(object);
            open.push_back(index);
        }
    }
}

void ViewPaneController::expandFolder(const GuiDavFolderPtr& folder)
{
    if (const auto item = itemForDavObject(folder))
        if (const QModelIndex index = m_rows.indexForItem(item.get()); index.isValid())
            m_contentPane->expand(index);
}

// An object without a row becomes the waiting request and is selected once a listing brings it.
// Passing null clears a request left from before.
void ViewPaneController::selectDavObject(const GuiDavObjectPtr& object)
{
    const auto item = itemForDavObject(object);
    const QModelIndex index = item ? m_rows.indexForItem(item.get()) : QModelIndex();
    if (index.isValid())
        selectOnly(index);
    else
        m_requested = object;
}

void ViewPaneController::focusSelection()
{
    m_contentPane->setFocus(Qt::OtherFocusReason);
}

void ViewPaneController::showDavObject(const GuiDavObjectPtr& object)
{
    if (!object)
        return;
    if (auto dataSource = m_dataSource->dataSourceForFolder(object->parent())) {
        // Set before the source is handed over, because setDataSource reads the object from it
        // when it takes the source.
        dataSource->setSelectedObject(object);
        setDataSource(dataSource);
    }
}

bool ViewPaneController::showingSearchResults() const
{
    return m_dataSource->isSearch();
}

GuiDavObjectPtr ViewPaneController::singleSelectedObjectOnly() const
{
    const auto objects = selectedObjects();
    return objects.size() == 1 ? objects.first() : nullptr;
}

// Two or more selected objects give null and not the folder: a command for one object must not
// quietly act on the container while several rows are marked.
GuiDavObjectPtr ViewPaneController::singleObjectOrContainer() const
{
    const auto objects = selectedObjects();
    if (objects.isEmpty())
        return container();
    return objects.size() == 1 ? objects.first() : nullptr;
}

GuiDavObjectPtr ViewPaneController::container() const
{
    return m_dataSource->rootDavObject();
}

// The folder a command should work in: the one shown when nothing is selected, a selected folder
// itself, or the parent of a selected document. Several objects, or one that is neither folder nor
// document, give null.
GuiDavFolderPtr ViewPaneController::singleCollection() const
{
    const auto objects = selectedObjects();
    if (objects.isEmpty()) {
        const auto root = container();
        return root ? root->asCollection() : nullptr;
    }
    if (objects.size() > 1)
        return nullptr;
    const auto& object = objects.first();
    if (object->isCollection())
        return object->asCollection();
    return object->isDocument() ? object->parent() : nullptr;
}

// Falls back to the folder shown where singleCollection gives null, so with several rows selected
// it still has an answer. It is null only when the source's root is missing or no folder.
GuiDavFolderPtr ViewPaneController::singleCollectionOrContainer() const
{
    if (auto folder = singleCollection())
        return folder;
    const auto root = container();
    return root ? root->asCollection() : nullptr;
}

QWidget* ViewPaneController::mainWindow() const
{
    return m_delegate ? m_delegate->mainWindow() : nullptr;
}

ProgressMonitor* ViewPaneController::progressController() const
{
    return m_delegate ? m_delegate->progressController() : nullptr;
}

// Made at its first use and not in the constructor, because the progress monitor comes from the
// delegate, which is set later. The monitor is handed over this once, while setDavClient keeps the
// connection up to date.
DragTaskRunner* ViewPaneController::dragTaskRunner()
{
    if (!m_dragTaskRunner) {
        m_dragTaskRunner = std::make_unique<DragTaskRunner>(progressController());
        m_dragTaskRunner->setDavClient(davClient());
    }
    return m_dragTaskRunner.get();
}

std::int32_t ViewPaneController::currentAction() const
{
    return m_delegate ? m_delegate->currentAction() : 0;
}

void ViewPaneController::setCurrentAction(std::int32_t action)
{
    if (m_delegate)
        m_delegate->setCurrentAction(action);
}

bool ViewPaneController::canCreateTab() const
{
    return m_delegate && m_delegate->canCreateTab();
}

void ViewPaneController::onQuicklook(QObject*)
{
    // The panel last followed whichever list changed its selection last (another tab, a report, the versions
    // window): it shows this pane's rows.
    if (QuickLookController* quickLook = quickLookController(); quickLook && davClient())
        quickLook->setSelectedObjects(selectedObjects(), davClient());
    if (m_delegate)
        m_delegate->onQuicklook(nullptr);
}

QuickLookController* ViewPaneController::quickLookController() const
{
    return m_delegate ? m_delegate->quickLookController() : nullptr;
}

void ViewPaneController::showProgressStatus(const QString& status, const QString& tooltip)
{
    if (m_delegate)
        m_delegate->showProgressStatus(status, tooltip);
}

void ViewPaneController::hideProgress()
{
    if (m_delegate)
        m_delegate->hideProgress();
}

// Text from a pane in the background is dropped, so it cannot replace what the active tab has in
// the search field.
void ViewPaneController::setQuickSearchText(const QString& text)
{
    if (m_delegate && m_isActive)
        m_delegate->setQuickSearchText(text);
}

void ViewPaneController::goBack()
{
    if (m_delegate)
        m_delegate->onBack();
}

void ViewPaneController::contentSourcePanelResized(ContentPaneDataSource* dataSource)
{
    // A source not shown yet has no panel in the splitter: sizes set now would go to the list and the
    // bottom area, growing the band under the control bar at each call.
    if (!dataSource || dataSource != m_dataSource.get() || !m_panelView->isVisibleTo(m_view))
        return;
    m_panelView->setMinimumHeight(int(dataSource->panelViewMinHeight().value_or(0)));
    if (const auto height = dataSource->panelViewHeight()) {
        QList<int> sizes = m_detailSplitter->sizes();
        const int total = sizes.at(0) + sizes.at(1);
        // A wanted height below the panel's minimum is raised to it. With sizes of 100, 300 and
        // 60, a wanted 150 gives 150, 250 and 60: the list pays for the change and the bottom area
        // stays as it is.
        sizes[0] = std::max(int(*height), int(dataSource->panelViewMinHeight().value_or(0)));
        sizes[1] = std::max(0, total - sizes[0]);
        m_detailSplitter->setSizes(sizes);
        m_detailSplitter->setPanelHeightUntilDrawn(sizes.at(0));
    }
}

// A folder is shown itself and a document inside its parent. The source is made here and not by
// the current one, so this also leads out of a list of search results into the real folder.
void ViewPaneController::showEnclosingFolderForDavObject(const GuiDavObjectPtr& object)
{
    if (!object || !davClient())
        return;
    const GuiDavFolderPtr folder =
        object->isCollection() ? std::dynamic_pointer_cast<GuiDavFolder>(object) : object->parent();
    setDataSource(FolderTreeViewItem::create(davClient(), folder, this), object);
}

bool ViewPaneController::isObjectDisplayable(const GuiDavObjectPtr& object)
{
    return m_delegate && m_delegate->isObjectDisplayable(object);
}

void ViewPaneController::dataSourceTitleDidChange(ContentPaneDataSource*, const QString& title)
{
    if (m_delegate)
        m_delegate->viewPaneTitleDidChange(this, title);
}

void ViewPaneController::dataSourceColumnsDidChange(ContentPaneDataSource* dataSource)
{
    // A source that was replaced may still report. Acting on it would only set up the columns of
    // the present source again.
    if (dataSource == m_dataSource.get())
        setupColumns();
}

void ViewPaneController::dataSourceLocationDidChange(ContentPaneDataSource* dataSource)
{
    // A source the pane no longer shows says nothing of where the tab is.
    if (m_delegate && m_dataSource && m_dataSource.get() == dataSource)
        m_delegate->viewPaneLocationDidChange(this, m_dataSource);
}

} // namespace VelLox::App
