/*
 * Asks the server for the URL that belongs to an object ID. ClientIDTOURL makes the request and
 * keeps the reply's body as text. urlFromVelLoxID() sends it on the calling thread, and
 * IDtoURLTask does the same as a task and parses the text into a URL.
 */
#include "davclient/tasks/IDtoURLTask.h"

#include "davclient/client/WebDavClient.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/HttpResponseException.h"

namespace VelLox::DavClient {

ClientIDTOURL::ClientIDTOURL(const std::string& id)
    : Net::HttpClientFunction(WebDAV::CommandNames::GUIDTOURL, Net::urlEncode(id))
{
}

void ClientIDTOURL::setRequestInformation(Net::HttpClientRequest*) {}

void ClientIDTOURL::processResponse(Net::HttpClientResponse* response)
{
    if (!response->isSuccessful())
        throw Net::HttpResponseException(*response, WebDAV::CommandNames::GUIDTOURL);
    m_url = response->getBodyString();
}

std::string urlFromVelLoxID(const std::shared_ptr<WebDavClient>& client, const std::string& id)
{
    ClientIDTOURL request(id);
    try {
        client->getConnection()->doRequest(&request);
    } catch (const Net::HttpResponseException& e) {
        // Only 404 means an unknown ID. If a 500 also gave an empty text, GetDavObjectTask would
        // fall back on its stored path as though the server had answered.
        if (e.getResponseCode() == boost::beast::http::status::not_found)
            return {};
        throw;
    }
    return request.getUrl();
}

IDtoURLTask::IDtoURLTask(const std::shared_ptr<WebDavClient>& client, const std::string& id)
    : MonitoredSocketTask(client->getConnection()), m_id(id), m_client(client)
{
}

void IDtoURLTask::run()
{
    ClientIDTOURL request(m_id);
    getConnection()->doRequest(&request);
    // Assigned only after the request succeeded, so a failed run leaves m_url as it was.
    m_url = Net::URL(request.getUrl());
}

std::string IDtoURLTask::toString() const
{
    return "IDtoURL";
}

} // namespace VelLox::DavClient
