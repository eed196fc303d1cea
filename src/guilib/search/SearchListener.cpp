#include "guilib/search/SearchListener.h"

#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/search/SearchFinishData.h"
#include "guilib/search/SearchResults.h"
#include "platform/MainThread.h"

#include <exception>
#include <utility>

namespace VelLox::Gui {

SearchListener::SearchListener(Platform::MainThread& mainThread, SearchResults* results, std::uint64_t search)
    : m_mainThread(mainThread), m_results(results), m_search(search)
{
}

QList<GuiDavObjectPtr> SearchListener::Batch::take()
{
    const std::lock_guard lock(mutex);
    queued = false;
    return std::exchange(objects, {});
}

std::uint64_t SearchListener::postedCalls() const
{
    const std::lock_guard lock(m_batch->mutex);
    return m_batch->posted;
}

void SearchListener::onFinish(const DavClient::SearchClientStatus& status)
{
    try {
        {
            const std::lock_guard lock(m_batch->mutex);
            ++m_batch->posted;
        }
        // Calls run in posting order, so a queued batch has run by then; what came after it goes first here.
        m_mainThread.post(
            [results = m_results, search = m_search, batch = m_batch, data = SearchFinishData(status)] {
                const QList<GuiDavObjectPtr> last = batch->take();
                if (!results)
                    return;
                if (!last.isEmpty())
                    results->onMsgResults(search, last);
                if (results)
                    results->onMsgFinished(search, data);
            });
    } catch (const std::exception& e) {
        NorvikLog(9, "A search finish was lost: {}", e.what());
    }
}

void SearchListener::onResult(const std::shared_ptr<DavClient::DavObject>& object)
{
    bool queue = false;
    {
        const std::lock_guard lock(m_batch->mutex);
        m_batch->objects.append(GuiDavObject::createWithObject(object));
        queue = !m_batch->queued;
        if (queue) {
            m_batch->queued = true;
            ++m_batch->posted;
        }
    }
    if (!queue)
        return;
    try {
        m_mainThread.post([results = m_results, search = m_search, batch = m_batch] {
            const QList<GuiDavObjectPtr> objects = batch->take();
            if (results && !objects.isEmpty())
                results->onMsgResults(search, objects);
        });
    } catch (const std::exception& e) {
        const std::lock_guard lock(m_batch->mutex);
        m_batch->queued = false;
        NorvikLog(9, "Search results were lost: {}", e.what());
    }
}

} // namespace VelLox::Gui
