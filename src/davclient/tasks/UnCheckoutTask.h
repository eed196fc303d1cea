#pragma once

#include "common/FileName.h"
#include "davclient/tasks/MonitoredTask.h"

#include <memory>
#include <string>

namespace VelLox::DavClient {

class DavObject;
class WebDavClient;

// Undoes a check-out with UNCHECKOUT, then removes the working copy (clean) or leaves it read-only.
// Copies of configuration documents are never removed. A refused UNCHECKOUT changes nothing locally.
class UnCheckoutTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::shared_ptr<DavObject>& ob,
                                                 const FileName& localFile, bool clean);
    UnCheckoutTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavObject>& object,
                   const FileName& localFile, bool clean);

    void run() override;
    std::string toString() const override;

private:
    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavObject> m_object;
    FileName m_localFile;
    bool m_clean;
};

} // namespace VelLox::DavClient
