#pragma once

#include "netlib/HttpClientFunction.h"

#include <cstdint>
#include <memory>
#include <optional>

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
    // The Content-Length of the answer, -1 without one.
    std::int64_t getLength() const { return m_length; }

private:
    std::uint32_t m_status = 0;
    std::int64_t m_length = -1;
};

class ClientHEAD
{
public:
    // The status of the answer, error statuses included; network errors are raised.
    static std::uint32_t send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                              const Net::URL& url);
    // The length of the document the server holds at `url` (-1 when it does not say); nothing when it holds
    // none there or refuses to say. Network errors are raised.
    static std::optional<std::int64_t> storedLength(const std::shared_ptr<Net::HttpClientConnection>& connection,
                                                    const Net::URL& url);
};

} // namespace VelLox::DavClient
