/*
 * Sends a CHECKIN for one URL and returns when doRequest does, letting its exceptions through.
 */
#include "davclient/client/ClientCHECKIN.h"

#include "netlib/HttpClientConnection.h"

namespace VelLox::DavClient {

void ClientCHECKIN::send(const ConnectionPtr& connection, const Net::URL& url)
{
    ClientCheckinImpl request(url);
    connection->doRequest(&request);
}

} // namespace VelLox::DavClient
