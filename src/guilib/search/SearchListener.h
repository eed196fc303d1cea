#pragma once

#include "davclient/search/SearchClient.h"

#include <QtCore/QPointer>

#include <cstdint>
#include <memory>

namespace VelLox::Platform {
class MainThread;
}

namespace VelLox::Gui {

class SearchResults;

// Hops the results and the finish of one search from the job-queue worker to the main thread, tagged with
// the search they belong to. Holds its result set weakly: a result set that has gone receives nothing.
class SearchListener : public DavClient::SearchClient::Listener
{
public:
    SearchListener(Platform::MainThread& mainThread, SearchResults* results, std::uint64_t search);

    // Worker thread: wrap or copy, then post.
    void onFinish(const DavClient::SearchClientStatus& status) override;
    void onResult(const std::shared_ptr<DavClient::DavObject>& object) override;

private:
    Platform::MainThread& m_mainThread;
    const QPointer<SearchResults> m_results;
    const std::uint64_t m_search;
};

} // namespace VelLox::Gui
