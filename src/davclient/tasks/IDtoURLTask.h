#pragma once

#include "davclient/tasks/MonitoredTask.h"
#include "netlib/HttpClientFunction.h"
#include "netlib/URL.h"

#include <memory>
#include <string>

namespace VelLox::DavClient {

class WebDavClient;

// GUIDTOURL: the object ID is the request target as given, neither prefixed nor encoded; a 2xx body is
// the object's URL. Any other status raises HttpResponseException (404: no object has the ID).
class ClientIDTOURL : public Net::HttpClientFunction
{
public:
    explicit ClientIDTOURL(const std::string& id);

    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;
    const std::string& getUrl() const { return m_url; }

private:
    std::string m_url;
};

// Blocks the calling thread. An ID the server does not know gives an empty text; every other failure is
// raised.
std::string urlFromVelLoxID(const std::shared_ptr<WebDavClient>& client, const std::string& id);

// Turns an object ID into its URL on the job queue; every HTTP error, 404 included, fails the task.
class IDtoURLTask : public MonitoredSocketTask
{
public:
    IDtoURLTask(const std::shared_ptr<WebDavClient>& client, const std::string& id);

    void run() override;
    std::string toString() const override;
    // Read after completion.
    Net::URL getUrl() const { return m_url; }
    std::string getID() const { return m_id; }

private:
    Net::URL m_url;
    std::string m_id;
    std::shared_ptr<WebDavClient> m_client;
};

} // namespace VelLox::DavClient
