#pragma once

#include "davclient/tasks/MonitoredTask.h"

#include <memory>
#include <string>

namespace VelLox::DavClient {

class DavCollection;
class DavObject;
class WebDavClient;

// Copies one folder or document into another folder under the same name. The server decides whether the
// copy may be made; nothing is tested beforehand. On success the destination is re-read; a refusal
// re-reads what its status shows to be stale before the error goes on.
class DeepCopyTask : public MonitoredSocketTask
{
public:
    // With all versions: the destination is put under version control from the source.
    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::shared_ptr<DavObject>& object,
                                                 const std::shared_ptr<DavCollection>& destination);
    ~DeepCopyTask() override;

    std::string toString() const override;
    void run() override;

private:
    DeepCopyTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavObject>& object,
                 const std::shared_ptr<DavCollection>& destination);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavObject> m_object;
    std::shared_ptr<DavCollection> m_destination;
};

class ShallowCopyTask : public MonitoredSocketTask
{
public:
    // The latest state only, with a COPY that never overwrites.
    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::shared_ptr<DavObject>& object,
                                                 const std::shared_ptr<DavCollection>& destination);
    ~ShallowCopyTask() override;

    std::string toString() const override;
    void run() override;

private:
    ShallowCopyTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavObject>& object,
                    const std::shared_ptr<DavCollection>& destination);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavObject> m_object;
    std::shared_ptr<DavCollection> m_destination;
};

} // namespace VelLox::DavClient
