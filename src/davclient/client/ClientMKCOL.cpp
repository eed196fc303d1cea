/*
 * Sends a MKCOL for one URL, which asks the server to create a collection there.
 */
#include "davclient/client/ClientMKCOL.h"

#include "netlib/HttpClientConnection.h"

namespace VelLox::DavClient {

void ClientMKCOL::send(const ConnectionPtr& connection, const Net::URL& url)
{
    ClientMKCOLImpl request(url);
    connection->doRequest(&request);
}

} // namespace VelLox::DavClient
