/*
 * Sends a CHECKOUT for one URL and returns when doRequest does, letting its exceptions through.
 */
#include "davclient/client/ClientCHECKOUT.h"

#include "netlib/HttpClientConnection.h"

namespace VelLox::DavClient {

void ClientCHECKOUT::send(const ConnectionPtr& connection, const Net::URL& url)
{
    ClientCheckoutImpl request(url);
    connection->doRequest(&request);
}

} // namespace VelLox::DavClient
