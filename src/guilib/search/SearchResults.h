#pragma once

#include "guilib/model/GuiDavObject.h"
#include "guilib/model/SortableDavObject.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <cstdint>
#include <memory>

namespace VelLox::DavClient {
class SavedSearch;
class SearchClient;
} // namespace VelLox::DavClient

namespace VelLox::Gui {

class GuiDavClient;
class PropertyDefArray;
class SearchFinishData;
class SearchListener;
class SearchResultOwner;

// The interface's side of one running search at a time: starts the core search, collects its results on the
// main thread in arrival order, as rows that answer the connection's tag keys for sorting, and tells the
// owner how it ended. Results and the finish of a search that was replaced or dropped are ignored, also
// those already queued when it was. Main thread.
class SearchResults : public QObject
{
    Q_OBJECT

public:
    // The owner must outlive the result set or be cleared with setOwner(nullptr).
    explicit SearchResults(SearchResultOwner* owner = nullptr, QObject* parent = nullptr);
    // Removes the listener and stops a running search.
    ~SearchResults() override;

    void setOwner(SearchResultOwner* owner) { m_owner = owner; }

    // Replaces any running search. Without a connection the owner hears "Not connected to a server" at once;
    // the core's NotConnectedException of a closed connection is passed on. `root` null: the server's root.
    void start(GuiDavClient* connection, const GuiDavObjectPtr& root,
               const std::shared_ptr<DavClient::SavedSearch>& search);
    void stop();
    void clear() { m_results.clear(); }

    qsizetype count() const { return m_results.size(); }
    // Null past the end.
    GuiDavObjectPtr davObjectAtIndex(qsizetype index) const;
    // The index of the first result wrapping the same cached object; -1 when none.
    qsizetype rowForDavObject(const GuiDavObjectPtr& object) const;
    const QList<SortableDavObject>& results() const { return m_results; }
    // The connection's property definitions as the running or last search took them; every row answers
    // their key names.
    const std::shared_ptr<const PropertyDefArray>& props() const { return m_props; }
    // Stable: rows the descriptors do not tell apart keep their order.
    void sortUsingDescriptors(const QList<SortDescriptor>& descriptors);

    bool hasMore() const { return m_hasMore; }
    bool didSucceed() const { return m_didSucceed; }
    QString statusMessage() const { return m_statusMessage; }
    // The status of a successful run that found `count` objects.
    static QString foundMessage(std::int64_t count, bool hasMore);
    bool isRunning() const { return m_isRunning; }
    bool isStopping() const { return m_isStopping; }
    bool hasStarted() const { return m_hasStarted; }

    // Delivered by the listener of search number `search`.
    // What arrived since the last hand-over, in arrival order.
    void onMsgResults(std::uint64_t search, const QList<GuiDavObjectPtr>& objects);
    void onMsgFinished(std::uint64_t search, const SearchFinishData& data);

private:
    void dropSearch();
    void onSearchFinish(const QString& message);

    SearchResultOwner* m_owner = nullptr;
    std::shared_ptr<DavClient::SearchClient> m_searchClient;
    std::shared_ptr<SearchListener> m_searchListener;
    // Numbers the searches, so that what a replaced search still sends is known as such.
    std::uint64_t m_search = 0;
    QList<SortableDavObject> m_results;
    std::shared_ptr<const PropertyDefArray> m_props;
    bool m_isRunning = false;
    bool m_isStopping = false;
    bool m_hasStarted = false;
    bool m_hasMore = false;
    bool m_didSucceed = false;
    QString m_statusMessage;
};

} // namespace VelLox::Gui
