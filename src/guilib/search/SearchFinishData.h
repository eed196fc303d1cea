#pragma once

#include "davclient/search/SearchClient.h"

#include <QtCore/QString>

#include <cstdint>

namespace VelLox::Gui {

// How a search ended, copied whole from the core's status to cross from the worker to the main thread.
class SearchFinishData
{
public:
    explicit SearchFinishData(const DavClient::SearchClientStatus& status) : m_status(status) {}

    bool succeeded() const { return m_status.getStatus() == DavClient::SearchClientStatus::Finished; }
    std::int64_t resultCount() const { return m_status.getResultCount(); }
    bool hasMore() const { return m_status.hasMore(); }
    // A socket failure gives the system's text of its error code; anything else the core's reason.
    QString description() const;

private:
    DavClient::SearchClientStatus m_status;
};

} // namespace VelLox::Gui
