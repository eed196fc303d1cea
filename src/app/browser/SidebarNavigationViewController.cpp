/*
 * Runs one tab: a sidebar of sections beside a content pane, tied together both ways. Selecting an
 * entry asks its section for a data source and hands it to the pane; when the pane reports a new
 * data source, the matching sidebar row is selected and the location recorded. m_isUpdating and
 * m_isAutoSelecting keep selections made by code from being taken for the user's. The widgets are
 * built at the first call of view(), so several methods test for the model or outline first.
 * Requests to the window go through the delegate, which may be null.
 */
#include "app/browser/SidebarNavigationViewController.h"

#include "app/browser/SidePanelModel.h"
#include "app/browser/SidebarNavigationDelegate.h"
#include "app/browser/ViewPaneController.h"
#include "app/dragdrop/PasteboardDropPaste.h"
#include "davclient/client/DavCollection.h"
#include "davclient/client/FileUtils.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/widgets/MenuItems.h"
#include "guilib/widgets/SidePanelOutlineView.h"
#include "platform/Alerts.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include <functional>
#include <mutex>
#include <utility>

namespace VelLox::App {

using namespace VelLox::Gui;

namespace {

// Write permission, as the server's rights number it.
constexpr unsigned WritePermission = 1;

// Runs `action` on a double-click of the object it watches, and takes the click.
class DoubleClickFilter : public QObject
{
public:
    // The filter is a child of the object it watches and is deleted with it, so the caller keeps
    // no pointer.
    DoubleClickFilter(QObject* watched, std::function<void()> action)
        : QObject(watched), m_action(std::move(action))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        m_action();
        return true;
    }

private:
    std::function<void()> m_action;
};

// One factory serves all tabs. It is made at first use, so it does not depend on the order in
// which static objects are initialised. Setting another one affects only tabs whose view is built
// afterwards, as addSections reads it once.
SidebarNavigationViewController::SectionFactory& sectionFactory()
{
    static SidebarNavigationViewController::SectionFactory factory;
    return factory;
}

SidebarNavigationViewController::SearchDataSourceFactory& searchFactory()
{
    static SidebarNavigationViewController::SearchDataSourceFactory factory;
    return factory;
}

// Null for a null object and also for one whose core object is no collection, such as a document.
std::shared_ptr<const DavClient::DavCollection> coreFolder(const GuiDavObjectPtr& folder)
{
    return folder ? std::dynamic_pointer_cast<const DavClient::DavCollection>(folder->davObject()) : nullptr;
}

} // namespace

QString SidebarNavigationViewController::autosaveKey()
{
    // saveDivider, restoreDivider and the watch for a layout reset share this key; changing it
    // would leave the widths stored so far unread.
    return QStringLiteral("NSSplitView Subview Frames SidebarNavigationDivider");
}

QString SidebarNavigationViewController::visibilityChangedNotificationName()
{
    return QStringLiteral("VL_VisibilityChanged");
}

void SidebarNavigationViewController::setSectionFactory(SectionFactory factory)
{
    sectionFactory() = std::move(factory);
}

void SidebarNavigationViewController::setSearchDataSourceFactory(SearchDataSourceFactory factory)
{
    searchFactory() = std::move(factory);
}

bool SidebarNavigationViewController::canSearch()
{
    return bool(searchFactory().make);
}

SidebarNavigationViewController::SidebarNavigationViewController(const Platform::Services& services,
                                                                 QObject* parent)
    : QObject(parent), m_services(services), m_title(QStringLiteral("N/A")),
      m_contentViewController(std::make_unique<ViewPaneController>()),
      m_notificationHandlers(std::make_unique<QObject>())
{
    // Folder listings record themselves in the history the tabs keep.
    static std::once_flag locations;
    // The location factory is shared by the whole process, so the first tab installs it and later
    // ones leave it alone.
    std::call_once(locations, [] {
        FolderTreeViewItem::setLocationFactory(
            [](const GuiDavFolderPtr& folder) { return std::make_shared<Location>(folder, nullptr); });
    });
    m_contentViewController->setDelegate(this);
    m_contentViewController->keepSortUnder(ViewPaneController::contentSortKey());
    // Restored tabs in the background read their folders once they are shown, not all at the start.
    m_contentViewController->setReadsOnlyWhileActive(true);
    // Fires once, one second after the last hover check that accepted an entry, because
    // startDragTimerForItem starts it again each time.
    m_dragTimer.setSingleShot(true);
    m_dragTimer.setInterval(1000);
    connect(&m_dragTimer, &QTimer::timeout, this, [this] {
        // The hovered entry opens, so the drag can go on in the content pane.
        if (m_dragItem.isValid())
            selectRows({rowOfItem(m_sidePanelModel->sectionOfItem(m_dragItem).get(), m_dragItem.row())});
    });
    // Started again at each selection change made by keys, so moving through several entries opens
    // only the one the user comes to rest on.
    m_keyRestTimer.setSingleShot(true);
    m_keyRestTimer.setInterval(KeyRestMs);
    m_keyRestTimer.setObjectName(QStringLiteral("sidebarKeyRestTimer"));
    connect(&m_keyRestTimer, &QTimer::timeout, this, &SidebarNavigationViewController::openKeyedSelection);
}

SidebarNavigationViewController::~SidebarNavigationViewController()
{
    // Gives up the client and the observers of a tab that was never marked closed; their callbacks
    // hold a bare pointer to this object.
    if (!m_isClosed)
        onClosed();
    // The pane's view goes with the pane, out of the splitter, before the splitter goes.
    m_contentViewController.reset();
    delete m_view;
}

void SidebarNavigationViewController::setHasCloseButton(bool hasCloseButton)
{
    if (hasCloseButton == m_hasCloseButton)
        return;
    m_hasCloseButton = hasCloseButton;
    Q_EMIT hasCloseButtonChanged(hasCloseButton);
}

void SidebarNavigationViewController::setDavClient(GuiDavClient* client)
{
    // The guard is compared as well: a new client may lie at the address of a destroyed one, and
    // by then the guard is null, so the new one is still registered.
    if (client == m_davClient && m_clientGuard == client)
        return;
    // Has to come before m_davClient changes, as it unregisters from whichever client the members
    // name.
    unregisterFromClient();
    m_davClient = client;
    m_clientGuard = client;
    registerWithClient();
    // Before the view exists nothing is passed on; loadView hands the current client to the pane
    // itself.
    if (m_loaded)
        m_contentViewController->setDavClient(client);
}

void SidebarNavigationViewController::registerWithClient()
{
    if (!m_davClient)
        return;
    m_davClient->registerForObjectChange(
        this, [this](const Platform::Notification& notification) { onDavClientChange(notification); });
}

void SidebarNavigationViewController::unregisterFromClient()
{
    // A destroyed client leaves m_davClient dangling, which only the guard reveals.
    if (m_davClient && m_clientGuard)
        m_davClient->unregisterForObjectChange(this);
}

QWidget* SidebarNavigationViewController::view()
{
    if (!m_loaded) {
        loadView();
        viewDidLoad();
    }
    return m_view;
}

void SidebarNavigationViewController::loadView()
{
    // Set before anything is built, so that a call of view() made during the building does not
    // start a second one.
    m_loaded = true;
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("SidebarNavigationView"));
    m_view->resize(800, 500);
    auto* layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);

    m_splitView = new QSplitter(Qt::Horizontal, m_view);
    m_splitView->setObjectName(QStringLiteral("SidebarNavigationDivider"));
    m_splitView->setHandleWidth(1);
    layout->addWidget(m_splitView);

    m_panelOutlineView = new SidePanelOutlineView;
    m_panelOutlineView->setAccessibleName(tr("Sidebar"));
    m_panelOutlineView->setObjectName(QStringLiteral("panelOutlineView"));
    m_panelOutlineView->setHeaderHidden(true);
    m_panelOutlineView->setIndentation(14);
    // A long caption keeps its start and its end ("Awaiting…Check In"), as names are told apart by both.
    m_panelOutlineView->setTextElideMode(Qt::ElideMiddle);
    m_panelOutlineView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_panelOutlineView->setFrameShape(QFrame::NoFrame);
    m_panelOutlineView->setMinimumWidth(SidebarMinimumWidth);
    m_panelOutlineView->setMaximumWidth(SidebarMaximumWidth);
    m_panelOutlineView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The outline owns the model, so both go together.
    m_sidePanelModel = new SidePanelModel(m_panelOutlineView);
    m_sidePanelModel->setDropTypes(PasteboardDropPaste::acceptedPasteboardTypes());
    m_sidePanelModel->setDropHandler(
        {[this](const QMimeData* data, int row, const QModelIndex& parent) {
             // Only whether a drop is possible passes through the model; which actions
             // validateDrop answered is lost here.
             return validateDrop(data, parent, row) != Qt::IgnoreAction;
         },
         [this](const QMimeData* data, Qt::DropAction action, int row, const QModelIndex& parent) {
             return acceptDrop(data, action, parent, row);
         },
         [this](const QModelIndex& index, const QString& title) { onItemRenamed(index, title); }});
    m_panelOutlineView->setModel(m_sidePanelModel);
    m_panelOutlineView->setOwner(this);
    // Drops only: rows are never dragged out of the sidebar.
    m_panelOutlineView->setDragDropMode(QAbstractItemView::DropOnly);
    m_panelOutlineView->setAcceptDrops(true);
    m_panelOutlineView->setDropIndicatorShown(true);
    // The view opens no caption editor by itself; a rename has to be started by code.
    m_panelOutlineView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // onClickIndex expands and collapses the headers; a second toggle by the view on a
    // double-click would work against it.
    m_panelOutlineView->setExpandsOnDoubleClick(false);
    m_panelOutlineView->setItemsExpandable(true);
    // Brings the outline's Delete, Backspace and Return keys to eventFilter before the outline
    // handles them.
    m_panelOutlineView->installEventFilter(this);
    connect(m_panelOutlineView, &QAbstractItemView::clicked, this,
            &SidebarNavigationViewController::onClickIndex);
    connect(m_panelOutlineView, &QAbstractItemView::doubleClicked, this,
            &SidebarNavigationViewController::onDoubleClickIndex);
    // Connected after setModel, because that call gives the view a new selection model and a
    // connection to an earlier one would hear nothing.
    connect(m_panelOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SidebarNavigationViewController::onSelectionChanged);

    QWidget* content = m_contentViewController->view();
    // Before the sections: a section selected as the outline fills shows its listing at once, and the
    // listing takes its columns from the connection.
    m_contentViewController->setDavClient(m_davClient);
    m_splitView->addWidget(m_panelOutlineView);
    m_splitView->addWidget(content);
    // Only the sidebar collapses; a wider window widens the content pane.
    m_splitView->setCollapsible(0, true);
    m_splitView->setCollapsible(1, false);
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 1);

    // The order counts: the sections are collected, then filtered, then put into the model. The
    // width is worked out last because it measures the header rows and the widgets placed on them.
    addSections();
    updateEnabledSections();
    reloadOutline();
    const int initialWidth = initialSidebarWidth();
    m_splitView->setSizes({initialWidth, std::max(1, m_view->width() - initialWidth)});
    // Comes after the first width so that stored sizes, where there are any, win.
    restoreDivider();
    connect(m_splitView, &QSplitter::splitterMoved, this, &SidebarNavigationViewController::saveDivider);
    // A double-click on the divider collapses the sidebar, never the content pane.
    new DoubleClickFilter(m_splitView->handle(1), [this] {
        // Sizes of 200 and 599 become 0 and 799, so the content pane takes over the whole width.
        // setSizes emits no splitterMoved, hence the explicit save.
        const QList<int> sizes = m_splitView->sizes();
        m_splitView->setSizes({0, sizes.at(0) + sizes.at(1)});
        saveDivider();
    });
    if (Platform::UserDefaults* defaults = m_services.userDefaults)
        connect(defaults, &Platform::UserDefaults::changed, this, [this, defaults](const QString& key) {
            // The layouts were reset: the sidebar takes its first width now.
            if (key != autosaveKey() || defaults->hasStoredValue(key))
                return;
            // The splitter's total is kept: with 800 in all and a first width of 220, the pane
            // gets 580. The lower bound of 1 keeps the pane from being given nothing in a very
            // narrow view.
            const int width = initialSidebarWidth();
            const int total = m_splitView->sizes().value(0) + m_splitView->sizes().value(1);
            m_splitView->setSizes({width, std::max(1, total - width)});
        });

    m_contextMenu = new QMenu(m_panelOutlineView);
    m_contextMenu->setObjectName(QStringLiteral("SidebarMenu"));
    connect(m_panelOutlineView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex clicked = m_panelOutlineView->indexAt(at);
        updateSidebarMenu(m_contextMenu, clicked);
        // Nothing pops up for a header, for empty space or for a selection across two sections,
        // since updateSidebarMenu leaves the menu empty for them.
        if (m_contextMenu->isEmpty())
            return;
        // The menu and its command's question are about this row: it shows as the highlighted one.
        if (!m_panelOutlineView->selectionModel()->isSelected(clicked))
            m_panelOutlineView->setMenuRow(clicked);
        // Cleared at each opening and set by triggered, so the work posted when the menu hides can
        // tell a chosen command from a dismissed menu.
        m_menuItemChosen = false;
        m_contextMenu->popup(m_panelOutlineView->viewport()->mapToGlobal(at));
    });
    connect(m_contextMenu, &QMenu::triggered, this, [this] { m_menuItemChosen = true; });
    connect(m_contextMenu, &QMenu::aboutToHide, this, [this] {
        // A chosen item's work is posted after the menu has gone, and after this: two rounds later it has
        // run, or stands in its question.
        MenuItems::post(this, [this] {
            MenuItems::post(this, [this] {
                if (m_menuItemChosen)
                    releaseMenuRowWhenAnswered();
                else if (m_panelOutlineView)
                    m_panelOutlineView->clearMenuRow();
            });
        });
    });
}

namespace {

// Calls its work once when the watched window hides, then goes.
class HideWatcher : public QObject
{
public:
    // Being a child of the watched window, the watcher cannot outlive it.
    HideWatcher(QWidget* watched, std::function<void()> done) : QObject(watched), m_done(std::move(done))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide && m_done) {
            // Taking the function out leaves m_done empty, so a further hide event that arrives
            // before the deferred deletion does not run the work twice.
            MenuItems::post(parent(), std::exchange(m_done, {}));
            deleteLater();
        }
        // Never takes the event; the window goes on hiding as usual.
        return false;
    }

private:
    std::function<void()> m_done;
};

} // namespace

// Calls itself again each time a modal window hides, so when one question leads to another the row
// stays marked until none is left.
void SidebarNavigationViewController::releaseMenuRowWhenAnswered()
{
    if (!m_panelOutlineView)
        return;
    // The chosen command's question is still up: the row stays marked until it is answered.
    if (QWidget* question = QApplication::activeModalWidget()) {
        // The tab may be gone by the time the question is answered; the pointer is null then and
        // nothing is called.
        const QPointer<SidebarNavigationViewController> self(this);
        new HideWatcher(question, [self] {
            if (self)
                self->releaseMenuRowWhenAnswered();
        });
        return;
    }
    m_panelOutlineView->clearMenuRow();
}

int SidebarNavigationViewController::initialSidebarWidth() const
{
    // Wide enough for every section title with its badges, so none starts elided ("Awaiting First Check
    // In"); within the sidebar's limits.
    int needed = SidebarInitialWidth;
    if (m_sidePanelModel && m_panelOutlineView) {
        const int indent = m_panelOutlineView->rootIsDecorated() ? m_panelOutlineView->indentation() : 0;
        // The scroll bar a longer list brings up takes its width from the rows.
        const int scrollBar = m_panelOutlineView->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                                  ? 0
                                  : m_panelOutlineView->style()->pixelMetric(QStyle::PM_ScrollBarExtent,
                                                                             nullptr, m_panelOutlineView);
        for (int row = 0; row < m_sidePanelModel->rowCount(); ++row) {
            const QModelIndex header = m_sidePanelModel->index(row, 0);
            const QWidget* view = m_panelOutlineView->indexWidget(header);
            // A header with a widget of its own is measured by that widget, as the model gives no
            // text or image for such a row. With an indent of 14, a width of 180, a scroll bar of
            // 15 and no frame, the row needs 14 + 180 + 15 + 0 + 2 = 211.
            const int width =
                view ? view->sizeHint().width() : m_panelOutlineView->sizeHintForIndex(header).width();
            // Two points spare: text widths are rounded.
            needed = std::max(needed, indent + width + scrollBar + m_panelOutlineView->frameWidth() * 2 + 2);
        }
    }
    return std::clamp(needed, int(SidebarMinimumWidth), int(SidebarMaximumWidth));
}

void SidebarNavigationViewController::viewDidLoad()
{
    // Every section starts expanded.
    m_panelOutlineView->expandToDepth(0);
}

void SidebarNavigationViewController::restoreDivider()
{
    if (!m_services.userDefaults)
        return;
    QList<int> sizes;
    for (const QVariant& size : m_services.userDefaults->value(autosaveKey()).toList())
        sizes.append(size.toInt());
    // A list of another length is ignored. With nothing stored the list is empty, 0 differs from
    // the splitter's 2 parts, and the first width stays.
    if (sizes.size() == m_splitView->count())
        m_splitView->setSizes(sizes);
}

void SidebarNavigationViewController::saveDivider()
{
    if (!m_services.userDefaults)
        return;
    QVariantList sizes;
    for (int size : m_splitView->sizes())
        sizes.append(size);
    m_services.userDefaults->setValue(autosaveKey(), sizes);
}

// Keeps disabled sections too, since updateEnabledSections asks again later and may then show
// them. Null data sources are skipped, which lets the code above and below use a section's
// dataSource() untested.
void SidebarNavigationViewController::addSections()
{
    if (sectionFactory())
        for (auto& dataSource : sectionFactory()(m_davClient, *this))
            if (dataSource)
                m_availableSections.append(std::make_shared<SidePanelSection>(std::move(dataSource)));
    observeSections();
}

void SidebarNavigationViewController::observeSections()
{
    Platform::NotificationCenter* center = m_services.notificationCenter;
    if (!center)
        return;
    // The window's visibility switches rebuild the tab whatever sections it has.
    const QString visibility = visibilityChangedNotificationName();
    // The observer is registered under m_notificationHandlers rather than this tab, an object that
    // onClosed replaces.
    center->addObserver(m_notificationHandlers.get(), visibility, nullptr,
                        [this](const Platform::Notification&) { onVisibilityChanged(); });
    // One observer per name is enough, as onSectionNotification goes through all sections with
    // that name itself. The first section's reaction is used for each of them, so sections that
    // share a name have to agree on it. Starting with the visibility name keeps that notification
    // from being handled twice.
    QSet<QString> observed{visibility};
    for (const auto& section : m_availableSections) {
        const QString name = section->dataSource()->observedNotification();
        if (name.isEmpty() || observed.contains(name))
            continue;
        observed.insert(name);
        const auto reaction = section->dataSource()->notificationReaction();
        center->addObserver(
            m_notificationHandlers.get(), name, nullptr,
            [this, reaction, name](const Platform::Notification&) { onSectionNotification(reaction, name); });
    }
}

void SidebarNavigationViewController::onSectionNotification(
    SidePanelSectionDataSource::NotificationReaction reaction, const QString& name)
{
    using Reaction = SidePanelSectionDataSource::NotificationReaction;
    if (reaction == Reaction::VisibilityChanged) {
        onVisibilityChanged();
        return;
    }
    // Looping over a copy keeps the loop valid should a reload lead to a change of the list.
    const QList<SidePanelSectionPtr> sections = m_availableSections;
    for (const auto& section : sections) {
        if (section->dataSource()->observedNotification() != name)
            continue;
        if (reaction == Reaction::ReloadLocalFiles) {
            // Disabled sections are reloaded as well, so one that updateEnabledSections turns on
            // below already has current entries.
            section->dataSource()->reload();
            section->refresh();
        } else if (m_enabledSections.contains(section)) {
            // The refresh comes first because the model's reloadSection compares the new number of
            // items with the one the view knows. A disabled section has no rows and is left alone.
            section->refresh();
            reloadSection(section.get());
        }
    }
    if (reaction == Reaction::ReloadLocalFiles) {
        updateEnabledSections();
        reloadOutline();
    }
}

// Brings one section up to date without opening anything. The data source is identified by its
// address; a disabled or unknown one has no effect.
void SidebarNavigationViewController::refreshSection(const SidePanelSectionDataSource* dataSource)
{
    for (const auto& section : m_enabledSections) {
        if (section->dataSource().get() != dataSource)
            continue;
        section->refresh();
        // Removing rows can change the selection, and so does putting it back; with the flag set,
        // onSelectionChanged takes neither for a choice of the user.
        m_isUpdating = true;
        const QList<int> selected = selectedRows();
        reloadSection(section.get());
        // The selection is restored by row number, not by entry: if row 4 was selected, row 4 is
        // selected again whatever it holds now, and numbers past the end are dropped.
        if (selectedRows() != selected)
            selectRows(selected);
        m_isUpdating = false;
    }
}

// Keeps the order of m_availableSections, which is therefore the order of the sections in the
// sidebar.
void SidebarNavigationViewController::updateEnabledSections()
{
    m_enabledSections.clear();
    for (const auto& section : m_availableSections)
        if (section->dataSource()->isEnabled())
            m_enabledSections.append(section);
}

void SidebarNavigationViewController::reloadOutline()
{
    if (!m_sidePanelModel)
        return;
    // A full reload keeps each section's expansion; a section shown for the first time is expanded.
    QSet<const SidePanelSection*> collapsed;
    // Read before setSections, whose model reset makes the view forget what was expanded. The
    // collapsed sections are noted rather than the expanded ones, so that a section not in the
    // model yet counts as expanded.
    for (const auto& section : m_sidePanelModel->sections())
        if (!m_panelOutlineView->isExpanded(m_sidePanelModel->indexForSection(section.get())))
            collapsed.insert(section.get());
    m_sidePanelModel->setSections(m_enabledSections);
    for (const auto& section : m_enabledSections)
        if (!collapsed.contains(section.get()))
            m_panelOutlineView->expand(m_sidePanelModel->indexForSection(section.get()));
    // The reset also discards the widgets on the rows and the model's record of them, so they are
    // all placed again.
    updateRowViews();
}

void SidebarNavigationViewController::reloadSection(const SidePanelSection* section)
{
    if (m_sidePanelModel)
        m_sidePanelModel->reloadSection(section);
    updateRowViews();
}

// Asks the sections for the widget of every header and entry again and places what they answer.
// The view owns a placed widget and deletes it when another takes its row, so a section has to
// answer a new widget at each call.
void SidebarNavigationViewController::updateRowViews()
{
    if (!m_sidePanelModel || !m_panelOutlineView)
        return;
    const auto place = [this](const QModelIndex& index, QWidget* view) {
        // The model is told as well, so that it stops giving text and image for the row, which
        // would otherwise show beneath the widget; a null view turns them on again.
        m_sidePanelModel->setHasView(index, view != nullptr);
        m_panelOutlineView->setIndexWidget(index, view);
        // Without this the widget would keep the mouse events, and a click on it would not reach
        // the row below.
        if (view)
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
    };
    for (int row = 0; row < m_sidePanelModel->rowCount(); ++row) {
        const QModelIndex header = m_sidePanelModel->index(row, 0);
        const auto section = m_sidePanelModel->sectionAt(header);
        place(header, section->dataSource()->viewForTitle());
        for (int item = 0; item < m_sidePanelModel->rowCount(header); ++item)
            place(m_sidePanelModel->index(item, 0, header), section->dataSource()->viewForIndex(item));
    }
}

void SidebarNavigationViewController::onClickIndex(const QModelIndex& index)
{
    if (!index.isValid() || !m_sidePanelModel)
        return;
    // A click on the entry the keys left selected opens it at once.
    if (m_keyRestTimer.isActive())
        openKeyedSelection();
    if (m_sidePanelModel->sectionAt(index)) {
        // For a header a click means only expand or collapse; sections get onClick for their
        // entries alone.
        m_panelOutlineView->setExpanded(index, !m_panelOutlineView->isExpanded(index));
        return;
    }
    // Opening an entry in the pane is not done here: that follows from the selection change. This
    // call is for what a section does in addition on a click.
    if (const auto section = m_sidePanelModel->sectionOfItem(index))
        section->dataSource()->onClick(index.row(), actionController());
}

void SidebarNavigationViewController::onDoubleClickIndex(const QModelIndex& index)
{
    if (const auto section = m_sidePanelModel ? m_sidePanelModel->sectionOfItem(index) : nullptr)
        section->dataSource()->onDoubleClick(index.row(), actionController());
}

// Leaves the menu empty when the rows offer no command in common, which the caller takes as a sign
// to show none.
void SidebarNavigationViewController::updateSidebarMenu(QMenu* menu, const QModelIndex& clicked)
{
    menu->clear();
    if (!clicked.isValid() || !m_sidePanelModel)
        return;
    const QItemSelectionModel* selection = m_panelOutlineView->selectionModel();
    QModelIndexList rows;
    // A click inside the selection means all selected rows, a click outside it only the clicked
    // one; the selection itself is not touched.
    if (selection->isSelected(clicked)) {
        // Gathered in the order of the visible rows, because the selection model may list rows in
        // another order and updateContextMenu expects ascending indexes.
        const QList<QModelIndex> visible = visibleRows();
        for (const QModelIndex& row : visible)
            if (selection->isSelected(row))
                rows.append(row);
    } else {
        rows.append(clicked);
    }
    SidePanelSectionPtr recorded;
    QList<int> indexes;
    for (const QModelIndex& row : rows) {
        const auto section = m_sidePanelModel->sectionOfItem(row);
        // Headers have no section as items and are passed over.
        if (!section)
            continue;
        if (recorded && section != recorded) {
            // Entries of two sections share no command.
            recorded = nullptr;
            break;
        }
        recorded = section;
        indexes.append(row.row());
    }
    if (recorded)
        recorded->dataSource()->updateContextMenu(menu, indexes, m_panelOutlineView, actionController());
}

// True means the key is used up, false lets the outline handle it.
bool SidebarNavigationViewController::handleDeleteKey()
{
    NorvikLog(3, "Delete key pressed...");
    if (!m_panelOutlineView)
        return false;
    const QModelIndexList selected = m_panelOutlineView->selectionModel()->selectedRows();
    // With several rows selected, only the first one the selection model lists is offered for
    // removal. With none, the invalid index has no section and the method ends below.
    const QModelIndex row = selected.isEmpty() ? QModelIndex() : selected.first();
    const auto section = m_sidePanelModel->sectionOfItem(row);
    if (!section)
        return false;
    const auto& source = section->dataSource();
    // An entry that cannot be removed still uses up the key, so nothing else acts on it.
    if (!source->canDelete(row.row()) || !m_services.alerts)
        return true;
    Platform::AlertRequest request;
    request.title = QStringLiteral("Remove from Favourites?");
    request.message = QStringLiteral("Do you want to remove \"%1\" from your favourites?")
                          .arg(source->titleForIndex(row.row()));
    // The order matters: the answer is the position in this list, and 0 is the one that deletes.
    request.buttons = {QStringLiteral("Remove"), QStringLiteral("Cancel")};
    request.objectName = QStringLiteral("RemoveFavouriteAlert");
    if (m_services.alerts->run(request).button == 0)
        source->deleteItemAtIndex(row.row());
    return true;
}

bool SidebarNavigationViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: the outline also reports while it is being destroyed.
    if (event->type() == QEvent::ShortcutOverride && watched == m_panelOutlineView) {
        // The main window holds Del and Backspace as Move to Trash, which acts on the content pane's
        // selection: in the sidebar the keys are the sidebar's own.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            // Accepting a ShortcutOverride tells Qt that the widget wants the key itself. The
            // window's shortcut then does not fire, and the key arrives as the ordinary press
            // handled below.
            key->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && watched == m_panelOutlineView) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys of an open caption editor go to the editor, not here.
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)
            return handleDeleteKey();
        // Return acts on the row with the keyboard focus as a click on it does: it opens its folder.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() &
              (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier)))
            return openCurrentRow();
    }
    return QObject::eventFilter(watched, event);
}

bool SidebarNavigationViewController::openCurrentRow()
{
    const QModelIndex current = m_panelOutlineView->currentIndex();
    if (!current.isValid() || !m_sidePanelModel)
        return false;
    // The entry is opened right here; a timer left running would open it a second time.
    m_keyRestTimer.stop();
    if (!m_sidePanelModel->sectionAt(current)) {
        // Selected afresh, so that a row already selected shows its folder again.
        QItemSelectionModel* selection = m_panelOutlineView->selectionModel();
        // It is selectionChanged that opens an entry, and selecting a row that is already selected
        // emits none; clearing first makes the next call a real change.
        selection->clearSelection();
        selection->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    onClickIndex(current);
    return true;
}

void SidebarNavigationViewController::onItemRenamed(const QModelIndex& index, const QString& title)
{
    if (const auto section = m_sidePanelModel->sectionOfItem(index)) {
        section->dataSource()->renameItemAtIndex(index.row(), title);
        // The new title is read back from the data source rather than taken from the editor, so if
        // the source keeps the old name, the row shows the old name again.
        section->refresh();
        reloadSection(section.get());
    }
}

// Tells whether resting a drag on the row may open it. That holds only for a position on an entry,
// not between entries (`child` of 0 or more), and only for data in one of the accepted types.
bool SidebarNavigationViewController::canDragIntoItem(const QMimeData* data, const QModelIndex& proposed,
                                                      int child) const
{
    const auto section = m_sidePanelModel->sectionOfItem(proposed);
    if (child >= 0 || !section || !data)
        return false;
    bool typed = false;
    for (const QString& type : m_sidePanelModel->mimeTypes())
        typed = typed || data->hasFormat(type);
    if (!typed)
        return false;
    // An entry that is the only one selected is already shown in the pane, so there is nothing to
    // open.
    const QModelIndexList selected = m_panelOutlineView->selectionModel()->selectedRows();
    if (selected.size() == 1 && selected.first() == proposed)
        return false;
    return section->dataSource()->canDragIntoIndex(proposed.row());
}

// Passes the question to the section under the drag: an entry by its index, a header as -1. The
// empty area below the rows belongs to no section and takes no drop.
bool SidebarNavigationViewController::canDropOntoItem(const QMimeData* data, const QModelIndex& proposed,
                                                      int child) const
{
    if (auto section = m_sidePanelModel->sectionOfItem(proposed))
        return section->dataSource()->canDropOntoIndex(proposed.row(), child, data);
    if (auto section = m_sidePanelModel->sectionAt(proposed))
        return section->dataSource()->canDropOntoIndex(-1, child, data);
    return false;
}

Qt::DropActions SidebarNavigationViewController::validateDrop(const QMimeData* data, const QModelIndex& proposed,
                                                              int child)
{
    if (!m_sidePanelModel)
        return Qt::IgnoreAction;
    // Opening by hovering comes first. Such an entry is reported as a target even if it takes no
    // drop itself, since a refusal would end the hover; acceptDrop checks again.
    if (canDragIntoItem(data, proposed, child)) {
        startDragTimerForItem(proposed);
        return Qt::CopyAction | Qt::MoveAction;
    }
    // The drag has moved on to a row that does not open, so the entry it rested on before must not
    // open either.
    cancelDragTimer();
    return canDropOntoItem(data, proposed, child) ? Qt::LinkAction : Qt::IgnoreAction;
}

bool SidebarNavigationViewController::acceptDrop(const QMimeData* data, Qt::DropAction action,
                                                 const QModelIndex& proposed, int child)
{
    cancelDragTimer();
    // Asked again, because validateDrop also says yes to entries that only open under a resting
    // drag.
    if (!m_sidePanelModel || !canDropOntoItem(data, proposed, child))
        return false;
    if (auto section = m_sidePanelModel->sectionOfItem(proposed))
        return section->dataSource()->dropOntoIndex(proposed.row(), child, data, action);
    if (auto section = m_sidePanelModel->sectionAt(proposed))
        return section->dataSource()->dropOntoIndex(-1, child, data, action);
    return false;
}

void SidebarNavigationViewController::startDragTimerForItem(const QModelIndex& item)
{
    // Kept as a persistent index: it follows the entry when rows move and turns invalid when the
    // entry is removed, which the timer's handler tests for.
    m_dragItem = item;
    m_dragTimer.start();
}

void SidebarNavigationViewController::cancelDragTimer()
{
    m_dragTimer.stop();
    m_dragItem = QPersistentModelIndex();
}

void SidebarNavigationViewController::sidePanelDraggingExited(SidePanelOutlineView*, QDragLeaveEvent*)
{
    // Without this the entry last hovered would still open after the drag had left the sidebar.
    cancelDragTimer();
}

// Relies on the order in which the section factory answers its sections. If this one is disabled,
// indexForSection gives an invalid index, and expand() ignores that.
void SidebarNavigationViewController::expandFavourites()
{
    // The favourites are the second section.
    if (m_availableSections.size() > 1 && m_sidePanelModel)
        m_panelOutlineView->expand(m_sidePanelModel->indexForSection(m_availableSections.at(1).get()));
}

// Defines the row numbers that selectedRows, selectRows and rowOfItem use: headers and the items
// of expanded sections, counted from the top. With a collapsed section of 3 items above an
// expanded one of 2, the headers are rows 0 and 1 and the items rows 2 and 3. Expanding or
// collapsing a section shifts the numbers, so they must not be kept across that.
QList<QModelIndex> SidebarNavigationViewController::visibleRows() const
{
    QList<QModelIndex> rows;
    if (!m_sidePanelModel)
        return rows;
    for (int section = 0; section < m_sidePanelModel->rowCount(); ++section) {
        const QModelIndex header = m_sidePanelModel->index(section, 0);
        rows.append(header);
        if (m_panelOutlineView->isExpanded(header))
            for (int item = 0; item < m_sidePanelModel->rowCount(header); ++item)
                rows.append(m_sidePanelModel->index(item, 0, header));
    }
    return rows;
}

// Selected items inside a collapsed section are not counted, as they have no row number.
QList<int> SidebarNavigationViewController::selectedRows() const
{
    QList<int> selected;
    if (!m_panelOutlineView)
        return selected;
    const QList<QModelIndex> rows = visibleRows();
    const QItemSelectionModel* selection = m_panelOutlineView->selectionModel();
    for (int row = 0; row < rows.size(); ++row)
        if (selection->isSelected(rows.at(row)))
            selected.append(row);
    return selected;
}

// Replaces the whole selection; an empty list clears it, and numbers out of range are skipped.
// Unless the caller has set one of the two flags, the change opens the entry just as a click
// would.
void SidebarNavigationViewController::selectRows(const QList<int>& rows)
{
    if (!m_panelOutlineView)
        return;
    const QList<QModelIndex> visible = visibleRows();
    QItemSelection selection;
    for (int row : rows)
        if (row >= 0 && row < visible.size())
            selection.select(visible.at(row), visible.at(row));
    m_panelOutlineView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
    // Headers cannot be selected: a selection of only headers has no index.
    if (const QModelIndexList chosen = selection.indexes(); !chosen.isEmpty())
        m_panelOutlineView->selectionModel()->setCurrentIndex(chosen.last(), QItemSelectionModel::NoUpdate);
}

// Gives -1 when the section is collapsed or not shown, for its items have no visible row then.
int SidebarNavigationViewController::rowOfItem(const SidePanelSection* section, int index) const
{
    const QList<QModelIndex> rows = visibleRows();
    for (int row = 0; row < rows.size(); ++row)
        if (m_sidePanelModel->sectionOfItem(rows.at(row)).get() == section && rows.at(row).row() == index)
            return row;
    return -1;
}

void SidebarNavigationViewController::onSelectionChanged(const QItemSelection& selected,
                                                         const QItemSelection& deselected)
{
    if (m_isUpdating || m_isAutoSelecting)
        return;
    if (m_panelOutlineView && m_panelOutlineView->isHandlingKey()) {
        // Only the first step of a run of keys records what was selected before. Going from A over
        // B to C keeps A; recording each step would leave B, and openSelection would then put back
        // the wrong row.
        if (!m_keyRestTimer.isActive())
            m_selectionBeforeKeys = deselected;
        m_keyRestTimer.start();
        return;
    }
    // A choice not made by keys opens at once, and the entry the keys had reached must not open
    // after it.
    m_keyRestTimer.stop();
    openSelection(selected, deselected);
}

void SidebarNavigationViewController::openKeyedSelection()
{
    m_keyRestTimer.stop();
    if (!m_panelOutlineView || !m_sidePanelModel)
        return;
    // Passes the whole present selection, not just the last change, since the changes of the
    // single key steps were never opened. Taking m_selectionBeforeKeys out leaves it empty for the
    // next run.
    openSelection(m_panelOutlineView->selectionModel()->selection(), std::exchange(m_selectionBeforeKeys, {}));
}

void SidebarNavigationViewController::openSelection(const QItemSelection& selected,
                                                    const QItemSelection& deselected)
{
    // Entries of sections that open in tabs open there; this tab's selection stays as it was.
    for (const QModelIndex& index : selected.indexes()) {
        const auto section = m_sidePanelModel->sectionOfItem(index);
        if (!section || !section->dataSource()->opensInTab())
            continue;
        // Undoing the selection emits selectionChanged twice more; the flag keeps those signals
        // from opening the old entry again.
        m_isUpdating = true;
        QItemSelectionModel* selection = m_panelOutlineView->selectionModel();
        selection->select(selected, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        selection->select(deselected, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_isUpdating = false;
        // The delegate answers null when no tab may be opened; the selection has been put back by
        // then, so this tab is unchanged in either case.
        if (auto dataSource = section->dataSource()->contentPaneDataSourceForIndex(
                index.row(), m_contentViewController.get());
            dataSource && m_delegate)
            if (auto* tab = m_delegate->addTabWithDataSource(dataSource))
                tab->expandFavourites();
        // Ends at the first entry of such a section, so selecting several of them opens one tab,
        // not one for each.
        return;
    }
    // Back and Forward do not pass here: the row for the place they reach is selected under
    // m_isAutoSelecting, so the forward locations survive.
    if (!selected.isEmpty())
        m_locationHistory.clearForwardLocations();
    const QModelIndexList rows = m_panelOutlineView->selectionModel()->selectedRows();
    // With several entries selected, or none, the pane keeps what it shows.
    if (rows.size() != 1)
        return;
    const auto section = m_sidePanelModel->sectionOfItem(rows.first());
    if (!section)
        return;
    if (auto dataSource = section->dataSource()->contentPaneDataSourceForIndex(rows.first().row(),
                                                                               m_contentViewController.get()))
        setDataSource(dataSource);
}

void SidebarNavigationViewController::setTitle(const QString& title)
{
    // The signal goes out only for a real change, and after the member is set, so a slot that
    // reads the title gets the new one.
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT titleChanged(title);
}

void SidebarNavigationViewController::setIsProcessing(bool processing)
{
    if (processing == m_isProcessing)
        return;
    m_isProcessing = processing;
    Q_EMIT isProcessingChanged(processing);
}

void SidebarNavigationViewController::setIsActive(bool active)
{
    m_isActive = active;
    // The pane was told to read only while active, so this is also what lets a restored tab in the
    // background read its folder.
    m_contentViewController->setIsActive(active);
    // The window has one status line for all tabs; a tab coming to the front puts its own kept
    // text there.
    updateStatus();
}

void SidebarNavigationViewController::updateStatus()
{
    if (m_isActive && m_delegate)
        m_delegate->showProgressStatus(m_statusMessage, m_statusTooltip);
}

void SidebarNavigationViewController::setIsClosed(bool closed)
{
    if (closed == m_isClosed)
        return;
    // Set before onClosed runs, so the destructor does not close the tab a second time.
    m_isClosed = closed;
    if (closed)
        onClosed();
}

void SidebarNavigationViewController::onClosed()
{
    m_notificationHandlers = std::make_unique<QObject>();
    if (m_services.notificationCenter)
        m_services.notificationCenter->removeObserver(this);
    // Has to come before the two members are cleared, as it needs them to reach the client.
    unregisterFromClient();
    // From here on the methods that test m_davClient, such as gotoUrl and onDavClientChange, do
    // nothing.
    m_davClient = nullptr;
    m_clientGuard = nullptr;
}

void SidebarNavigationViewController::setDataSource(const ContentPaneDataSourcePtr& dataSource)
{
    if (!dataSource)
        return;
    // The pane becomes the delegate before it shows the data source, so whatever the source
    // reports while being shown already has a receiver.
    dataSource->setDelegate(m_contentViewController.get());
    m_contentViewController->setDataSource(dataSource);
}

ContentPaneDataSourcePtr SidebarNavigationViewController::dataSource() const
{
    return m_contentViewController->dataSource();
}

void SidebarNavigationViewController::showFolder(const GuiDavFolderPtr& folder, const GuiDavObjectPtr& object,
                                                 int action)
{
    if (!folder)
        return;
    auto item = FolderTreeViewItem::create(m_davClient, folder, m_contentViewController.get());
    // The object to select and the action are stored in the item before the pane receives it, so
    // they are in place when the listing is shown.
    item->setSelectedObject(object);
    item->setAction(action);
    setDataSource(item);
}

void SidebarNavigationViewController::gotoUrl(const QString& url)
{
    const GuiDavObjectPtr object = m_davClient ? m_davClient->davObjectFromUrl(url) : nullptr;
    if (!object)
        return;
    showFolder(object->asCollection(), object->asDocument(), 0);
}

void SidebarNavigationViewController::showSearchDataSource(
    const std::shared_ptr<DavClient::SavedSearch>& search, const GuiDavFolderPtr& folder, bool run)
{
    if (!canSearch() || !folder)
        return;
    auto dataSource = searchFactory().make(m_davClient, folder, m_contentViewController.get(), search);
    if (!dataSource)
        return;
    setDataSource(dataSource);
    // Started only once the pane shows the data source. Starting is an optional part of the
    // factory; without it the search is shown but not run from here.
    if (run && searchFactory().startSearch)
        searchFactory().startSearch(dataSource);
}

void SidebarNavigationViewController::showSearch(const std::shared_ptr<DavClient::SavedSearch>& search,
                                                 const GuiDavFolderPtr& folder)
{
    showSearchDataSource(search, folder, false);
}

void SidebarNavigationViewController::setupSearch(const std::shared_ptr<DavClient::SavedSearch>& search,
                                                  bool run)
{
    // The folder shown is the fallback; it stays when the search has no scope and when the scope
    // no longer names a folder.
    GuiDavFolderPtr folder = m_contentViewController->singleCollectionOrContainer();
    // A view saved in a folder runs there, whatever is shown; one whose folder is gone runs in the folder
    // shown.
    if (search && !search->getScope().empty() && m_davClient) {
        const QString scope = QString::fromStdString(search->getScope());
        if (auto saved =
                std::dynamic_pointer_cast<GuiDavFolder>(m_davClient->davObjectFromUrlIfExists(scope)))
            folder = saved;
        else
            NorvikLog(7, "{}: the folder {} of the view is gone", __func__, scope);
    }
    showSearchDataSource(search, folder, run);
}

void SidebarNavigationViewController::onQuickSearch(const QString& text)
{
    // An empty text leaves the pane as it is rather than ending a search that is shown.
    if (text.isEmpty() || !canSearch() || !m_davClient || !m_davClient->client())
        return;
    const GuiDavFolderPtr folder = m_contentViewController->singleCollectionOrContainer();
    NorvikLog(3, "{}: Quicksearch {}", __func__, folder ? folder->description() : QStringLiteral("(null)"));
    std::shared_ptr<DavClient::SavedSearch> search;
    // Creating the search may throw; the error is logged and the pane keeps its contents, so
    // nothing escapes into the caller.
    try {
        search = m_davClient->client()->createQuickSearch(text.toStdString());
    } catch (const std::exception& error) {
        NorvikLog(9, "{}: {}", __func__, error.what());
        return;
    }
    if (!search)
        return;
    search->setResultLimit(PreferenceController::searchResultCount());
    // A null folder is turned away by the called method. With false as the last argument,
    // startSearch is not called here.
    showSearchDataSource(search, folder, false);
}

void SidebarNavigationViewController::clearSelection()
{
    m_contentViewController->clearSelection();
}

void SidebarNavigationViewController::setLocationHistory(const LocationHistory& history)
{
    // The history is copied first: when the pane reports the place opened next, pushNewLocation
    // finds it to be the current one and keeps the forward locations of the restored history.
    m_locationHistory = history;
    gotoLocation(m_locationHistory.currentLocation());
}

void SidebarNavigationViewController::gotoLocation(const LocationPtr& location)
{
    if (!location)
        return;
    // A location with a search is shown as that search in its folder, any other as the plain
    // folder with nothing selected.
    if (location->search())
        showSearch(location->search(), location->folder());
    else
        showFolder(location->folder(), nullptr, 0);
}

void SidebarNavigationViewController::onBack()
{
    // The history moves before the place is shown; pushNewLocation compares with its current
    // location and so does not take this arrival for a new place. At the oldest location there is
    // nothing to go to and the call has no effect.
    if (auto location = m_locationHistory.goBack())
        gotoLocation(location);
}

void SidebarNavigationViewController::onForward()
{
    if (auto location = m_locationHistory.goForward())
        gotoLocation(location);
}

void SidebarNavigationViewController::onDavClientChange(const Platform::Notification& notification)
{
    const auto object = notification.userInfo.value(GuiDavClient::davObjectKey()).value<GuiDavObjectPtr>();
    // Drops a change without an object, one sent by another client, and one that arrives after
    // closing or while disconnected.
    if (!object || !m_davClient || notification.object != m_davClient || !m_davClient->isConnected()) {
        NorvikLog(3, "Received notification from null davObject");
        return;
    }
    // Read again at every change, not only at the shown object's own: a rename from another tab renames
    // the object in place and tells its parent folder, and the caption kept the old name.
    if (const auto shown = dataSource())
        setTitle(shown->title());
    m_contentViewController->onDavObjectChanged(object);
    const QList<SidePanelSectionPtr> sections = m_enabledSections;
    for (const auto& section : sections) {
        if (!section->containsDavObject(object))
            continue;
        section->onDavObjectChanged(object);
        // Rows may come and go in the reload, so the selection is restored by row number under the
        // flag, as in refreshSection; otherwise a change on the server could open another entry.
        m_isUpdating = true;
        const QList<int> selected = selectedRows();
        reloadSection(section.get());
        if (selectedRows() != selected)
            selectRows(selected);
        m_isUpdating = false;
    }
}

// Reloads the enabled sections and then decides whether what the pane shows may stay. If it may,
// its root is reported as changed; if not, the first entry is opened.
void SidebarNavigationViewController::onVisibilityChanged()
{
    for (const auto& section : m_enabledSections) {
        section->dataSource()->reload();
        section->refresh();
    }
    const QList<int> selected = selectedRows();
    const QList<QModelIndex> before = visibleRows();
    const int row = selected.isEmpty() ? -1 : selected.last();
    // Gives an identity to compare: the section for a header, the item object for an entry, null
    // outside the rows. Since a refresh reuses items by position, the identity is the same as long
    // as the row falls on the same position of the same section.
    const auto itemAt = [this](const QList<QModelIndex>& rows, int at) -> const void* {
        if (at < 0 || at >= rows.size())
            return nullptr;
        if (auto section = m_sidePanelModel->sectionAt(rows.at(at)))
            return section.get();
        const auto section = m_sidePanelModel->sectionOfItem(rows.at(at));
        return section ? section->itemForIndex(rows.at(at).row()).get() : nullptr;
    };
    // Looked up before reloadOutline, because the indexes in `before` are of no use after the
    // model reset.
    const void* item = itemAt(before, row);
    m_isUpdating = true;
    reloadOutline();
    selectRows(selected);
    m_isUpdating = false;
    const auto root = dataSource() ? dataSource()->rootDavObject() : nullptr;
    // Without a selection both sides are null and equal, so the root alone decides. The fallback
    // runs after m_isUpdating is cleared on purpose: selecting row 1, the entry below the first
    // header if that section is expanded, is meant to open it.
    if (itemAt(visibleRows(), row) == item && root && isObjectDisplayable(root))
        m_contentViewController->onDavObjectChanged(root);
    else
        selectRows({1});
}

// The tests run in order of precedence. The rules for administrator folders and dot names come
// before showEveryFolder, so that switch does not override them; it only lifts the tests on whose
// folder it is and on home, trash and root.
bool SidebarNavigationViewController::isObjectDisplayable(const GuiDavObjectPtr& object)
{
    if (!object)
        return false;
    const bool adminHidden = !m_delegate || m_delegate->adminFoldersHidden();
    const bool isFolder = object->isCollection();
    // A document is judged by the folder that holds it, a folder by itself.
    const GuiDavObjectPtr folder = isFolder ? object : GuiDavObjectPtr(object->parent());
    if (adminHidden && isFolder && DavClient::isAdminFolder(coreFolder(object)))
        return false;
    // Where administrator folders are shown, they and what lies directly in them appear only to
    // users who may write there, and no later test is asked.
    if (!adminHidden && DavClient::isAdminFolder(coreFolder(folder)))
        return object->hasPermission(WritePermission);
    // While administrator folders are hidden, a document or folder named ".cache" is hidden and
    // one named "notes" goes on to the next test.
    if (adminHidden && object->baseName().startsWith(QLatin1Char('.')))
        return false;
    if (m_delegate && m_delegate->showEveryFolder())
        return true;
    // The remaining tests concern folders only, so a document that got this far is shown.
    if (!isFolder)
        return true;
    const std::string user = m_davClient ? m_davClient->userName().toStdString() : std::string();
    return !DavClient::someoneElsesFolder(coreFolder(object), user) && !object->isHomeHeader() &&
           !object->isTrashHeader() && !object->isRoot();
}

GuiActionController* SidebarNavigationViewController::actionController() const
{
    // Sidebar commands run against the content pane, which is the controller for the whole tab.
    return m_contentViewController.get();
}

void SidebarNavigationViewController::onQuicklook(QObject* sender)
{
    if (m_delegate)
        m_delegate->onQuicklook(sender);
}

QuickLookController* SidebarNavigationViewController::quickLookController() const
{
    return m_delegate ? m_delegate->quickLookController() : nullptr;
}

void SidebarNavigationViewController::onSelectContentObjects(const QList<GuiDavObjectPtr>& objects)
{
    // A tab behind the shown one also reselects when its listing is read again: the panel is not its own.
    if (m_delegate && isActive())
        m_delegate->onSelectContentObjects(objects);
}

bool SidebarNavigationViewController::addServerTab()
{
    // The new tab's pointer is reduced to whether there is one; without a delegate the answer is
    // false.
    return m_delegate && m_delegate->addServerTab();
}

bool SidebarNavigationViewController::addTabWithDataSource(const ContentPaneDataSourcePtr& dataSource)
{
    return m_delegate && m_delegate->addTabWithDataSource(dataSource);
}

bool SidebarNavigationViewController::addFolderTab(const GuiDavFolderPtr& folder)
{
    return m_delegate && m_delegate->addFolderTab(folder);
}

void SidebarNavigationViewController::updateContextMenu(QMenu* menu, GuiActionController* controller)
{
    if (m_delegate)
        m_delegate->updateContextMenu(menu, controller);
}

ProgressMonitor* SidebarNavigationViewController::progressController() const
{
    return m_delegate ? m_delegate->progressController() : nullptr;
}

void SidebarNavigationViewController::validateToolbar()
{
    if (m_delegate)
        m_delegate->validateToolbar();
}

void SidebarNavigationViewController::showProgress(const QString& text)
{
    // The tab's own flag changes even without a delegate, so listeners to isProcessingChanged
    // still learn of it.
    setIsProcessing(true);
    if (m_delegate)
        m_delegate->showProgress(text);
}

void SidebarNavigationViewController::showProgressStatus(const QString& status, const QString& tooltip)
{
    // Kept for a tab in the background too: updateStatus passes the text on only while the tab is
    // active, and setIsActive shows it later.
    m_statusMessage = status;
    m_statusTooltip = tooltip;
    updateStatus();
}

void SidebarNavigationViewController::hideProgress()
{
    setIsProcessing(false);
    if (m_delegate)
        m_delegate->hideProgress();
}

void SidebarNavigationViewController::setQuickSearchText(const QString& text)
{
    if (m_delegate)
        m_delegate->setQuickSearchText(text);
}

// Follows what the pane now shows, whether the sidebar, Back or a link led there: it sets the
// title, selects the matching row, informs the window and records the location.
void SidebarNavigationViewController::viewPaneDataSourceDidChange(QObject*,
                                                                  const ContentPaneDataSourcePtr& dataSource)
{
    setTitle(dataSource ? dataSource->title() : QString());
    const QList<int> selected = selectedRows();
    const int current = selected.isEmpty() ? -1 : selected.last();
    int found = -1;
    if (dataSource && m_sidePanelModel) {
        for (const auto& section : m_enabledSections) {
            const auto& source = section->dataSource();
            if (!source->shouldAutoSelect())
                continue;
            for (int index = 0; index < source->itemCount(); ++index) {
                if (!source->isEqualToDataSource(dataSource, index))
                    continue;
                const int row = rowOfItem(section.get(), index);
                // The first match wins unless a later section's match is the row already selected.
                // For a folder found at rows 2 and 7, row 7 stays selected if it was; with row 4
                // selected, row 2 is chosen.
                if (found < 0 || row == current)
                    found = row;
                // Within one section only the first equal entry counts.
                break;
            }
        }
    }
    // The row already stands for what the pane shows; nothing is handed to the pane again, nor later the
    // entry the keys had reached.
    m_keyRestTimer.stop();
    // Without this flag the new selection would reach openSelection, which would fetch a data
    // source and hand it to the pane once more.
    m_isAutoSelecting = true;
    if (found < 0)
        selectRows({});
    else if (found != current)
        selectRows({found});
    m_isAutoSelecting = false;
    if (m_delegate)
        m_delegate->sidebarDataSourceChanged(this, dataSource);
    // A data source that gives no location leaves the history as it is.
    if (dataSource)
        if (auto location = dataSource->asLocation())
            pushNewLocation(location);
}

// Only the location is new here, so the title and the sidebar row are left alone.
void SidebarNavigationViewController::viewPaneLocationDidChange(QObject*,
                                                                const ContentPaneDataSourcePtr& dataSource)
{
    if (!dataSource)
        return;
    if (auto location = dataSource->asLocation())
        pushNewLocation(location);
}

void SidebarNavigationViewController::pushNewLocation(const LocationPtr& location)
{
    // A place opened anew ends the way forward, as in a file browser: Forward would lead back to where the
    // user left it, or, onto the same place again, nowhere. Back and Forward arrive at the history's
    // current place, which is no new one.
    const LocationPtr current = m_locationHistory.currentLocation();
    // Take the history A, B, C after going back to B: arriving at B is the same place and keeps C,
    // while opening D drops C before D is added.
    if (!current || !current->isSameAs(*location))
        m_locationHistory.clearForwardLocations();
    m_locationHistory.pushLocation(location);
}

void SidebarNavigationViewController::viewPaneTitleDidChange(QObject*, const QString& title)
{
    setTitle(title);
}

std::int32_t SidebarNavigationViewController::currentAction() const
{
    // Without a delegate there is no window to ask, and the answer is 0.
    return m_delegate ? m_delegate->currentAction() : 0;
}

void SidebarNavigationViewController::setCurrentAction(std::int32_t action)
{
    if (m_delegate)
        m_delegate->setCurrentAction(action);
}

bool SidebarNavigationViewController::canCreateTab() const
{
    // A tab without a delegate offers no new tabs.
    return m_delegate && m_delegate->canCreateTab();
}

QWidget* SidebarNavigationViewController::mainWindow() const
{
    return m_delegate ? m_delegate->mainWindow() : nullptr;
}

} // namespace VelLox::App
