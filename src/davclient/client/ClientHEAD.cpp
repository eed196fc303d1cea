#include "davclient/client/ClientHEAD.h"

#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

namespace VelLox::DavClient {

ClientHeadImpl::ClientHeadImpl(const Net::URL& url) : Net::HttpClientFunction("HEAD", url) {}

void ClientHeadImpl::setRequestInformation(Net::HttpClientRequest*) {}

void ClientHeadImpl::processResponse(Net::HttpClientResponse* response)
{
    m_status = static_cast<std::uint32_t>(response->getResponseCode());
}

std::uint32_t ClientHEAD::send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                               const Net::URL& url)
{
    ClientHeadImpl request(url);
    try {
        connection->doRequest(&request);
    } catch (const Net::HttpResponseException& e) {
        return static_cast<std::uint32_t>(e.getResponseCode());
    }
    return request.getStatus();
}

} // namespace VelLox::DavClient
