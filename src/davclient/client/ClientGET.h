#pragma once

#include "common/FileName.h"
#include "netlib/HttpClientFunction.h"

#include <cstdint>
#include <memory>

namespace CryptoPP {
class Sink;
}

namespace VelLox::Net {
class HttpClientConnection;
class TransferMonitor;
class URL;
} // namespace VelLox::Net

namespace VelLox::DavClient {

// Downloads into a file: the body goes to a temporary file beside the target, which replaces the target
// in one rename only once the whole body is written. A failed download leaves the old target untouched.
class ClientGetImpl : public Net::HttpClientFunction
{
public:
    ClientGetImpl(const Net::URL& url, const FileName& target, Net::TransferMonitor* monitor);

    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;
    std::uint32_t getStatus() const { return m_status; }

private:
    FileName m_target;
    std::uint32_t m_status = 0;
    Net::TransferMonitor* m_monitor;
};

class ClientGetSinkImpl : public Net::HttpClientFunction
{
public:
    ClientGetSinkImpl(const Net::URL& url, CryptoPP::Sink* sink, Net::TransferMonitor* monitor);

    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;
    std::uint32_t getStatus() const { return m_status; }

private:
    std::uint32_t m_status = 0;
    CryptoPP::Sink* m_sink;
    Net::TransferMonitor* m_monitor;
};

class ClientGET
{
public:
    // Both block until the body is stored; the monitor may be null. A status outside 2xx raises
    // HttpResponseException without touching the target.
    static std::uint32_t send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                              const Net::URL& url, const FileName& target, Net::TransferMonitor* monitor);
    static std::uint32_t send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                              const Net::URL& url, CryptoPP::Sink* sink, Net::TransferMonitor* monitor);
};

} // namespace VelLox::DavClient
