#include "guilib/search/SearchListener.h"

#include "guilib/bridge/NorvikLog.h"
#include "guilib/model/GuiDavObject.h"
#include "guilib/search/SearchFinishData.h"
#include "guilib/search/SearchResults.h"
#include "platform/MainThread.h"

#include <exception>

namespace VelLox::Gui {

SearchListener::SearchListener(Platform::MainThread& mainThread, SearchResults* results, std::uint64_t search)
    : m_mainThread(mainThread), m_results(results), m_search(search)
{
}

void SearchListener::onFinish(const DavClient::SearchClientStatus& status)
{
    try {
        m_mainThread.post([results = m_results, search = m_search, data = SearchFinishData(status)] {
            if (results)
                results->onMsgFinished(search, data);
        });
    } catch (const std::exception& e) {
        NorvikLog(9, "A search finish was lost: {}", e.what());
    }
}

void SearchListener::onResult(const std::shared_ptr<DavClient::DavObject>& object)
{
    try {
        m_mainThread.post(
            [results = m_results, search = m_search, wrapper = GuiDavObject::createWithObject(object)] {
                if (results)
                    results->onMsgResult(search, wrapper);
            });
    } catch (const std::exception& e) {
        NorvikLog(9, "A search result was lost: {}", e.what());
    }
}

} // namespace VelLox::Gui
