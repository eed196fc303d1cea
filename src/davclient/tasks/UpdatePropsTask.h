#pragma once

#include "davclient/tasks/MonitoredTask.h"
#include "davlib/PropPatchProperties.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VelLox::Net {
class URL;
}

namespace VelLox::DavClient {

class DavDocument;
class WebDavClient;

// Writes a change set onto a document as a new version: checks it out when needed, PROPPATCH, and always
// checks it in again (also ending a check-out that existed before). When PROPPATCH or CHECKIN is refused,
// a check-out the task made itself is undone before the error is reported.
class UpdatePropsTask : public MonitoredTransferTask
{
public:
    static std::shared_ptr<UpdatePropsTask> create(const std::shared_ptr<WebDavClient>& client,
                                                   const std::shared_ptr<DavDocument>& document,
                                                   const Properties::PropPatchProperties& properties);
    ~UpdatePropsTask() override;

    std::string toString() const override;
    void run() override;
    // No body is transferred: monitors see only 0 and the full range.
    std::int64_t getTotalBytes() const override { return 0; }

private:
    UpdatePropsTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavDocument>& document,
                    const Properties::PropPatchProperties& properties);

    bool mayChange() const;
    // Sends UNCHECKOUT; its own failure is dropped.
    void releaseCheckout(const Net::URL& url);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavDocument> m_document;
    Properties::PropPatchProperties m_properties;
};

} // namespace VelLox::DavClient
