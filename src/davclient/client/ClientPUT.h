#pragma once

#include "common/FileName.h"
#include "netlib/HttpClientFunction.h"

#include <memory>

namespace CryptoPP {
class Source;
}

namespace VelLox::Net {
class HttpClientConnection;
class TransferMonitor;
class URL;
} // namespace VelLox::Net

namespace VelLox::DavClient {

class ClientPutImpl : public Net::HttpClientFunction
{
public:
    ClientPutImpl(const Net::URL& url, const FileName& source, Net::TransferMonitor* monitor);
    ClientPutImpl(const Net::URL& url, std::shared_ptr<CryptoPP::Source> source,
                  Net::TransferMonitor* monitor);

    // Sends the body only after the server's "100 Continue".
    void setRequestInformation(Net::HttpClientRequest* request) override;
    void processResponse(Net::HttpClientResponse* response) override;

private:
    FileName m_sourceFile;
    std::shared_ptr<CryptoPP::Source> m_dataSource;
    Net::TransferMonitor* m_monitor;
};

class ClientPUT
{
public:
    // Raises VelLox::Exception "File <path> does not exist", before any request, when the path names no file.
    static void send(const std::shared_ptr<Net::HttpClientConnection>& connection, const Net::URL& url,
                     const FileName& source, Net::TransferMonitor* monitor);
    static void send(const std::shared_ptr<Net::HttpClientConnection>& connection, const Net::URL& url,
                     std::shared_ptr<CryptoPP::Source> source, Net::TransferMonitor* monitor);
};

} // namespace VelLox::DavClient
