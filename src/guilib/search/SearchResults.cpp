#include "guilib/search/SearchResults.h"

#include "davclient/client/DavCollection.h"
#include "davclient/client/WebDavClient.h"
#include "guilib/bridge/GuiDavClient.h"
#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavFolder.h"
#include "guilib/model/PropertyDefArray.h"
#include "guilib/prefs/PreferenceController.h"
#include "guilib/search/SearchFinishData.h"
#include "guilib/search/SearchListener.h"
#include "guilib/search/SearchResultOwner.h"
#include "platform/MainThread.h"

#include <QtCore/QCoreApplication>

namespace VelLox::Gui {

SearchResults::SearchResults(SearchResultOwner* owner, QObject* parent) : QObject(parent), m_owner(owner)
{
    m_results.reserve(16);
}

SearchResults::~SearchResults()
{
    dropSearch();
}

void SearchResults::dropSearch()
{
    if (m_searchClient) {
        m_searchClient->removeListener(m_searchListener);
        m_searchClient->stop();
    }
    m_searchListener.reset();
    m_searchClient.reset();
}

void SearchResults::start(GuiDavClient* connection, const GuiDavObjectPtr& root,
                          const std::shared_ptr<DavClient::SavedSearch>& search)
{
    NorvikLog(3, "SearchResult.start");
    dropSearch();
    ++m_search;
    m_results.clear();
    m_hasStarted = true;
    m_isRunning = false;
    m_isStopping = false;
    if (!connection) {
        onSearchFinish(QCoreApplication::translate("SearchResults", "Not connected to a server"));
        return;
    }
    const GuiDavObjectPtr scope = root ? root : GuiDavObjectPtr(connection->root());
    m_props = std::make_shared<const PropertyDefArray>(connection->propertyDefs());
    m_hasMore = false;
    auto listener = std::make_shared<SearchListener>(*connection->services().mainThread, this, m_search);
    auto searchClient = connection->client()->createSearch(
        search, std::dynamic_pointer_cast<DavClient::DavCollection>(scope->davObject()));
    searchClient->setTimeoutSeconds(PreferenceController::searchTimeoutSeconds());
    searchClient->addListener(listener);
    m_searchListener = std::move(listener);
    m_searchClient = std::move(searchClient);
    m_searchClient->start();
    m_isRunning = true;
}

void SearchResults::stop()
{
    if (m_isRunning && m_searchClient) {
        m_searchClient->stop();
        m_isStopping = true;
    }
}

GuiDavObjectPtr SearchResults::davObjectAtIndex(qsizetype index) const
{
    return index >= 0 && index < m_results.size() ? m_results.at(index).davObject() : nullptr;
}

qsizetype SearchResults::rowForDavObject(const GuiDavObjectPtr& object) const
{
    for (qsizetype row = 0; row < m_results.size(); ++row)
        if (davObjectsEqual(m_results.at(row).davObject(), object))
            return row;
    return -1;
}

void SearchResults::onMsgResults(std::uint64_t search, const QList<GuiDavObjectPtr>& objects)
{
    if (search != m_search || !m_searchListener)
        return;
    // No reserve to the exact size: results come one at a time, and each such reserve copied them all.
    for (const GuiDavObjectPtr& object : objects)
        if (object)
            m_results.append(SortableDavObject(object, m_props));
}

void SearchResults::sortUsingDescriptors(const QList<SortDescriptor>& descriptors)
{
    SortableDavObject::sortUsingDescriptors(m_results, descriptors);
}

QString SearchResults::foundMessage(std::int64_t count, bool hasMore)
{
    if (count == 0)
        return QStringLiteral("No files or folders found");
    if (hasMore)
        return QStringLiteral("Found more than %1 files or folders").arg(count);
    // The count agrees with its noun: one result is not "1 files".
    if (count == 1)
        return QStringLiteral("Found 1 file or folder");
    return QStringLiteral("Found %1 files or folders").arg(count);
}

void SearchResults::onMsgFinished(std::uint64_t search, const SearchFinishData& data)
{
    // The check of the search number also catches a finish queued before its search was replaced, which
    // would otherwise end the new one.
    if (search != m_search || !m_searchListener) {
        NorvikLog(3, "Ignoring orphaned search result");
        return;
    }
    QString message;
    if (data.succeeded()) {
        m_hasMore = data.resultCount() != 0 && data.hasMore();
        message = foundMessage(data.resultCount(), m_hasMore);
        m_didSucceed = true;
    } else {
        message = data.description();
        m_didSucceed = false;
    }
    onSearchFinish(message);
}

void SearchResults::onSearchFinish(const QString& message)
{
    m_statusMessage = message;
    m_isRunning = false;
    m_isStopping = false;
    m_searchClient.reset();
    m_searchListener.reset();
    if (m_owner) {
        m_owner->onSearchStatus(message);
        m_owner->onSearchFinish();
    }
}

} // namespace VelLox::Gui
