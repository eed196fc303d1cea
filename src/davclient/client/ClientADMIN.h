#pragma once

#include "netlib/HttpClientFunction.h"

#include <memory>

namespace VelLox::Net {
class HttpClientConnection;
}

namespace VelLox::AdminHttpInterface {
class AdminRequest;
class AdminResponse;
} // namespace VelLox::AdminHttpInterface

namespace VelLox::DavClient {

// One administration exchange: the "VELLOXADMIN-2.0" method with an AdminRequest as body, answered by an
// AdminResponse. Only status 200 is an answer; any other, other 2xx codes included, raises
// HttpResponseException "Error in admin command".
class ClientADMIN : public Net::HttpClientFunction
{
public:
    explicit ClientADMIN(std::shared_ptr<AdminHttpInterface::AdminRequest> request);
    ~ClientADMIN() override;

    // Blocks; lets every error of the exchange through.
    static std::shared_ptr<AdminHttpInterface::AdminResponse>
    send(const std::shared_ptr<Net::HttpClientConnection>& connection,
         const std::shared_ptr<AdminHttpInterface::AdminRequest>& request);

    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;

private:
    std::shared_ptr<AdminHttpInterface::AdminRequest> m_request;
    std::shared_ptr<AdminHttpInterface::AdminResponse> m_response;
};

} // namespace VelLox::DavClient
