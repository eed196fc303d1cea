#pragma once

#include "davclient/search/SearchClient.h"

#include "guilib/model/GuiDavObject.h"

#include <QtCore/QList>
#include <QtCore/QPointer>

#include <cstdint>
#include <memory>
#include <mutex>

namespace VelLox::Platform {
class MainThread;
}

namespace VelLox::Gui {

class SearchResults;

// Hops the results and the finish of one search from the job-queue worker to the main thread, tagged with
// the search they belong to. Results go over in batches: one call at a time is queued and, when it runs, it
// takes everything that arrived until then, so the main thread is not flooded with one call per result.
// The finish follows the results. Holds its result set weakly: a result set that has gone receives nothing.
class SearchListener : public DavClient::SearchClient::Listener
{
public:
    SearchListener(Platform::MainThread& mainThread, SearchResults* results, std::uint64_t search);

    // Worker thread: wrap or copy, then post.
    void onFinish(const DavClient::SearchClientStatus& status) override;
    void onResult(const std::shared_ptr<DavClient::DavObject>& object) override;

    // The main-thread calls queued so far (results and finish), for tests.
    std::uint64_t postedCalls() const;

private:
    // What arrived since the last hand-over; shared with the queued call.
    struct Batch
    {
        std::mutex mutex;
        QList<GuiDavObjectPtr> objects;
        bool queued = false;
        std::uint64_t posted = 0;
        QList<GuiDavObjectPtr> take();
    };

    Platform::MainThread& m_mainThread;
    const QPointer<SearchResults> m_results;
    const std::uint64_t m_search;
    const std::shared_ptr<Batch> m_batch = std::make_shared<Batch>();
};

} // namespace VelLox::Gui
