/*
 * Supplies empty request and response steps, so a derived request overrides only what it adds to
 * method and URL.
 */
#include "davclient/client/ClientSimpleRequestImpl.h"

namespace VelLox::DavClient {

ClientSimpleRequestImpl::ClientSimpleRequestImpl(const std::string& method, const Net::URL& url)
    : Net::HttpClientFunction(method, url)
{
}

void ClientSimpleRequestImpl::setRequestInformation(Net::HttpClientRequest*) {}

void ClientSimpleRequestImpl::processResponse(Net::HttpClientResponse*) {}

} // namespace VelLox::DavClient
