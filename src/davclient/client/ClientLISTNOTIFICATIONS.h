#pragma once

#include "davclient/client/PropResults.h"
#include "netlib/HttpClientFunction.h"
#include <cstdint>
#include <vector>

namespace VelLox::DavClient {

// The objects the user is notified about; run with the connection's doRequest.
class ClientLISTNOTIFICATIONS : public Net::HttpClientFunction
{
public:
    explicit ClientLISTNOTIFICATIONS(const Net::URL& url);
    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;
    const std::vector<PropResults::Item>& getResults() const { return m_results.getItems(); }
    std::int32_t getStatus() const { return m_status; }

private:
    PropResults m_results;
    std::int32_t m_status = 0;
};

} // namespace VelLox::DavClient
