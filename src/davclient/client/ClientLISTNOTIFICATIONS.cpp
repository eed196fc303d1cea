/*
 * Runs the LISTNOTIFICATIONS request and has PropResults parse a successful answer. After an error
 * status the results get nothing from the response, so check getStatus to tell that from an empty
 * list.
 */
#include "davclient/client/ClientLISTNOTIFICATIONS.h"

#include "netlib/HttpClientResponse.h"

namespace VelLox::DavClient {

ClientLISTNOTIFICATIONS::ClientLISTNOTIFICATIONS(const Net::URL& url)
    : Net::HttpClientFunction("LISTNOTIFICATIONS", url), m_results(url)
{
}

void ClientLISTNOTIFICATIONS::setRequestInformation(Net::HttpClientRequest*) {}

void ClientLISTNOTIFICATIONS::processResponse(Net::HttpClientResponse* response)
{
    m_status = static_cast<std::int32_t>(response->getResponseCode());
    if (response->isSuccessful())
        m_results.receive(response);
}

} // namespace VelLox::DavClient
