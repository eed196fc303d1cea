#pragma once

#include "common/Exception.h"

#include <boost/beast/http/status.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace VelLox::Net {
class HttpResponseException;
}

namespace VelLox::DavClient {

enum ErrorCode : std::int32_t {
    NoError = 0,
    GeneralError = 1,
    HttpError = 2,
    IllegalObject = 5,
    PermissionDenied = 6,
    AlreadyExists = 7,
    NotCheckedOut = 8,
    NetworkError = 9,
};

// Every failure of a server operation as the monitors, refresh listeners and the interface see it. The
// fields are public: readers take what applies to the code.
class DavClientException : public VelLox::Exception
{
public:
    using Headers = std::multimap<std::string, std::string>;

    DavClientException();
    explicit DavClientException(ErrorCode code);
    DavClientException(ErrorCode code, const std::string& message, const std::string& serverMessage);
    // Takes server message and headers; the HTTP status stays 0.
    DavClientException(ErrorCode code, const Net::HttpResponseException& error);
    // Code 2 with the status's reason text as message.
    DavClientException(boost::beast::http::status status, const std::string& serverMessage);
    DavClientException(const DavClientException& other) = default;

    // The message without the server's own text that an HTTP failure's message ends with, for a window
    // that shows the server's text on its own.
    std::string reason() const;
    // Whether the message already ends with the server's text.
    bool endsWithServerMessage() const;

    ErrorCode m_code = NoError;
    std::string m_serverMessage;
    boost::beast::http::status m_httpStatus = static_cast<boost::beast::http::status>(0);
    boost::system::error_code m_networkError;
    Headers m_headers;
    // The server certificate refused by the TLS handshake (fingerprint as SHA-256 hex pairs, subject),
    // empty for every other failure.
    std::string m_certificateFingerprint;
    std::string m_certificateSubject;
};

class NotConnectedException : public VelLox::Exception
{
public:
    NotConnectedException();
};

} // namespace VelLox::DavClient
