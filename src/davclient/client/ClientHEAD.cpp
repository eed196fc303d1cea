/*
 * Asks the server about a document by HEAD, without fetching its body. ClientHeadImpl records
 * status and length, and the two calls of ClientHEAD differ in how they report an error status:
 * send returns it as a number, storedLength as an empty result.
 */
#include "davclient/client/ClientHEAD.h"

#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/HttpResponseException.h"
#include "netlib/URL.h"

#include <string>

namespace VelLox::DavClient {

ClientHeadImpl::ClientHeadImpl(const Net::URL& url) : Net::HttpClientFunction("HEAD", url) {}

void ClientHeadImpl::setRequestInformation(Net::HttpClientRequest*) {}

void ClientHeadImpl::processResponse(Net::HttpClientResponse* response)
{
    m_status = static_cast<std::uint32_t>(response->getResponseCode());
    // Without the header m_length keeps its initial -1.
    if (response->hasHeader(boost::beast::http::field::content_length)) {
        const std::string text(response->getHeader(boost::beast::http::field::content_length));
        try {
            m_length = std::stoll(text);
        } catch (const std::exception&) {
            m_length = -1;
        }
    }
}

std::uint32_t ClientHEAD::send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                               const Net::URL& url)
{
    ClientHeadImpl request(url);
    // An error status arrives as an exception and is turned back into a number; other exceptions
    // pass through.
    try {
        connection->doRequest(&request);
    } catch (const Net::HttpResponseException& e) {
        return static_cast<std::uint32_t>(e.getResponseCode());
    }
    return request.getStatus();
}

// A 404 gives nothing, a 200 without a length gives -1, and a 200 with "1234" gives 1234.
std::optional<std::int64_t> ClientHEAD::storedLength(const std::shared_ptr<Net::HttpClientConnection>& connection,
                                                     const Net::URL& url)
{
    ClientHeadImpl request(url);
    try {
        connection->doRequest(&request);
    } catch (const Net::HttpResponseException&) {
        return std::nullopt;
    }
    if (request.getStatus() < 200 || request.getStatus() >= 300)
        return std::nullopt;
    return request.getLength();
}

} // namespace VelLox::DavClient
