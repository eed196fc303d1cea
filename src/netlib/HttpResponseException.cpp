/*
 * Turns a failed HTTP reply into an exception whose text starts with the status's reason phrase.
 * Given a live response, the constructors store the status, let extract gather the server's words
 * and the header fields, and only then compose the text. Given a bare status and text, they format
 * those directly and leave the server message empty.
 */
#include "netlib/HttpResponseException.h"

#include "common/Logger.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/HttpStatusLine.h"

#include <fmt/format.h>

namespace VelLox::Net {

namespace {

std::string reasonAndText(boost::beast::http::status status, const std::string& text)
{
    std::string message = HTTPError::toString(status);
    if (!text.empty())
        message += ": " + text;
    return message;
}

} // namespace

HttpResponseException::HttpResponseException(HttpClientResponse& response)
    : m_status(response.getResponseCode())
{
    // Must precede setWhat, which reads the m_serverMessage filled here.
    extract(response);
    setWhat(reasonAndText(m_status, m_serverMessage));
}

HttpResponseException::HttpResponseException(HttpClientResponse& response, const std::string& context)
    : m_status(response.getResponseCode())
{
    extract(response);
    setWhat(context + ": " + reasonAndText(m_status, m_serverMessage));
}

HttpResponseException::HttpResponseException(boost::beast::http::status status, const std::string& text)
    : VelLox::Exception(reasonAndText(status, text)), m_status(status)
{
}

HttpResponseException::HttpResponseException(boost::beast::http::status status, const std::string& text,
                                             Headers headers)
    : VelLox::Exception(reasonAndText(status, text)), m_status(status), m_headers(std::move(headers))
{
}

void HttpResponseException::extract(HttpClientResponse& response)
{
    // Header values come first, one per line, and the body text follows on a new line.
    for (const auto& value : response.findHeaders("x-vellox-message")) {
        if (!m_serverMessage.empty())
            m_serverMessage += "\n";
        m_serverMessage += value;
    }
    if (response.hasBody()) {
        if (!m_serverMessage.empty())
            m_serverMessage += "\n";
        // Reading the body can fail, for instance on a dropped connection. The status is the error
        // worth reporting, so a failure here is only logged and the header messages gathered so
        // far are kept.
        try {
            bool cut = false;
            const std::size_t most = response.getLimits().errorTextBytes;
            m_serverMessage += response.getBodyStart(most, cut);
            if (cut)
                m_serverMessage +=
                    fmt::format("\n[the server's text was cut after its first {} bytes]", most);
        } catch (const std::exception& e) {
            LogServerFmtDebug("Ignoring exception in getBodyString: {}", e.what());
        } catch (...) {
            LogServerFmtDebug("Ignoring unknown exception in getBodyString");
        }
    }
    m_headers = response.getHeaders();
}

} // namespace VelLox::Net
