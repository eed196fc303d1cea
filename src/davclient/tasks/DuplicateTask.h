#pragma once

#include "davclient/tasks/MonitoredTask.h"

#include <memory>
#include <string>

namespace VelLox::DavClient {

class DavObject;
class WebDavClient;

// Copies an object with its whole history into its own folder under a free name: the stem (a document's
// name without its extension, a folder's whole name) followed by " copy" and, when that is taken, a blank
// and 1, 2, 3 and so on. The copy enters the cache with the parent's queued re-read.
class DuplicateTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::shared_ptr<DavObject>& object);
    ~DuplicateTask() override;

    void run() override;
    // Re-reads the parent's children first when they are older than 30 seconds.
    std::string getNewName() const;

private:
    DuplicateTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavObject>& object);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavObject> m_object;
};

} // namespace VelLox::DavClient
