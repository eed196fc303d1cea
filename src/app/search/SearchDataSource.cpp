/*
 * Runs a search in a folder and shows its hits as the content of a tab. The panel, the tree node
 * or the tab factory asks for a run, startSearch hands the current search to the shared results
 * object, and that reports back through onSearchStatus and onSearchFinish, where the node turns
 * hits into rows and the pane is told. The current search, m_search, is what runs, what the tab's
 * location holds and what decides the columns, so it is set before the pane hears of a change. The
 * pane is reached through delegate(), which is checked for null as a tab can close during a run.
 */
#include "app/search/SearchDataSource.h"

#include "app/browser/SidebarNavigationViewController.h"
#include "app/browser/ViewPaneController.h"
#include "app/search/AdvancedSearchController.h"
#include "app/search/AdvancedSearchDefinitionController.h"
#include "app/search/SearchCriteriaDataView.h"
#include "davclient/client/DavObject.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SavedSearchList.h"
#include "davlib/PropertyDef.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/browser/DocumentTreeViewItem.h"
#include "guilib/browser/FolderTreeViewItem.h"
#include "guilib/browser/TreeViewItemSorter.h"
#include "guilib/browser/VersionTreeViewItem.h"
#include "guilib/commands/GuiActionController.h"
#include "guilib/history/Location.h"
#include "guilib/model/GuiDavDocument.h"
#include "guilib/model/GuiDavVersion.h"
#include "guilib/search/SearchResults.h"
#include "netlib/URL.h"
#include "guilib/widgets/MenuItems.h"
#include "platform/Alerts.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

#include <utility>

namespace VelLox::App {

// ---- Results node ----------------------------------------------------------------------------------------

SearchTreeViewItem::SearchTreeViewItem(Gui::GuiDavClient* client, Gui::GuiDavFolderPtr root,
                                       Gui::ContentPaneDataSourceDelegate* delegate,
                                       std::shared_ptr<Gui::SearchResults> results,
                                       std::weak_ptr<SearchDataSource> dataSource)
    : m_davClient(client), m_rootDavObject(std::move(root)), m_delegate(delegate),
      m_searchResults(std::move(results)), m_searchDataSource(std::move(dataSource)),
      m_startTimer(std::make_unique<QTimer>())
{
    // One shot per request: the delayed start must not repeat. The timer is also the connection's
    // context and belongs to this node, so the lambda cannot run after the node is gone.
    m_startTimer->setSingleShot(true);
    m_startTimer->setInterval(StartDelayMs);
    QObject::connect(m_startTimer.get(), &QTimer::timeout, m_startTimer.get(),
                     [this] { performClientUpdate(); });
}

SearchTreeViewItem::~SearchTreeViewItem() = default;

bool SearchTreeViewItem::isRefreshing() const
{
    return m_searchResults && m_searchResults->isRunning();
}

void SearchTreeViewItem::requestClientUpdate()
{
    // Serves the first run only. Once the results have started, later runs come from the panel,
    // which calls startSearch on the data source itself.
    if (m_searchDataSource.expired() || !m_searchResults || m_searchResults->hasStarted())
        return;
    // A second request within the delay replaces the first: one run.
    m_startTimer->start();
}

bool SearchTreeViewItem::isStartPending() const
{
    return m_startTimer->isActive();
}

void SearchTreeViewItem::performClientUpdate()
{
    // The conditions are tested again because the panel may have started the search, or the tab
    // may have closed, during the delay. The lock keeps the data source alive for the call.
    const auto dataSource = m_searchDataSource.lock();
    if (dataSource && m_searchResults && !m_searchResults->hasStarted())
        dataSource->startSearch();
}

void SearchTreeViewItem::populateChildrenWithSortDescriptors(const QList<Gui::SortDescriptor>& descriptors)
{
    // onSearchFinish sets the flag when the rows have just been built, and the pane's reload then
    // finds them ready. The exchange clears the flag even when the order differs, so it spares one
    // rebuild at most, and a new order still builds the rows anew.
    if (std::exchange(m_keepRows, false) && descriptors == m_sortDescriptors)
        return;
    m_sortDescriptors = descriptors;
    std::vector<Gui::TreeViewItemPtr> items;
    // Without a delegate nothing can say what is displayable, and the list becomes empty.
    Gui::ContentPaneDataSourceDelegate* displaying = m_delegate.get();
    if (m_searchResults && displaying) {
        items.reserve(size_t(m_searchResults->count()));
        for (const auto& result : m_searchResults->results()) {
            const Gui::GuiDavObjectPtr& object = result.davObject();
            // Hits left out here have no row; onSearchFinish counts them as hidden.
            if (!object || !displaying->isObjectDisplayable(object))
                continue;
            // By kind: the collection of a document is its parent folder, which is not what was found.
            if (object->isCollection())
                items.push_back(Gui::FolderTreeViewItem::create(m_davClient.data(), object->asCollection(), displaying));
            else if (const auto document = object->asDocument())
                items.push_back(std::make_shared<Gui::DocumentTreeViewItem>(m_davClient.data(), document));
            else if (const auto version = object->asVersion())
                items.push_back(std::make_shared<Gui::VersionTreeViewItem>(m_davClient.data(), version));
        }
    }
    // Without a client there are no property definitions to sort by, and the rows keep the order
    // of the results.
    if (m_davClient)
        Gui::TreeViewItemSorter::sort(items, m_sortDescriptors, m_davClient->propertyDefs());
    m_davTreeItems = std::move(items);
}

void SearchTreeViewItem::sortUsingDescriptors(const QList<Gui::SortDescriptor>& descriptors)
{
    m_sortDescriptors = descriptors;
    if (m_davClient)
        Gui::TreeViewItemSorter::sort(m_davTreeItems, descriptors, m_davClient->propertyDefs());
}

Gui::TreeViewItemPtr SearchTreeViewItem::findDavObject(const Gui::GuiDavObjectPtr& object)
{
    if (!m_rootDavObject || !object)
        return nullptr;
    // The searched folder itself is this node. Objects outside that folder are ruled out before
    // the rows are asked, each of which may look further down its own children.
    if (object->isDavObject(m_rootDavObject.get()))
        return shared_from_this();
    if (!object->isDescendantOf(m_rootDavObject.get()))
        return nullptr;
    for (const Gui::TreeViewItemPtr& child : m_davTreeItems)
        if (auto found = child->findDavObject(object))
            return found;
    return nullptr;
}

// ---- Data source -----------------------------------------------------------------------------------------

std::shared_ptr<SearchDataSource> SearchDataSource::create(const Platform::Services& services,
                                                           Gui::GuiDavClient* client,
                                                           const Gui::GuiDavFolderPtr& folder,
                                                           Gui::ContentPaneDataSourceDelegate* delegate)
{
    // Creation has two steps because the node needs a weak pointer to the data source, and that
    // exists only once a shared pointer owns it. The delegate is set first, so that what follows
    // can already reach the pane.
    std::shared_ptr<SearchDataSource> dataSource(new SearchDataSource(services, client, folder));
    dataSource->setDelegate(delegate);
    dataSource->m_searchTreeViewItem = std::make_shared<SearchTreeViewItem>(
        client, folder, delegate, dataSource->m_searchResults, dataSource);
    dataSource->m_searchControls = std::make_unique<AdvancedSearchController>(services, dataSource.get());
    dataSource->m_searchControls->view();
    dataSource->m_searchControls->setDavClient(client);
    // No search is set yet, so the panel starts with the folder's columns; setSearch calls this
    // again once the search is known.
    dataSource->takeTheFoldersColumns();
    dataSource->m_statusMessage.clear();
    dataSource->m_statusTooltip.clear();
    return dataSource;
}

SearchDataSource::SearchDataSource(const Platform::Services& services, Gui::GuiDavClient* client,
                                   Gui::GuiDavFolderPtr folder)
    : m_services(services), m_title(QStringLiteral("Search")), m_davClient(client),
      m_davFolder(std::move(folder)), m_searchResults(std::make_shared<Gui::SearchResults>(this))
{
}

SearchDataSource::~SearchDataSource()
{
    // The tree node shares the results, so they can outlive this object. The owner is cleared
    // before the stop so that no report of the ending run reaches an object under destruction.
    m_searchResults->setOwner(nullptr);
    m_searchResults->stop();
}

// Gives the sidebar two functions, one to make a search tab and one to start it, so that it can
// work with the general data source type. Making a tab does not run its search.
void SearchDataSource::registerWithTabs()
{
    SidebarNavigationViewController::SearchDataSourceFactory factory;
    factory.make =
        [](Gui::GuiDavClient* client, const Gui::GuiDavFolderPtr& folder, ViewPaneController* pane,
           const std::shared_ptr<DavClient::SavedSearch>& search) -> Gui::ContentPaneDataSourcePtr {
        const Platform::Services services = client ? client->services() : Platform::Services{};
        auto dataSource = create(services, client, folder, pane);
        dataSource->setSearch(search);
        return dataSource;
    };
    factory.startSearch = [](const Gui::ContentPaneDataSourcePtr& dataSource) {
        // A data source of another kind is left alone.
        if (auto search = std::dynamic_pointer_cast<SearchDataSource>(dataSource))
            search->startSearch();
    };
    SidebarNavigationViewController::setSearchDataSourceFactory(std::move(factory));
}

void SearchDataSource::setSearch(const std::shared_ptr<DavClient::SavedSearch>& search)
{
    // The order matters: takeTheFoldersColumns looks at m_search to see whether the search has
    // columns, and updateTitle reads the query name from the panel, which must have the search by
    // then.
    m_search = storedViewFor(search);
    m_searchControls->setSearchCriteria(m_search);
    takeTheFoldersColumns();
    updateTitle();
}

std::shared_ptr<DavClient::SavedSearch>
SearchDataSource::storedViewFor(const std::shared_ptr<DavClient::SavedSearch>& search) const
{
    // A tab restored from its file holds a copy of the view: Update View and Delete must change the one
    // the views list holds, or the list would keep showing what the user deleted or changed.
    const auto client = m_davClient ? m_davClient->client() : nullptr;
    const auto list = client ? client->getSavedSearchList() : nullptr;
    // Unsaved searches and those without an id cannot be matched with the list and are used as
    // they are, as is a view the list does not hold.
    if (!search || !search->isSavedSearch() || search->getID().empty() || !list)
        return search;
    for (const auto& stored : *list)
        if (stored != search && stored->getID() == search->getID()) {
            // The tab's result limit moves to the listed view, so a limit raised by
            // searchControlsMore is not lost in the exchange.
            stored->setResultLimit(search->getResultLimit());
            return stored;
        }
    return search;
}

void SearchDataSource::takeTheFoldersColumns()
{
    // A search without columns of its own shows the folder's, and its column chooser lists those: what
    // the table shows is what is chosen, and what the search keeps when it runs.
    const auto client = m_davClient ? m_davClient->client() : nullptr;
    if (!client || !m_davFolder || (m_search && m_search->getColumns().size() > 0))
        return;
    DavClient::PropertyNameList names;
    for (const auto& definition : client->getViewColumns(m_davFolder->davFolder()))
        names.push_back(definition->getTagName());
    // When the folder names no columns, those in the panel are left as they were.
    if (names.size() > 0)
        m_searchControls->setColumnNames(names);
}

void SearchDataSource::searchControlsColumnsChanged(AdvancedSearchController*)
{
    if (auto* pane = delegate())
        pane->dataSourceColumnsDidChange(this);
}

void SearchDataSource::startSearch()
{
    if (!m_search)
        return;
    m_statusMessage.clear();
    m_statusTooltip.clear();
    if (auto* pane = delegate())
        pane->showProgress(QStringLiteral("Searching..."));
    try {
        // Returns before the search is done; the rest happens in onSearchStatus and
        // onSearchFinish. Only a failure to start is thrown here.
        m_searchResults->start(m_davClient.data(), m_davFolder, m_search);
    } catch (const std::exception& error) {
        // A connection closed under the tab: the run never started, so no finish will come.
        const QString message = QString::fromStdString(error.what());
        setStatus(message, QString());
        if (auto* pane = delegate())
            pane->hideProgress();
        m_searchControls->updateButtons();
        // The alert comes last because the tab may close while it is open: nothing of this object
        // is used after it.
        showFailure(message);
    }
}

void SearchDataSource::setStatus(const QString& status, const QString& tooltip)
{
    // Kept as well as shown, so the text is still at hand when there is no pane to show it.
    m_statusMessage = status;
    m_statusTooltip = tooltip;
    if (auto* pane = delegate())
        pane->showProgressStatus(status, tooltip);
}

void SearchDataSource::showFailure(const QString& message)
{
    // Without an alert service the failure shows only in the status line.
    if (!m_services.alerts)
        return;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Critical;
    request.objectName = QStringLiteral("searchFailedAlert");
    request.title = QStringLiteral("Search Failed");
    request.message = message + QStringLiteral("\n\nTry searching within a smaller set of folders");
    m_services.alerts->run(request);
}

void SearchDataSource::onSearchStatus(const QString& message)
{
    setStatus(message, QString());
}

void SearchDataSource::onSearchFinish()
{
    // The alert below serves events: the tab may close meanwhile.
    const auto self = shared_from_this();
    if (!m_searchResults->didSucceed())
        showFailure(m_searchResults->statusMessage());
    m_searchControls->updateButtons();
    // The pane is asked for again after the alert, and once more further down, since it may have
    // gone in between.
    if (auto* pane = delegate())
        pane->hideProgress();
    // Must come before the count: childCount is the number of rows made from this run's results.
    m_searchTreeViewItem->populateChildren();
    // The status counts what the list shows: results the pane does not display (names beginning with ".",
    // administrators' folders) have no row, and a count of them would promise rows that are not there.
    const qsizetype shown = m_searchTreeViewItem->childCount();
    // With 10 results and 8 rows, 2 are hidden: the status then speaks of 8 found and the tooltip
    // says that 2 results are not shown. When nothing is hidden, or the search failed, the status
    // reported by the run stays.
    const qsizetype hidden = m_searchResults->count() - shown;
    if (m_searchResults->didSucceed() && hidden > 0)
        setStatus(Gui::SearchResults::foundMessage(shown, m_searchResults->hasMore()),
                  hidden == 1
                      ? QStringLiteral("1 result is not shown: hidden items are not listed")
                      : QStringLiteral("%1 results are not shown: hidden items are not listed").arg(hidden));
    if (auto* pane = delegate()) {
        // The rows were built a few lines above. The flag lets the pane's reload use them instead
        // of building them a second time, and it is taken back afterwards in case the pane did not
        // ask for rows.
        m_searchTreeViewItem->setKeepRows(true);
        pane->onDataSourceChanged(this);
        m_searchTreeViewItem->setKeepRows(false);
        pane->onSearchFinished(m_searchResults.get());
    }
}

void SearchDataSource::updateTitle()
{
    const QString name = m_searchControls ? m_searchControls->queryName() : QString();
    const QString display = m_davFolder ? m_davFolder->displayName() : QString();
    const QString path = m_davFolder ? m_davFolder->decodedPath() : QString();
    // A view's name goes before quick search text, and that before the plain wording. The title
    // shows the folder's display name and the tooltip its full path: a view "Open" in a folder
    // "Plans" is titled "View: Open in Plans".
    if (!name.isEmpty()) {
        // The tooltip is set before setTitle because setTitle tells the pane, which may read the
        // tooltip at once. Filling both places in one arg call also keeps a "%2" within the name
        // from being replaced.
        m_tooltip = QStringLiteral("View: %1 in %2").arg(name, path);
        setTitle(QStringLiteral("View: %1 in %2").arg(name, display));
    } else if (!m_quickSearchName.isEmpty()) {
        const QString quoted = QLatin1Char('"') + m_quickSearchName + QLatin1Char('"');
        m_tooltip = QStringLiteral("Search: Folder %1 for ").arg(path) + quoted;
        setTitle(QStringLiteral("Search: Folder %1 for ").arg(display) + quoted);
    } else {
        m_tooltip = QStringLiteral("Advanced Search: Folder %1").arg(path);
        setTitle(QStringLiteral("Advanced Search: Folder %1").arg(display));
    }
}

void SearchDataSource::setTitle(const QString& title)
{
    m_title = title;
    if (auto* pane = delegate())
        pane->dataSourceTitleDidChange(this, title);
}

QList<std::shared_ptr<Gui::ContentViewColumn>> SearchDataSource::columnData() const
{
    const auto client = m_davClient ? m_davClient->client() : nullptr;
    if (!client)
        return {};
    // The columns the panel holds: those chosen, or the search's own, or the folder's (takeTheFoldersColumns).
    if (m_searchControls && m_searchControls->hasColumns())
        return m_searchControls->columnDataWithDavClient(m_davClient.data());
    // Used when the panel holds no columns: the search's own come first, then the folder's. With
    // neither a search nor a folder the list of names stays empty.
    Gui::PropertyDefArray::CoreList definitions;
    if (m_search && m_search->getColumns().size() > 0)
        definitions =
            Gui::PropertyDefArray::createWithNames(m_search->getColumns(), m_davClient->allMetaTags())
                .toPropertyDefList();
    else if (m_davFolder)
        definitions = client->getViewColumns(m_davFolder->davFolder());
    QStringList tagNames;
    for (const auto& definition : definitions)
        tagNames << QString::fromStdString(definition->getTagName());
    return AdvancedSearchController::columnsFor(m_davClient.data(), tagNames);
}

void SearchDataSource::sortUsingDescriptors(const QList<Gui::SortDescriptor>& descriptors)
{
    m_searchTreeViewItem->sortUsingDescriptors(descriptors);
}

Gui::ContentPaneDataSourcePtr SearchDataSource::parentDataSource()
{
    // The top folder has no parent, and so there is no wider search to offer.
    const auto parent = m_davFolder ? m_davFolder->parent() : nullptr;
    if (!parent)
        return nullptr;
    auto dataSource = create(m_services, m_davClient.data(), parent, delegate());
    // The same search is passed on, not a copy, so a later change of its result limit shows in
    // both tabs. The new search is not started here.
    dataSource->setSearch(m_search);
    return dataSource;
}

Gui::ContentPaneDataSourcePtr SearchDataSource::dataSourceForFolder(const Gui::GuiDavFolderPtr& folder)
{
    if (!folder)
        return nullptr;
    // Leaves the search: the folder opens as an ordinary folder listing under the same delegate.
    return Gui::FolderTreeViewItem::create(m_davClient.data(), folder, delegate());
}

void SearchDataSource::updateContextMenu(QMenu* menu, Gui::GuiActionController* controller)
{
    // The entry is offered for exactly one selected object. Its label depends on the kind, while
    // both labels lead to onOpenEnclosingFolder.
    const auto object = controller ? controller->singleSelectedObjectOnly() : nullptr;
    if (!menu || !object)
        return;
    auto* item = new QAction(object->isCollection()
                                 ? QCoreApplication::translate("SearchDataSource", "Open Folder")
                                 : QCoreApplication::translate("SearchDataSource", "Open Enclosing Folder"),
                             menu);
    item->setObjectName(QStringLiteral("openEnclosingFolder"));
    menu->insertAction(menu->actions().value(0), item);
    // After the menu's own event; the menu goes when it closes, so it is not the context.
    Gui::MenuItems::connect(
        item, QCoreApplication::instance(),
        [weak = weak_from_this(), guard = QPointer<Gui::GuiActionController>(controller)] {
            // The handler runs after the menu's event, and the tab or the controller may be gone
            // by then. The weak pointer and the guard turn that into doing nothing.
            if (const auto self = weak.lock())
                self->onOpenEnclosingFolder(guard.data());
        });
}

void SearchDataSource::onOpenEnclosingFolder(Gui::GuiActionController* controller)
{
    // The selection is read again at this point, not remembered from when the menu opened. If it
    // is no longer a single object, nothing opens.
    const auto object = controller ? controller->singleSelectedObjectOnly() : nullptr;
    if (object && delegate())
        delegate()->showEnclosingFolderForDavObject(object);
}

void SearchDataSource::didBecomeActive()
{
    // The pane's quick search field shows this tab's text while the tab is active;
    // didBecomeDeactive empties it again.
    if (auto* pane = delegate())
        pane->setQuickSearchText(m_quickSearchName);
}

void SearchDataSource::didBecomeDeactive()
{
    if (auto* pane = delegate())
        pane->setQuickSearchText(QString());
}

std::shared_ptr<Gui::Location> SearchDataSource::asLocation()
{
    // Holds the search that is current at the time of the call, which is why m_search is replaced
    // before the pane is told that the location changed.
    return std::make_shared<Gui::Location>(m_davFolder, m_search);
}

QWidget* SearchDataSource::panelView()
{
    return m_searchControls->view();
}

std::optional<double> SearchDataSource::panelViewHeight() const
{
    return m_searchControls->height();
}

std::optional<double> SearchDataSource::panelViewMinHeight() const
{
    return m_searchControls->minHeight();
}

void SearchDataSource::searchControlsStart(AdvancedSearchController* panel)
{
    // Takes what the panel's rows say now. Without a panel the search becomes null, and
    // startSearch then does nothing.
    m_search = panel ? panel->searchCriteria() : nullptr;
    // The tab's history, and so the tab saved at logout, holds the search that runs, not the one shown first.
    if (auto* pane = delegate())
        pane->dataSourceLocationDidChange(this);
    startSearch();
}

void SearchDataSource::searchControlsMore(AdvancedSearchController*)
{
    // More results come from running the whole search again with twice the limit, not from
    // fetching a next page: a limit of 100 becomes 200, then 400. The limit is changed on the
    // search object itself, so it stays raised for later runs.
    if (m_search)
        m_search->setResultLimit(2 * m_search->getResultLimit());
    startSearch();
}

void SearchDataSource::setQuickSearchText(const QString& text)
{
    // The text shows in the title only while the panel has no query name, because updateTitle
    // prefers that name.
    m_quickSearchName = text;
    updateTitle();
}

void SearchDataSource::searchControlsSizeChanged(AdvancedSearchController*)
{
    if (auto* pane = delegate())
        pane->contentSourcePanelResized(this);
}

void SearchDataSource::searchControlsChangedName(AdvancedSearchController*, const QString&)
{
    // The new name is not taken from the argument; updateTitle asks the panel for it.
    updateTitle();
}

void SearchDataSource::searchControlsSaved(AdvancedSearchController* panel)
{
    // The tab is now the stored view, also in the history saved at logout: the search that ran before
    // the save has no name, and the tab would come back as an unnamed search.
    const auto stored = panel ? panel->defController().currentSearch() : nullptr;
    // A search that was not stored leaves the tab's current one in place.
    if (!stored || !stored->isSavedSearch())
        return;
    // Only the search and the location change. Nothing is run, so the rows on show stay.
    m_search = stored;
    if (auto* pane = delegate())
        pane->dataSourceLocationDidChange(this);
}

QString SearchDataSource::searchScope() const
{
    const auto object = m_davFolder ? m_davFolder->davObject() : nullptr;
    // The path alone, without the server part of the address; empty when there is no folder or it
    // has no object behind it.
    return object ? QString::fromStdString(object->getUrl().getPath()) : QString();
}

bool SearchDataSource::isAdminUser() const
{
    return m_davClient && m_davClient->isAdminUser();
}

bool SearchDataSource::hasMore() const
{
    return m_searchResults->hasMore();
}

ClientQueryDelegate::Heights ClientQueryDelegate::resizeSubviews(double oldTop, double height,
                                                                 double divider) const
{
    // The upper part keeps its height unless the lower one would fall below its minimum or the
    // upper would pass its maximum. If the height is 600, the divider 10, the lower minimum 100
    // and the upper maximum 400, an old top of 450 gives min(450, 490, 400) = 400.
    const double top = float(std::min({oldTop, height - bottomMinimum - divider, topMaximum}));
    // The lower part gets the rest, computed from the top already rounded to float, so that both
    // and the divider fill the height: in the example above 600 - (400 + 10) = 190.
    return {top, float(height - (top + divider))};
}

} // namespace VelLox::App
