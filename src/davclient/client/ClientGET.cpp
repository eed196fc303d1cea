/*
 * Downloads a document by GET, either into a file or into a Crypto++ sink supplied by the caller.
 * Each send builds a request on the stack and hands it to the connection, which calls back to set
 * up the request and process the response; the status is read from the request afterwards. Both
 * kinds record the status first and leave their destination alone unless the response was
 * successful.
 */
#include "davclient/client/ClientGET.h"

#include "common/Exception.h"
#include "common/FileStream.h"
#include "common/System.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequest.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/URL.h"

#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <fmt/format.h>

namespace VelLox::DavClient {

namespace {

// Without a body the destination still gets its end of message, so a sink can finish and an empty
// document gives an empty file.
void pumpBody(Net::HttpClientResponse* response, CryptoPP::BufferedTransformation* destination)
{
    const std::shared_ptr<CryptoPP::Source> body = response->getBodySource();
    if (!body) {
        destination->MessageEnd();
        return;
    }
    // The source owns the attached Redirector, but the Redirector does not own the destination, so
    // the caller's sink outlives the body.
    body->Attach(new CryptoPP::Redirector(*destination));
    body->PumpAll();
}

} // namespace

ClientGetImpl::ClientGetImpl(const Net::URL& url, const FileName& target, Net::TransferMonitor* monitor)
    : Net::HttpClientFunction("GET", url), m_target(target), m_monitor(monitor)
{
}

// The same monitor is set on the request here and on the response in processResponse, so it can
// follow both directions.
void ClientGetImpl::setRequestInformation(Net::HttpClientRequest* request)
{
    request->setMonitor(m_monitor);
}

void ClientGetImpl::processResponse(Net::HttpClientResponse* response)
{
    m_status = static_cast<std::uint32_t>(response->getResponseCode());
    if (!response->isSuccessful())
        return;
    response->setMonitor(m_monitor);
    const FileName folder = m_target.getPath();
    if (!folder.empty())
        System::makeDirectory(folder);
    // "docs/a.txt" is first written as "docs/.tmp_a.txt". Staying in the target's folder keeps
    // both names on one file system, which the rename needs to be a single step.
    FileName temporary(".tmp_" + m_target.getBaseName());
    if (!folder.empty())
        temporary = FileName(folder).addPath(".tmp_" + m_target.getBaseName());
    {
        OutFile<char> out(temporary);
        if (!out)
            throw VelLox::Exception("Error creating " + temporary.str());
        try {
            CryptoPP::FileSink sink(out);
            pumpBody(response, &sink);
            out.close();
        } catch (const std::exception& e) {
            // Closed before the delete, since some platforms refuse to delete an open file.
            out.close();
            System::deleteFile(temporary);
            throw VelLox::Exception("Error writing " + m_target.str() + ": " + e.what());
        }
        // Buffered bytes may reach the disk only at close, so a full disk can show up here without
        // an exception.
        if (out.fail()) {
            System::deleteFile(temporary);
            throw VelLox::Exception("Error writing " + m_target.str());
        }
    }
    // One rename replaces the old copy, so there is never a moment without a complete file.
    if (!System::moveFile(temporary, m_target)) {
        System::deleteFile(temporary);
        throw VelLox::Exception("Error renaming " + m_target.str());
    }
}

ClientGetSinkImpl::ClientGetSinkImpl(const Net::URL& url, CryptoPP::Sink* sink, Net::TransferMonitor* monitor)
    : Net::HttpClientFunction("GET", url), m_sink(sink), m_monitor(monitor)
{
}

void ClientGetSinkImpl::setRequestInformation(Net::HttpClientRequest* request)
{
    request->setMonitor(m_monitor);
}

// The bytes go straight to the caller's sink, so after a failure midway it may already hold part
// of the document.
void ClientGetSinkImpl::processResponse(Net::HttpClientResponse* response)
{
    m_status = static_cast<std::uint32_t>(response->getResponseCode());
    if (!response->isSuccessful())
        return;
    response->setMonitor(m_monitor);
    try {
        pumpBody(response, m_sink);
    } catch (const std::exception& e) {
        // m_target is inherited here; in ClientGetImpl the same name is the local file.
        throw VelLox::Exception(fmt::format("Error retrieving {}: {}", m_target, e.what()));
    }
}

std::uint32_t ClientGET::send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                              const Net::URL& url, const FileName& target, Net::TransferMonitor* monitor)
{
    ClientGetImpl request(url, target, monitor);
    connection->doRequest(&request);
    return request.getStatus();
}

std::uint32_t ClientGET::send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                              const Net::URL& url, CryptoPP::Sink* sink, Net::TransferMonitor* monitor)
{
    ClientGetSinkImpl request(url, sink, monitor);
    connection->doRequest(&request);
    return request.getStatus();
}

} // namespace VelLox::DavClient
