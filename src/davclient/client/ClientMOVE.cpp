/*
 * Moves a document on the server by a MOVE request to the source URL, with the new place in a
 * header.
 */
#include "davclient/client/ClientMOVE.h"

#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequest.h"

namespace VelLox::DavClient {

ClientMOVEImpl::ClientMOVEImpl(const Net::URL& source, const Net::URL& destination)
    : ClientSimpleRequestImpl("MOVE", source), m_destination(destination)
{
}

void ClientMOVEImpl::setRequestInformation(Net::HttpClientRequest* request)
{
    request->addHeader(WebDAV::HeaderNames::Destination, m_destination.toString());
    // "F" tells the server to refuse the move when something already exists at the destination,
    // instead of replacing it.
    request->addHeader(WebDAV::HeaderNames::Overwrite, "F");
}

void ClientMOVE::send(const ConnectionPtr& connection, const Net::URL& source, const Net::URL& destination)
{
    ClientMOVEImpl request(source, destination);
    connection->doRequest(&request);
}

} // namespace VelLox::DavClient
