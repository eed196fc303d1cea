#pragma once

#include "davclient/tasks/MonitoredTask.h"

#include <memory>
#include <string>

namespace VelLox::DavClient {

class DavCollection;
class DavDocument;
class WebDavClient;

// Copies a document onto the same-named document of another folder, adding to that document's history.
// The source is never changed.
class MergeDeepCopyTask : public MonitoredSocketTask
{
public:
    // All versions: the server combines the source's versions into the target (COMBINE).
    static std::shared_ptr<MergeDeepCopyTask> create(const std::shared_ptr<WebDavClient>& client,
                                                     const std::shared_ptr<DavDocument>& source,
                                                     const std::shared_ptr<DavCollection>& destination);
    ~MergeDeepCopyTask() override;

    std::string toString() const override;
    void run() override;

private:
    MergeDeepCopyTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavDocument>& source,
                      const std::shared_ptr<DavCollection>& destination);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavDocument> m_source;
    std::shared_ptr<DavCollection> m_destination;
};

class MergeShallowCopyTask : public MonitoredSocketTask
{
public:
    // The latest version: the cached same-named document (letter case ignored) is checked out, the
    // source copied onto it and checked in; one the user had checked out stays checked out. Without such a
    // document a plain copy is made. A target checked out by another user is left alone: the task fails
    // naming that user.
    static std::shared_ptr<MergeShallowCopyTask> create(const std::shared_ptr<WebDavClient>& client,
                                                        const std::shared_ptr<DavDocument>& source,
                                                        const std::shared_ptr<DavCollection>& destination);
    ~MergeShallowCopyTask() override;

    std::string toString() const override;
    void run() override;

private:
    MergeShallowCopyTask(const std::shared_ptr<WebDavClient>& client,
                         const std::shared_ptr<DavDocument>& source,
                         const std::shared_ptr<DavCollection>& destination);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavDocument> m_source;
    std::shared_ptr<DavCollection> m_destination;
};

} // namespace VelLox::DavClient
