/*
 * Sends a VERSION-CONTROL request without a body for one URL and returns once doRequest does.
 */
#include "davclient/client/ClientVERSIONCONTROL.h"

#include "netlib/HttpClientConnection.h"

namespace VelLox::DavClient {

void ClientVERSIONCONTROL::send(const ConnectionPtr& connection, const Net::URL& url)
{
    ClientVERSIONCONTROLImpl request(url);
    connection->doRequest(&request);
}

} // namespace VelLox::DavClient
