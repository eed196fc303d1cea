#pragma once

#include "davclient/tasks/MonitoredTask.h"

#include <memory>
#include <string>

namespace VelLox::DavClient {

class DavObject;
class WebDavClient;

// Renames a folder, document or version in place ("VelloxRename") and gives the cached object its new
// name and URL at once; the parent's queued re-read then brings the server's values.
class RenameTask : public MonitoredSocketTask
{
public:
    // The name is sent and kept without its surrounding white space.
    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::shared_ptr<DavObject>& object,
                                                 const std::string& newName);
    ~RenameTask() override;

    std::string toString() const override;
    void run() override;

private:
    RenameTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavObject>& object,
               const std::string& newName);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavObject> m_object;
    std::string m_newName;
};

} // namespace VelLox::DavClient
