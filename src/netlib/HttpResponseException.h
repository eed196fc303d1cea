#pragma once

#include "common/Exception.h"

#include <boost/beast/http/status.hpp>

#include <map>
#include <string>

namespace VelLox::Net {

class HttpClientResponse;

// A reply outside 2xx: its status, the server's message and every header field of the reply.
class HttpResponseException : public VelLox::Exception
{
public:
    using Headers = std::multimap<std::string, std::string>;

    // Reads the reply's body (if any) into the server message, so the caller must not have read it.
    explicit HttpResponseException(HttpClientResponse& response);
    HttpResponseException(HttpClientResponse& response, const std::string& context);
    HttpResponseException(boost::beast::http::status status, const std::string& text);
    // As above, keeping the reply's header fields (a refused Expect carries the server's challenge).
    HttpResponseException(boost::beast::http::status status, const std::string& text, Headers headers);

    boost::beast::http::status getResponseCode() const { return m_status; }
    const std::string& getServerMessage() const { return m_serverMessage; }
    const Headers& getHeaders() const { return m_headers; }

private:
    void extract(HttpClientResponse& response);

    boost::beast::http::status m_status;
    std::string m_serverMessage;
    Headers m_headers;
};

} // namespace VelLox::Net
