#pragma once

#include "davclient/client/DavClientException.h"
#include "davclient/tasks/MonitoredTask.h"

#include <memory>
#include <string>

namespace VelLox::DavClient {

class DavCollection;
class DavObject;
class WebDavClient;

class DelDoc_NoPermissionException : public DavClientException
{
public:
    DelDoc_NoPermissionException();
};

// Deletes one folder, document or version after the client's delete-right test. On success the object
// leaves its owner's cached children at once and the owner is re-read; a refusal re-reads the owner's
// children (404) or the object (other statuses) before the error goes on.
class RemoveTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::shared_ptr<DavObject>& object);
    ~RemoveTask() override;

    std::string toString() const override;
    void run() override;
    virtual bool canDelete() const;

    // Queues a re-read of a folder's children or of a document's versions; anything else is left alone.
    void forceChildUpdate(const std::shared_ptr<DavObject>& object);

protected:
    RemoveTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavObject>& object);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavObject> m_object;
};

// Deletes a folder only when a fresh read of its children succeeded and found none. A folder that still
// holds something, or whose children could not be read, is kept and the task completes without error.
class RemoveFolderIfEmptyTask : public RemoveTask
{
public:
    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::shared_ptr<DavCollection>& folder);
    ~RemoveFolderIfEmptyTask() override;

    bool canDelete() const override;

private:
    RemoveFolderIfEmptyTask(const std::shared_ptr<WebDavClient>& client,
                            const std::shared_ptr<DavCollection>& folder);

    std::shared_ptr<DavCollection> m_folder;
};

// Deletes every child of a folder, documents first, one DELETE each, progress counted in children. No
// right test: the server decides. The first refusal stops the task; what was deleted stays deleted.
class RemoveContentsTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::shared_ptr<DavCollection>& folder);
    ~RemoveContentsTask() override;

    std::string toString() const override;
    void run() override;

private:
    RemoveContentsTask(const std::shared_ptr<WebDavClient>& client,
                       const std::shared_ptr<DavCollection>& folder);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavCollection> m_folder;
};

} // namespace VelLox::DavClient
