#pragma once

#include "netlib/HttpClientFunction.h"
#include "netlib/URL.h"
#include <memory>
#include <string>

namespace VelLox::Net {
class HttpClientConnection;
}

namespace VelLox::DavClient {

using ConnectionPtr = std::shared_ptr<Net::HttpClientConnection>;

// Requests without body whose answer is not read; a status outside 2xx fails them with
// HttpResponseException from the connection.
class ClientSimpleRequestImpl : public Net::HttpClientFunction
{
public:
    ClientSimpleRequestImpl(const std::string& method, const Net::URL& url);
    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;
};

} // namespace VelLox::DavClient
