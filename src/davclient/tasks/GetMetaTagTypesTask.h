#pragma once

#include "davclient/tasks/MonitoredTask.h"
#include "davlib/PropertyDef.h"
#include "netlib/HttpClientFunction.h"

#include <functional>
#include <memory>
#include <string>

namespace VelLox {
class FileName;
}

namespace VelLox::Net {
class URL;
}

namespace VelLox::DavClient {

class WebDavClient;

// Reads one tag-definition document, from a current local copy or with a GET parsed in memory.
class TagFileParser : public Net::HttpClientFunction
{
public:
    TagFileParser();

    // Blocks; a status outside 2xx raises HttpResponseException.
    void run(const std::shared_ptr<Net::HttpClientConnection>& connection, const Net::URL& url);
    void parseFile(const FileName& file);
    // Drops from `list` every tag this document defines, then appends this document's definitions.
    void appendResultsTo(Properties::PropertyDefList& list) const;
    const Properties::PropertyDefList& getResults() const { return m_results; }
    int getStatus() const { return m_status; }

    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;

    // Whether a definition's tag is among the parser's results.
    struct PropertyInList
    {
        const Properties::PropertyDefList& results;
        bool operator()(const Properties::PropertyDefPtr& definition) const;
    };

private:
    Properties::PropertyDefList m_results;
    int m_status = 0;
};

// Reads every ".xml" document of the server's tag-definition folder and hands the merged definitions to
// the callback once, on the thread that runs the task; a later document's definition of a tag replaces an
// earlier one. Without the folder the callback is not called. A document that cannot be read is logged
// and skipped.
class GetMetaTagTypesTask : public MonitoredSocketTask
{
public:
    using Callback = std::function<void(const Properties::PropertyDefList&)>;

    static std::shared_ptr<MonitoredTask> create(const std::shared_ptr<WebDavClient>& client,
                                                 Callback callback);
    ~GetMetaTagTypesTask() override;

    // Throws NotConnectedException without an open connection.
    void run() override;
    std::string toString() const override;

private:
    GetMetaTagTypesTask(const std::shared_ptr<WebDavClient>& client, Callback callback);

    std::shared_ptr<WebDavClient> m_client;
    Callback m_callback;
};

} // namespace VelLox::DavClient
