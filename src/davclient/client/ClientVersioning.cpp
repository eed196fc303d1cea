/*
 * Builds and sends the versioning and namespace requests, such as copy, move, combine, rename and
 * checkout. A request class fixes its method and URL in the constructor and adds headers or a body
 * in setRequestInformation; the static send methods create the request through run(), which hands
 * it to the connection. Deep copy goes its own way, since it passes a timeout and looks at the
 * destination when the connection breaks off. LISTNOTIFICATIONS keeps its answer, as a status and
 * a result list.
 */
#include "davclient/client/ClientVersioning.h"

#include "davclient/client/ClientHEAD.h"

#include "common/IStructuredWriter.h"
#include "common/Logger.h"
#include "common/XML_Writer.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequest.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/HttpStatusLine.h"
#include "netlib/SocketException.h"

namespace VelLox::DavClient {

namespace HeaderNames = WebDAV::HeaderNames;

ClientSimpleRequestImpl::ClientSimpleRequestImpl(const std::string& method, const Net::URL& url)
    : Net::HttpClientFunction(method, url)
{
}

// Empty for requests that are complete with method and URL; derived classes override it to add
// headers or a body.
void ClientSimpleRequestImpl::setRequestInformation(Net::HttpClientRequest*) {}

void ClientSimpleRequestImpl::processResponse(Net::HttpClientResponse*) {}

ClientShallowCOPYImpl::ClientShallowCOPYImpl(const Net::URL& source, const Net::URL& destination)
    : ClientSimpleRequestImpl("COPY", source), m_destination(destination)
{
}

void ClientShallowCOPYImpl::setRequestInformation(Net::HttpClientRequest* request)
{
    request->addHeader(HeaderNames::Destination, m_destination.toString());
    // "F" makes the server refuse with 412 when the destination already exists, instead of
    // replacing it.
    request->addHeader(HeaderNames::Overwrite, "F");
}

ClientMOVEImpl::ClientMOVEImpl(const Net::URL& source, const Net::URL& destination)
    : ClientSimpleRequestImpl("MOVE", source), m_destination(destination)
{
}

void ClientMOVEImpl::setRequestInformation(Net::HttpClientRequest* request)
{
    request->addHeader(HeaderNames::Destination, m_destination.toString());
    request->addHeader(HeaderNames::Overwrite, "F");
}

ClientCOMBINEImpl::ClientCOMBINEImpl(const Net::URL& source, const Net::URL& destination)
    : ClientSimpleRequestImpl(WebDAV::CommandNames::COMBINE, source), m_destination(destination)
{
}

void ClientCOMBINEImpl::setRequestInformation(Net::HttpClientRequest* request)
{
    // No Overwrite header goes out here, unlike for COPY and MOVE.
    request->addHeader(HeaderNames::Destination, m_destination.toString());
}

ClientRENAMEImpl::ClientRENAMEImpl(const Net::URL& url, const std::string& newName)
    : ClientSimpleRequestImpl(WebDAV::CommandNames::VelloxRename, url), m_newName(newName)
{
}

void ClientRENAMEImpl::setRequestInformation(Net::HttpClientRequest* request)
{
    request->addHeader(HeaderNames::VelloxRename_NewName, m_newName);
}

// The request goes to the destination, and the source is named only in the body: the new URL is
// put under version control starting from an existing version.
ClientDeepCOPYImpl::ClientDeepCOPYImpl(const Net::URL& source, const Net::URL& destination)
    : ClientSimpleRequestImpl("VERSION-CONTROL", destination), m_source(source)
{
}

void ClientDeepCOPYImpl::setRequestInformation(Net::HttpClientRequest* request)
{
    XML_Writer writer(XML::UTF8);
    {
        // The nested tags close at the end of this block, innermost first, so the document is
        // complete before its text is read.
        IStructuredWriter::Tag versionControl(writer, WebDAV::Elements::VersionControl);
        IStructuredWriter::Tag version(writer, WebDAV::Elements::Version);
        IStructuredWriter::Tag href(writer, WebDAV::Elements::Href);
        writer.addString(m_source.toString());
    }
    request->addContent(writer.toStringUtf8());
}

namespace {

// Constructs the request from the arguments after the connection and keeps it on the stack while
// doRequest uses it. An exception from doRequest passes through to the caller of send().
template <typename Request, typename... Args> void run(const ConnectionPtr& connection, Args&&... args)
{
    Request request(std::forward<Args>(args)...);
    connection->doRequest(&request);
}

} // namespace

void ClientCHECKOUT::send(const ConnectionPtr& connection, const Net::URL& url)
{
    run<ClientCheckoutImpl>(connection, url);
}

void ClientUNCHECKOUT::send(const ConnectionPtr& connection, const Net::URL& url)
{
    run<ClientUncheckoutImpl>(connection, url);
}

void ClientCHECKIN::send(const ConnectionPtr& connection, const Net::URL& url)
{
    run<ClientCheckinImpl>(connection, url);
}

void ClientVERSIONCONTROL::send(const ConnectionPtr& connection, const Net::URL& url)
{
    run<ClientVERSIONCONTROLImpl>(connection, url);
}

void ClientDELETE::send(const ConnectionPtr& connection, const Net::URL& url)
{
    run<ClientDeleteImpl>(connection, url);
}

void ClientMKCOL::send(const ConnectionPtr& connection, const Net::URL& url)
{
    run<ClientMKCOLImpl>(connection, url);
}

void ClientMOVE::send(const ConnectionPtr& connection, const Net::URL& source, const Net::URL& destination)
{
    run<ClientMOVEImpl>(connection, source, destination);
}

void ClientCOMBINE::send(const ConnectionPtr& connection, const Net::URL& source, const Net::URL& destination)
{
    run<ClientCOMBINEImpl>(connection, source, destination);
}

void ClientRENAME::send(const ConnectionPtr& connection, const Net::URL& url, const std::string& newName)
{
    run<ClientRENAMEImpl>(connection, url, newName);
}

void ClientCOPY::sendShallowCopy(const ConnectionPtr& connection, const Net::URL& source,
                                 const Net::URL& destination)
{
    run<ClientShallowCOPYImpl>(connection, source, destination);
}

// Returns normally in two cases: the request succeeded, or the connection failed but a HEAD on the
// destination reports success. If HEAD yields 200 after a timeout, a notice is logged; if it
// yields 404, the original SocketException is rethrown. An exception from HEAD itself replaces the
// original one.
void ClientCOPY::sendDeepCopy(const ConnectionPtr& connection, const Net::URL& source,
                              const Net::URL& destination, int timeoutSeconds)
{
    ClientDeepCOPYImpl request(source, destination);
    try {
        connection->doRequest(&request, timeoutSeconds);
    } catch (const Net::SocketException&) {
        // Without an answer the outcome is unknown: the copy of a long history may still be running.
        if (!Net::HTTPError::isSuccessful(
                static_cast<boost::beast::http::status>(ClientHEAD::send(connection, destination))))
            throw;
        StaticLog::writeMessage(StaticLog::LOGKEY_DEFAULT,
                                "Deep Copy: Ignoring server timeout " + source.getPath() + " to " +
                                    destination.getPath(),
                                ILogger::NOTICE);
    }
}

ClientLISTNOTIFICATIONS::ClientLISTNOTIFICATIONS(const Net::URL& url)
    : Net::HttpClientFunction("LISTNOTIFICATIONS", url), m_results(url)
{
}

void ClientLISTNOTIFICATIONS::setRequestInformation(Net::HttpClientRequest*) {}

// The status is kept for a refused request too, so an empty list can be told from a failure; the
// response goes to m_results only on success.
void ClientLISTNOTIFICATIONS::processResponse(Net::HttpClientResponse* response)
{
    m_status = static_cast<std::int32_t>(response->getResponseCode());
    if (response->isSuccessful())
        m_results.receive(response);
}

} // namespace VelLox::DavClient
