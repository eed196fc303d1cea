#pragma once

#include <boost/beast/http/status.hpp>

#include <string>

namespace VelLox::Net {

// Reason phrases and the success test of HTTP statuses.
class HTTPError
{
public:
    // Beast's reason phrase; "<unknown-status>" for a status Beast does not list.
    static std::string toString(boost::beast::http::status status);
    // A refusal in the user's words: "The server refused to " `what` ": " why, for an alert's first line.
    static std::string refusal(const std::string& what, boost::beast::http::status status);
    static bool isSuccessful(boost::beast::http::status status);
};

// A status line such as "HTTP/1.1 207 Multi-Status", as multistatus replies carry it per property set.
class HttpStatusLine
{
public:
    // Raises VelLox::Exception "Invalid response: " and the line when it is not a status line.
    explicit HttpStatusLine(const std::string& line);

    void fromString(const std::string& line);

    const std::string& getVersion() const { return m_version; }
    // A code Beast does not list reads as status 0.
    boost::beast::http::status getStatus() const { return m_status; }
    const std::string& getReason() const { return m_reason; }
    bool isSuccessful() const;

private:
    std::string m_version;
    boost::beast::http::status m_status = boost::beast::http::status::unknown;
    std::string m_reason;
};

} // namespace VelLox::Net
