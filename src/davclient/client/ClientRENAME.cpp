/*
 * Sends the server's own rename command for one URL. The new name travels in a request header
 * rather than in a body, and send() keeps the request on its stack until doRequest returns.
 */
#include "davclient/client/ClientRENAME.h"

#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequest.h"

namespace VelLox::DavClient {

ClientRENAMEImpl::ClientRENAMEImpl(const Net::URL& url, const std::string& newName)
    : ClientSimpleRequestImpl(WebDAV::CommandNames::VelloxRename, url), m_newName(newName)
{
}

void ClientRENAMEImpl::setRequestInformation(Net::HttpClientRequest* request)
{
    request->addHeader(WebDAV::HeaderNames::VelloxRename_NewName, m_newName);
}

void ClientRENAME::send(const ConnectionPtr& connection, const Net::URL& url, const std::string& newName)
{
    ClientRENAMEImpl request(url, newName);
    connection->doRequest(&request);
}

} // namespace VelLox::DavClient
