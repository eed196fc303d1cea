/*
 * Copies an object on the server in two ways. The shallow copy is a plain COPY addressed to the
 * source, while the deep copy is a VERSION-CONTROL addressed to the destination. Only the deep
 * copy has its own timeout and a second look at the server when the network fails.
 */
#include "davclient/client/ClientCOPY.h"

#include "common/IStructuredWriter.h"
#include "common/Logger.h"
#include "common/XML_Writer.h"
#include "davclient/client/ClientHEAD.h"
#include "davlib/WebDavNames.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequest.h"
#include "netlib/HttpStatusLine.h"
#include "netlib/SocketException.h"

namespace VelLox::DavClient {

ClientShallowCOPYImpl::ClientShallowCOPYImpl(const Net::URL& source, const Net::URL& destination)
    : ClientSimpleRequestImpl("COPY", source), m_destination(destination)
{
}

void ClientShallowCOPYImpl::setRequestInformation(Net::HttpClientRequest* request)
{
    request->addHeader(WebDAV::HeaderNames::Destination, m_destination.toString());
    // "F" makes the server refuse the copy if the destination already exists; without the header,
    // WebDAV treats it as "T".
    request->addHeader(WebDAV::HeaderNames::Overwrite, "F");
}

// The base class gets the destination as the request URL, the reverse of the shallow copy; the
// source is kept for the body.
ClientDeepCOPYImpl::ClientDeepCOPYImpl(const Net::URL& source, const Net::URL& destination)
    : ClientSimpleRequestImpl("VERSION-CONTROL", destination), m_source(source)
{
}

void ClientDeepCOPYImpl::setRequestInformation(Net::HttpClientRequest* request)
{
    XML_Writer writer(XML::UTF8);
    {
        // The tags nest in order of declaration and close in reverse, giving version-control,
        // version, href around the source URL.
        IStructuredWriter::Tag versionControl(writer, WebDAV::Elements::VersionControl);
        IStructuredWriter::Tag version(writer, WebDAV::Elements::Version);
        IStructuredWriter::Tag href(writer, WebDAV::Elements::Href);
        writer.addString(m_source.toString());
    }
    request->addContent(writer.toStringUtf8());
}

void ClientCOPY::sendShallowCopy(const ConnectionPtr& connection, const Net::URL& source,
                                 const Net::URL& destination)
{
    ClientShallowCOPYImpl request(source, destination);
    connection->doRequest(&request);
}

void ClientCOPY::sendDeepCopy(const ConnectionPtr& connection, const Net::URL& source,
                              const Net::URL& destination, int timeoutSeconds)
{
    ClientDeepCOPYImpl request(source, destination);
    try {
        // Only network errors lead to the HEAD check; an HTTP error answer goes straight to the
        // caller. If HEAD reports 200, the copy counts as done, while 404 rethrows the original
        // network error. An exception from HEAD itself replaces it.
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

} // namespace VelLox::DavClient
