#pragma once

#include "netlib/HttpClientFunction.h"

#include <cstdint>
#include <memory>

namespace VelLox::Net {
class HttpClientConnection;
class URL;
} // namespace VelLox::Net

namespace VelLox::DavClient {

class ClientHeadImpl : public Net::HttpClientFunction
{
public:
    explicit ClientHeadImpl(const Net::URL& url);

    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;
    std::uint32_t getStatus() const { return m_status; }

private:
    std::uint32_t m_status = 0;
};

class ClientHEAD
{
public:
    // The status of the answer, error statuses included; network errors are raised.
    static std::uint32_t send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                              const Net::URL& url);
};

} // namespace VelLox::DavClient
