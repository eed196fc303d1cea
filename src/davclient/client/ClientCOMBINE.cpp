/*
 * Sends a COMBINE request addressed to the source URL; the destination travels only in a header,
 * so swapping the two arguments reverses the direction of the join.
 */
#include "davclient/client/ClientCOMBINE.h"

#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequest.h"

namespace VelLox::DavClient {

ClientCOMBINEImpl::ClientCOMBINEImpl(const Net::URL& source, const Net::URL& destination)
    : ClientSimpleRequestImpl(WebDAV::CommandNames::COMBINE, source), m_destination(destination)
{
}

void ClientCOMBINEImpl::setRequestInformation(Net::HttpClientRequest* request)
{
    // The full URL is sent, not just its path.
    request->addHeader(WebDAV::HeaderNames::Destination, m_destination.toString());
}

void ClientCOMBINE::send(const ConnectionPtr& connection, const Net::URL& source, const Net::URL& destination)
{
    ClientCOMBINEImpl request(source, destination);
    connection->doRequest(&request);
}

} // namespace VelLox::DavClient
