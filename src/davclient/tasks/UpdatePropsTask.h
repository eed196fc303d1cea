#pragma once

#include "davclient/tasks/MonitoredTask.h"
#include "davlib/PropPatchProperties.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VelLox::DavClient {

class DavDocument;
class WebDavClient;

// Writes a change set onto a document as a new version: checks it out when needed, PROPPATCH, and always
// checks it in again (also ending a check-out that existed before).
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

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavDocument> m_document;
    Properties::PropPatchProperties m_properties;
};

} // namespace VelLox::DavClient
