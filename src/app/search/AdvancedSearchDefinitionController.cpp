/*
 * Holds the rows of a search being edited and converts between them and a SavedSearch.
 * setSearchCriteria fills the rows from a search, createSearch and updateSearch read them back,
 * and onSave and deleteSearch take the result to the client's list of saved searches. Changes to
 * rows or operator go through post(), which notifies listeners with the list's view as sender. The
 * client has to be set before a search, because tags and columns are looked up in the property
 * lists it supplies.
 */
#include "app/search/AdvancedSearchDefinitionController.h"

#include "app/search/CriteriaNumbers.h"
#include "app/search/SearchChangeNotification.h"
#include "app/search/StringCriteriaView.h"
#include "app/tags/ChooseColumnsController.h"
#include "davclient/client/WebDavClient.h"
#include "davclient/search/QuickSearchConfig.h"
#include "davclient/search/SavedSearch.h"
#include "davclient/search/SavedSearchList.h"
#include "davclient/search/SearchCriteria.h"
#include "davlib/WebDavNames.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/bridge/OCUtils.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/widgets/WheelScrollsPage.h"
#include "platform/Alerts.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace VelLox::App {

MetaTagView::MetaTagView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tagView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch takes up spare height, so that a few rows are not pulled apart to fill the list.
    layout->addStretch(1);
}

// The column list is allocated once and afterwards changed only in its contents, because the
// column dialog is given the same shared object.
AdvancedSearchDefinitionController::AdvancedSearchDefinitionController(const Platform::Services& services,
                                                                       QObject* parent)
    : QObject(parent), m_services(services), m_selectedColumns(std::make_shared<Gui::PropertyDefArray>())
{
    m_criteriaItems.reserve(16);
}

// The rows go while the view that holds their controls still exists.
AdvancedSearchDefinitionController::~AdvancedSearchDefinitionController()
{
    m_currentSearch.reset();
    m_criteriaItems.clear();
    // Inside a panel the panel's view owns the list's view.
    if (m_tagScroller && !m_tagScroller->parent())
        delete m_tagScroller.data();
}

// Made on first use and kept in a guarded pointer, which becomes null if the panel deletes the
// view first.
QScrollArea* AdvancedSearchDefinitionController::view()
{
    if (!m_tagScroller) {
        m_tagScroller = new QScrollArea;
        m_tagScroller->setObjectName(QStringLiteral("tagScroller"));
        m_tagScroller->setFrameShape(QFrame::NoFrame);
        m_tagScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_tagScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_tagScroller->setWidgetResizable(true);
        m_tagScroller->viewport()->setAutoFillBackground(false);
        m_tagView = new MetaTagView;
        m_tagView->setAutoFillBackground(false);
        m_tagScroller->setWidget(m_tagView);
        // Scrolling the rows past a closed operator or value list leaves the search as it was.
        Gui::keepWheelForScrolling(m_tagScroller);
    }
    return m_tagScroller;
}

void AdvancedSearchDefinitionController::post()
{
    // The sender is the list's view because the panel compares it with its own widget tree to pick
    // out its own notices.
    SearchChangeNotification::send(m_services.notificationCenter, view());
}

void AdvancedSearchDefinitionController::setDavClient(Gui::GuiDavClient* client)
{
    m_davClient = client;
    // Both property lists must be in place before setSearchCriteria, which resolves column names
    // with the first and criteria tags with the second.
    m_columnPropDefs = client ? client->allMetaTags() : Gui::PropertyDefArray();
    m_criteriaPropDefs = client ? client->searchableProperties() : Gui::PropertyDefArray();
    setDefaultColumns();
    setSearchCriteria(nullptr);
}

void AdvancedSearchDefinitionController::removeAllRows()
{
    for (const auto& row : m_criteriaItems)
        row->removeFromSuperview();
    m_criteriaItems.clear();
}

// Several steps below send notices while the rows are half built. The flag makes criteriaCount()
// answer -1 during that time, and the last post, after the flag is cleared, is the one that shows
// the finished state.
void AdvancedSearchDefinitionController::setSearchCriteria(
    const std::shared_ptr<DavClient::SavedSearch>& search)
{
    m_settingUpControls = true;
    removeAllRows();
    if (search) {
        m_queryName = Gui::OCUtils::stringToNSString(search->getName());
        m_isGlobal = search->isGlobal();
        setSearchOperator(search->getSearchOperator());
        for (const auto& criteria : search->getCriteria())
            addCriteria(criteria);
        // A search without columns of its own leaves the selected ones as they were.
        if (search->getColumns().size() > 0)
            *m_selectedColumns =
                Gui::PropertyDefArray::createWithNames(search->getColumns(), m_columnPropDefs);
    } else {
        m_queryName.clear();
        setSearchOperator(0);
        setDefaultColumns();
        const auto client = m_davClient ? m_davClient->client() : nullptr;
        const auto config = client ? client->getQuickSearchConfig() : nullptr;
        *m_selectedColumns =
            config ? Gui::PropertyDefArray::createWithNames(config->getColumns(), m_columnPropDefs)
                   : Gui::PropertyDefArray();
        // A new search begins with one empty row, so that there is something to fill in.
        addNewRow();
    }
    // Set only after the rows are built, so notices sent meanwhile are still answered with the
    // previous search.
    m_currentSearch = search;
    positionControls();
    m_settingUpControls = false;
    post();
}

// A criterion whose tag is no longer searchable gets no row, only an alert. As searches are built
// from the rows, it is also missing from what is run or saved next.
void AdvancedSearchDefinitionController::addCriteria(
    const std::shared_ptr<DavClient::SearchCriteria>& criteria)
{
    const QString name = Gui::OCUtils::stringToNSString(criteria->getTagName());
    if (m_criteriaPropDefs.containsName(name)) {
        createNewRow()->setControls(m_criteriaPropDefs.tagFromName(name), criteria->getCriteriaData());
        return;
    }
    if (!m_services.alerts)
        return;
    Platform::AlertRequest request;
    request.style = Platform::AlertStyle::Critical;
    request.objectName = QStringLiteral("deletedTagAlert");
    request.title =
        QStringLiteral("A tag used in this search has been deleted.\n\nTag: %1\n\nThe search will be "
                       "performed ignoring this tag. It is recommended that you update this view, or "
                       "add the tag using the Admin Tag Manager")
            .arg(name);
    m_services.alerts->run(request);
}

// The list owns the row; the returned pointer is good until the row is removed or the rows are
// replaced. It sends no notice, which is left to the caller.
SearchCriteriaView* AdvancedSearchDefinitionController::createNewRow()
{
    auto row = std::make_unique<SearchCriteriaView>(this);
    // view() is called for its effect: it creates m_tagView, which is null before.
    row->makeControlsInView(view() ? m_tagView.data() : nullptr);
    m_criteriaItems.push_back(std::move(row));
    return m_criteriaItems.back().get();
}

SearchCriteriaView* AdvancedSearchDefinitionController::addNewRow()
{
    SearchCriteriaView* row = createNewRow();
    // The geometry is updated before scrolling, so that the new row is taken into account.
    positionControls();
    if (m_tagScroller)
        m_tagScroller->ensureWidgetVisible(row->view(), 0, 0);
    post();
    return row;
}

// Finds the row by its address and ignores one that is not in the list, such as a row already
// removed.
void AdvancedSearchDefinitionController::removeRow(SearchCriteriaView* row)
{
    NorvikLog(3, "removeRow");
    const auto found = std::find_if(m_criteriaItems.begin(), m_criteriaItems.end(),
                                    [row](const auto& item) { return item.get() == row; });
    if (found == m_criteriaItems.end())
        return;
    // The row's button is still in its signal: the row goes once control is back in the event loop.
    std::unique_ptr<SearchCriteriaView> removed = std::move(*found);
    m_criteriaItems.erase(found);
    removed->removeFromSuperview();
    removed.release()->deleteLater();
    // The last row is replaced by an empty one, so removing rows never leaves the list without
    // any.
    if (m_criteriaItems.empty())
        addNewRow();
    positionControls();
    post();
}

// Leaves the current search in place and sends no notice; a call to setSearchCriteria is expected
// to follow and complete the reset.
void AdvancedSearchDefinitionController::clear()
{
    removeAllRows();
    m_queryName.clear();
}

std::shared_ptr<DavClient::SavedSearch> AdvancedSearchDefinitionController::createSearch() const
{
    auto search = DavClient::SavedSearch::create();
    updateSearch(search);
    return search;
}

// Writes the whole state of the rows into the given search, which may be a new one or the stored
// one.
void AdvancedSearchDefinitionController::updateSearch(
    const std::shared_ptr<DavClient::SavedSearch>& search) const
{
    search->setName(Gui::OCUtils::stringFromNSString(StringCriteriaView::trimmed(m_queryName)));
    search->setIsGlobal(m_isGlobal);
    // An empty scope means none was set, and the search keeps the one it has.
    if (!m_scope.isEmpty())
        search->setScope(m_scope.toStdString());
    // The rows add their criteria, so those of a stored search must go first or an update would
    // double them.
    search->clearCriteria();
    std::int32_t depth = 0;
    const QString versionDepth = QString::fromStdString(WebDAV::PropertyNames::VersionDepth);
    for (const auto& row : m_criteriaItems) {
        // A version depth row is not a criterion: its value becomes the search's depth. Without
        // such a row the depth is 0, and with rows of 2 and 5 the later one wins. A value that
        // isInt32 rejects changes nothing.
        if (row->tagName() != versionDepth) {
            row->addToSearch(search);
            continue;
        }
        const QString value = row->tagRealValue();
        if (CriteriaNumbers::isInt32(value))
            depth = value.toInt();
    }
    search->setSearchOperator(m_searchOperator == 1 ? DavClient::SavedSearch::OR
                                                    : DavClient::SavedSearch::AND);
    search->setDepth(depth);
    search->setColumns(m_selectedColumns->toPropertyNameList());
    search->setResultLimit(Gui::PreferenceController::searchResultCount());
}

// Adds a new object to the list for a new view or a search not yet stored, and otherwise updates
// the stored object. Errors are passed on to the caller. Without a client or list it does nothing.
void AdvancedSearchDefinitionController::onSave(bool newView)
{
    const auto client = m_davClient ? m_davClient->client() : nullptr;
    const auto list = client ? client->getSavedSearchList() : nullptr;
    if (!list)
        return;
    if (newView || !isSavedSearch()) {
        auto search = createSearch();
        m_davClient->runServingEvents([&] { list->add(search); }, false);
        // Reached only if the addition did not throw, so after a failure the earlier search is
        // still the current one.
        m_currentSearch = search;
        return;
    }
    // The list holds this very object: a refused update must not leave it changed.
    const DavClient::SavedSearch before = *m_currentSearch;
    updateSearch(m_currentSearch);
    try {
        // The closure has its own reference, which keeps the search alive through the call even if
        // m_currentSearch is replaced.
        m_davClient->runServingEvents([&, search = m_currentSearch] { list->update(search); }, false);
    } catch (...) {
        *m_currentSearch = before;
        throw;
    }
}

// Removes only the stored entry; the rows and the current search stay until the caller clears
// them.
void AdvancedSearchDefinitionController::deleteSearch()
{
    const auto client = m_davClient ? m_davClient->client() : nullptr;
    const auto list = client ? client->getSavedSearchList() : nullptr;
    if (!m_currentSearch || !list)
        return;
    m_davClient->runServingEvents([&, search = m_currentSearch] { list->remove(search); }, false);
}

bool AdvancedSearchDefinitionController::isSavedSearch() const
{
    return m_currentSearch && m_currentSearch->isSavedSearch();
}

// Builds a search from the rows and compares it with the current one, so an edit that is taken
// back counts as no change. Without a current search the answer is true.
bool AdvancedSearchDefinitionController::hasChanged() const
{
    if (!m_currentSearch)
        return true;
    const auto fresh = createSearch();
    return fresh->getName() != m_currentSearch->getName() ||
           fresh->getDepth() != m_currentSearch->getDepth() ||
           !(fresh->getColumns() == m_currentSearch->getColumns()) ||
           fresh->getSearchOperator() != m_currentSearch->getSearchOperator() ||
           !DavClient::SavedSearch::criteriaEqual(fresh->getCriteria(), m_currentSearch->getCriteria());
}

bool AdvancedSearchDefinitionController::isValid() const
{
    // all_of is true for an empty range, so a search without rows has to be refused separately.
    if (m_criteriaItems.empty())
        return false;
    return std::all_of(m_criteriaItems.begin(), m_criteriaItems.end(),
                       [](const auto& row) { return row->isValid(); });
}

// -1 means that the rows are being set up and their number says nothing yet.
int AdvancedSearchDefinitionController::criteriaCount() const
{
    return m_settingUpControls ? -1 : int(m_criteriaItems.size());
}

qint64 AdvancedSearchDefinitionController::viewHeight() const
{
    double height = 0;
    // A row whose height is still 0 counts with its size hint: one row of 24 and one of 0 with a
    // hint of 26 give 50.
    for (const auto& row : m_criteriaItems)
        if (row->view())
            height += row->view()->height() > 0 ? row->view()->height() : row->view()->sizeHint().height();
    return qint64(height);
}

// A new dialog is made each time and replaces the previous one. The callback is connected before
// the dialog is shown and runs only when it is accepted.
void AdvancedSearchDefinitionController::onChooseColumns(QWidget* sender, std::function<void()> chosen)
{
    m_chooseColumnsController = std::make_unique<ChooseColumnsController>(
        m_services, m_selectedColumns, m_davClient, sender ? sender->window() : nullptr);
    if (chosen)
        connect(m_chooseColumnsController.get(), &QDialog::accepted, this, std::move(chosen));
    m_chooseColumnsController->show();
}

// Resolves the names in the client's list of all tags and overwrites the shared list in place. No
// notice is sent.
void AdvancedSearchDefinitionController::setColumnNames(const DavClient::PropertyNameList& names)
{
    *m_selectedColumns = Gui::PropertyDefArray::createWithNames(names, m_columnPropDefs);
}

// Posts even if the value is unchanged; 1 means that any row may match, other values that all
// must.
void AdvancedSearchDefinitionController::setSearchOperator(int op)
{
    m_searchOperator = op;
    post();
}

void AdvancedSearchDefinitionController::controlTextDidChange()
{
    post();
}

// Tells the enclosing layout that the size hint may have changed; the actual placing is left to
// Qt.
void AdvancedSearchDefinitionController::positionControls()
{
    if (m_tagView)
        m_tagView->updateGeometry();
}

} // namespace VelLox::App
