/*
 * Carries one administration command over HTTP as XML. send() runs the exchange on a connection:
 * setRequestInformation writes the request into the body, processResponse parses the reply into
 * m_response, and send() returns that.
 */
#include "davclient/client/ClientADMIN.h"

#include "common/IStructuredWriter.h"
#include "common/XML_Reader.h"
#include "common/XML_Writer.h"
#include "davlib/adminInterface/AdminRequest.h"
#include "netlib/HttpClientConnection.h"
#include "netlib/HttpClientRequest.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/HttpResponseException.h"

namespace VelLox::DavClient {

ClientADMIN::ClientADMIN(std::shared_ptr<AdminHttpInterface::AdminRequest> request)
    : HttpClientFunction(AdminHttpInterface::HeaderNames::LoxAdminRequest2, std::string()),
      m_request(std::move(request))
{
}

ClientADMIN::~ClientADMIN() = default;

std::shared_ptr<AdminHttpInterface::AdminResponse>
ClientADMIN::send(const std::shared_ptr<Net::HttpClientConnection>& connection,
                  const std::shared_ptr<AdminHttpInterface::AdminRequest>& request)
{
    // The exchange lives on the stack, so the connection must not keep the pointer after doRequest
    // returns.
    ClientADMIN exchange(request);
    connection->doRequest(&exchange);
    return exchange.m_response;
}

void ClientADMIN::setRequestInformation(Net::HttpClientRequest* request)
{
    XML_Writer writer;
    {
        // The inner block ends the tag's life, closing the root element before the text is taken
        // from the writer.
        IStructuredWriter::Tag root(&writer, AdminHttpInterface::HeaderNames::LoxAdminRequest2);
        m_request->save(&writer);
    }
    request->addContent(writer.toStringUtf8());
}

void ClientADMIN::processResponse(Net::HttpClientResponse* response)
{
    if (response->getResponseCode() != boost::beast::http::status::ok)
        throw Net::HttpResponseException(*response, "Error in admin command");
    auto xml = response->getXmlBody();
    auto answer = std::make_shared<AdminHttpInterface::AdminResponse>();
    answer->load(xml->getReader());
    // Stored only after load() has succeeded, so a reply that fails to parse leaves m_response
    // untouched.
    m_response = std::move(answer);
}

} // namespace VelLox::DavClient
