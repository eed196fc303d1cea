#include "netlib/HttpStatusLine.h"

#include "common/Exception.h"

#include <boost/regex.hpp>

#include <utility>

namespace VelLox::Net {

namespace http = boost::beast::http;

std::string HTTPError::toString(http::status status)
{
    return std::string(http::obsolete_reason(status));
}

std::string HTTPError::refusal(const std::string& what, http::status status)
{
    const std::string answered =
        "\"" + toString(status) + "\" (" + std::to_string(static_cast<unsigned>(status)) + ")";
    // A success without the per-item answers leaves the outcome unknown, which is not a refusal.
    if (isSuccessful(status))
        return "The server did not say whether it could " + what + ": it answered " + answered + ".";
    static const std::pair<http::status, const char*> reasons[] = {
        {http::status::unauthorized, "you are not signed in"},
        {http::status::forbidden, "you do not have permission"},
        {http::status::not_found, "it is no longer there"},
        {http::status::gone, "it is no longer there"},
        {http::status::conflict, "it was changed meanwhile"},
        {http::status::precondition_failed, "it was changed meanwhile"},
        {http::status::locked, "it is locked"},
        {http::status::insufficient_storage, "the server has no room left"},
    };
    std::string why = "it answered " + answered;
    for (const auto& [known, reason] : reasons)
        if (known == status)
            why = reason;
    return "The server refused to " + what + ": " + why + ".";
}

bool HTTPError::isSuccessful(http::status status)
{
    const auto code = static_cast<unsigned>(status);
    return code >= 200 && code <= 299;
}

HttpStatusLine::HttpStatusLine(const std::string& line)
{
    fromString(line);
}

void HttpStatusLine::fromString(const std::string& line)
{
    // The version is digits, any one character, digits. Spelt so that no split of a long run of digits
    // is tried twice, which made a long line take quadratic time and end in Boost's complexity error.
    static const boost::regex kStatusLine(R"((HTTP/(?:[0-9]+[^0-9][0-9]+|[0-9]{3,})) ([0-9]{3}) (.*)[ \t]*)",
                                          boost::regex::perl);
    boost::smatch match;
    if (!boost::regex_match(line, match, kStatusLine))
        throw Exception("Invalid response: " + line);
    m_version = match[1].str();
    m_status = http::int_to_status(static_cast<unsigned>(std::stoul(match[2].str())));
    m_reason = match[3].str();
}

bool HttpStatusLine::isSuccessful() const
{
    return HTTPError::isSuccessful(m_status);
}

} // namespace VelLox::Net
