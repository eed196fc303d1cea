/*
 * Builds the client's exceptions from an error code, a failed HTTP response or a bare status, and
 * separates the server's own text from the full message. reason() relies on
 * endsWithServerMessage(), so both must agree on the ": " that joins the two parts.
 */
#include "davclient/client/DavClientException.h"

#include "netlib/HttpResponseException.h"
#include "netlib/HttpStatusLine.h"

#include <string_view>

namespace VelLox::DavClient {

namespace {
const char* const s_defaultMessage = "WebDavClient Exception";
}

DavClientException::DavClientException() : VelLox::Exception(s_defaultMessage) {}

DavClientException::DavClientException(ErrorCode code) : VelLox::Exception(s_defaultMessage), m_code(code) {}

DavClientException::DavClientException(ErrorCode code, const std::string& message,
                                       const std::string& serverMessage)
    : VelLox::Exception(message), m_code(code), m_serverMessage(serverMessage)
{
}

DavClientException::DavClientException(ErrorCode code, const Net::HttpResponseException& error)
    : VelLox::Exception(error.what()), m_code(code), m_serverMessage(error.getServerMessage()),
      m_headers(error.getHeaders())
{
}

DavClientException::DavClientException(boost::beast::http::status status, const std::string& serverMessage)
    : VelLox::Exception(Net::HTTPError::toString(status)), m_code(HttpError), m_serverMessage(serverMessage),
      m_httpStatus(status)
{
}

bool DavClientException::endsWithServerMessage() const
{
    const std::string_view message = what();
    // An empty server text is ruled out below, since the tail would then be just the separator and
    // could match by chance.
    const std::string tail = ": " + m_serverMessage;
    return !m_serverMessage.empty() && message.size() >= tail.size() &&
           message.substr(message.size() - tail.size()) == tail;
}

std::string DavClientException::reason() const
{
    const std::string message = what();
    // The 2 stands for ": ". "Not found: gone" with server text "gone" is 15 characters long, and
    // 15 - 4 - 2 leaves the 9 of "Not found".
    return endsWithServerMessage() ? message.substr(0, message.size() - m_serverMessage.size() - 2) : message;
}

NotConnectedException::NotConnectedException() : VelLox::Exception("Not connected to server") {}

} // namespace VelLox::DavClient
