#pragma once

#include "davclient/tasks/MonitoredTask.h"

#include <memory>
#include <string>

namespace VelLox::DavClient {

class DavCollection;
class DavObject;
class WebDavClient;

// Moves one folder or document into another folder under its own name, or under `newName` when one is
// given, with a MOVE that never overwrites. The cached object is relinked under the destination only once the
// server accepted; a refusal re-reads what its status shows to be stale before the error goes on.
class MoveTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::shared_ptr<DavObject>& object,
                                                 const std::shared_ptr<DavCollection>& destination);
    // The same under `newName` (not empty) in the destination: a restore onto a name taken meanwhile.
    static std::shared_ptr<MonitoredTask> createUnderName(const std::shared_ptr<WebDavClient>& client,
                                                          const std::shared_ptr<DavObject>& object,
                                                          const std::shared_ptr<DavCollection>& destination,
                                                          const std::string& newName);
    ~MoveTask() override;

    std::string toString() const override;
    void run() override;

private:
    MoveTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavObject>& object,
             const std::shared_ptr<DavCollection>& destination, const std::string& newName);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavObject> m_object;
    std::shared_ptr<DavCollection> m_destination;
    std::string m_newName;
};

} // namespace VelLox::DavClient
