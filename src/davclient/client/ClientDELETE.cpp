/*
 * Sends a DELETE for one URL over an existing connection, using a request object that lives for
 * the call.
 */
#include "davclient/client/ClientDELETE.h"

#include "netlib/HttpClientConnection.h"

namespace VelLox::DavClient {

void ClientDELETE::send(const ConnectionPtr& connection, const Net::URL& url)
{
    ClientDeleteImpl request(url);
    connection->doRequest(&request);
}

} // namespace VelLox::DavClient
