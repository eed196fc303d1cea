/*
 * Uploads one body with PUT, read either from a file or from a CryptoPP source. Each send() builds
 * a ClientPutImpl on its stack and passes it to the connection, so the request lives only as long
 * as doRequest runs. The content of the answer is ignored.
 */
#include "davclient/client/ClientPUT.h"

#include "common/Exception.h"
#include "common/System.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequest.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/URL.h"

namespace VelLox::DavClient {

ClientPutImpl::ClientPutImpl(const Net::URL& url, const FileName& source, Net::TransferMonitor* monitor)
    : Net::HttpClientFunction("PUT", url), m_sourceFile(source), m_monitor(monitor)
{
}

ClientPutImpl::ClientPutImpl(const Net::URL& url, std::shared_ptr<CryptoPP::Source> source,
                             Net::TransferMonitor* monitor)
    : Net::HttpClientFunction("PUT", url), m_dataSource(std::move(source)), m_monitor(monitor)
{
}

void ClientPutImpl::setRequestInformation(Net::HttpClientRequest* request)
{
    request->addHeader(boost::beast::http::field::content_type, "application/octet-stream");
    request->setDelayBody();
    // A data source takes precedence; the file name is used only when the pointer is null, as the
    // file constructor leaves it.
    if (m_dataSource)
        request->setDataSource(m_dataSource);
    else
        request->setFile(m_sourceFile);
    // The monitor is a plain pointer that stays the caller's, so it must outlive the send() call.
    request->setMonitor(m_monitor);
}

void ClientPutImpl::processResponse(Net::HttpClientResponse*) {}

void ClientPUT::send(const std::shared_ptr<Net::HttpClientConnection>& connection, const Net::URL& url,
                     const FileName& source, Net::TransferMonitor* monitor)
{
    if (!System::isFile(source))
        throw VelLox::Exception("File " + source.str() + " does not exist");
    ClientPutImpl request(url, source, monitor);
    connection->doRequest(&request);
}

void ClientPUT::send(const std::shared_ptr<Net::HttpClientConnection>& connection, const Net::URL& url,
                     std::shared_ptr<CryptoPP::Source> source, Net::TransferMonitor* monitor)
{
    ClientPutImpl request(url, std::move(source), monitor);
    connection->doRequest(&request);
}

} // namespace VelLox::DavClient
