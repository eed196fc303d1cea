/*
 * Keeps one request's method and target and writes them into each request object it is handed,
 * before the derived class adds headers and body.
 */
#include "netlib/HttpClientFunction.h"

#include "netlib/HttpClientRequest.h"
#include "netlib/URL.h"

#include <fmt/format.h>

namespace VelLox::Net {

HttpClientFunction::HttpClientFunction(std::string method, std::string target)
    : m_method(std::move(method)), m_target(std::move(target))
{
}

HttpClientFunction::HttpClientFunction(std::string method, const URL& url)
    : m_method(std::move(method)), m_target(url.getPathAndParameters())
{
}

HttpClientFunction::~HttpClientFunction() = default;

void HttpClientFunction::setRequest(HttpClientRequest* request)
{
    // The command goes in first, so `setRequestInformation` works on a request that already has
    // it.
    request->setCommand(m_method, std::string_view(m_target));
    setRequestInformation(request);
}

std::string HttpClientFunction::toString() const
{
    return fmt::format("{} {}", m_method, m_target);
}

} // namespace VelLox::Net
