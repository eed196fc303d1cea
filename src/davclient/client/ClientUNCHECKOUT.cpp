/*
 * Sends one UNCHECKOUT for a URL, with the request object on the stack.
 */
#include "davclient/client/ClientUNCHECKOUT.h"

#include "netlib/HttpClientConnection.h"

namespace VelLox::DavClient {

void ClientUNCHECKOUT::send(const ConnectionPtr& connection, const Net::URL& url)
{
    ClientUncheckoutImpl request(url);
    connection->doRequest(&request);
}

} // namespace VelLox::DavClient
