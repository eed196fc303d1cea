/*
 * Builds the XML body of a property read and hands the reply to a PropResults. Callers first add
 * the wanted names and, for the batch read, the targets; send() or sendAsync() then passes the
 * finder itself to the connection. The request side asks the subclass for its headers, root
 * element and extra content through virtual calls, so a new kind of read only has to override
 * those.
 */
#include "davclient/client/PropFinder.h"

#include "common/IStructuredWriter.h"
#include "common/XML_Writer.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequest.h"

#include <sstream>

namespace VelLox::DavClient {

namespace Elements = WebDAV::Elements;

PropFinder::PropFinder(std::shared_ptr<Net::HttpClientConnection> connection, const std::string& method,
                       const Net::URL& url)
    : Net::HttpClientFunction(method, url), m_connection(std::move(connection)), m_results(url)
{
}

PropFinder::~PropFinder() = default;

void PropFinder::setRequestInformation(Net::HttpClientRequest* request)
{
    setHeaders(request);
    XML_Writer writer(XML::UTF8);
    {
        // The braces end `root` before toStringUtf8() runs, so the text is taken only after the
        // tag objects are gone.
        IStructuredWriter::Tag root(writer, getDocumentType());
        // Custom content goes ahead of the property list: a batch read writes its targets first,
        // then the names.
        addCustomContent(&writer);
        if (m_wanted.empty()) {
            IStructuredWriter::Tag allprop(writer, Elements::Allprop);
        } else {
            IStructuredWriter::Tag prop(writer, Elements::Prop);
            // m_wanted is a set, so a name added twice is written once, and the names come out
            // sorted.
            for (const std::string& name : m_wanted)
                IStructuredWriter::Tag property(writer, name);
        }
    }
    request->addContent(writer.toStringUtf8());
}

void PropFinder::processResponse(Net::HttpClientResponse* response)
{
    m_results.receive(response);
}

void PropFinder::addCustomContent(XML_Writer*) {}

void PropFinder::send()
{
    m_connection->doRequest(this);
}

void PropFinder::sendAsync(std::function<void(std::exception_ptr)> completion)
{
    // The connection gets a plain pointer to this finder, so keep the finder alive until
    // `completion` has run.
    m_connection->doAsyncRequest(this, std::move(completion));
}

ClientPROPFIND::ClientPROPFIND(std::shared_ptr<Net::HttpClientConnection> connection, const Net::URL& url,
                               WebDAV::Depth depth)
    : PropFinder(std::move(connection), "PROPFIND", url), m_depth(depth)
{
}

void ClientPROPFIND::setHeaders(Net::HttpClientRequest* request)
{
    std::ostringstream depth;
    depth << m_depth;
    request->addHeader(WebDAV::HeaderNames::Depth, depth.str());
}

std::string ClientPROPFIND::getDocumentType() const
{
    return Elements::Propfind;
}

// The pointer is copied, not moved, because the same argument list also calls connection->getURL()
// and the order of evaluation is not fixed.
ClientBPROPFIND::ClientBPROPFIND(std::shared_ptr<Net::HttpClientConnection> connection)
    : PropFinder(connection, WebDAV::CommandNames::BPROPFIND, connection->getURL())
{
}

void ClientBPROPFIND::setHeaders(Net::HttpClientRequest* request)
{
    request->addHeader(WebDAV::HeaderNames::Depth, "0");
}

std::string ClientBPROPFIND::getDocumentType() const
{
    return Elements::Propfind;
}

void ClientBPROPFIND::addCustomContent(XML_Writer* writer)
{
    IStructuredWriter::Tag target(writer, Elements::Target);
    for (const Net::URL& url : m_targets) {
        IStructuredWriter::Tag href(writer, Elements::Href);
        // Only the path is sent. A target's server and port are dropped, so the targets have to
        // live on the connection's server.
        writer->addString(url.getPath());
    }
}

ClientVersionTree::ClientVersionTree(std::shared_ptr<Net::HttpClientConnection> connection,
                                     const Net::URL& url)
    : PropFinder(std::move(connection), "REPORT", url)
{
}

void ClientVersionTree::setHeaders(Net::HttpClientRequest*) {}

std::string ClientVersionTree::getDocumentType() const
{
    return Elements::VersionTree;
}

} // namespace VelLox::DavClient
