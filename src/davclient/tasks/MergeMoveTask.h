#pragma once

#include "davclient/client/DavClientException.h"
#include "davclient/tasks/MonitoredTask.h"

#include <memory>
#include <string>

namespace VelLox::Net {
class HttpResponseException;
}

namespace VelLox::DavClient {

class DavCollection;
class DavDocument;
class WebDavClient;

// The server does not offer COMBINE in the "Allow" list of its login reply.
class ServerVersionException : public DavClientException
{
public:
    ServerVersionException();
};

// Moves a document onto the same-named document of another folder without losing either history: the
// server combines the source's versions into the target (COMBINE), then the source is deleted. Nothing
// is undone: when the DELETE fails, the target keeps the combined versions and the source stays.
class MergeMoveTask : public MonitoredSocketTask
{
public:
    static std::shared_ptr<MergeMoveTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 const std::shared_ptr<DavDocument>& source,
                                                 const std::shared_ptr<DavCollection>& destination);
    ~MergeMoveTask() override;

    std::string toString() const override;
    void run() override;

private:
    MergeMoveTask(const std::shared_ptr<WebDavClient>& client, const std::shared_ptr<DavDocument>& source,
                  const std::shared_ptr<DavCollection>& destination);

    std::shared_ptr<WebDavClient> m_client;
    std::shared_ptr<DavDocument> m_source;
    std::shared_ptr<DavCollection> m_destination;
};

// Shared by the merges: queues the re-reads their refusal calls for and throws what goes on to the
// monitors; a 403 for a checked-out source becomes a code 2 error naming the folder and the document,
// ending "can not be <verb>." (moved, copied) when `explainCheckout` is set.
[[noreturn]] void failMerge(WebDavClient& client, const Net::HttpResponseException& error,
                            const std::shared_ptr<DavDocument>& source,
                            const std::shared_ptr<DavCollection>& parent,
                            const std::shared_ptr<DavCollection>& destination, bool explainCheckout,
                            const std::string& verb);

} // namespace VelLox::DavClient
