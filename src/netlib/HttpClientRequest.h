#pragma once

#include <boost/beast/http/field.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace CryptoPP {
class Source;
}

namespace VelLox {
class FileName;
}

namespace VelLox::Net {

class TransferMonitor;
class URL;

// The request an HttpClientFunction fills in. Header names and values must not hold line breaks: such a
// header is refused with VelLox::Exception before anything is sent.
class HttpClientRequest
{
public:
    virtual ~HttpClientRequest() = default;

    virtual void setCommand(std::string_view method, std::string_view target) = 0;
    virtual void setCommand(std::string_view method, const URL& url) = 0;
    // Appends a field; an existing field of that name stays.
    virtual void addHeader(boost::beast::http::field field, std::string_view value) = 0;
    virtual void addHeader(std::string_view name, std::string_view value) = 0;
    // Replaces every field of that name by one.
    virtual void setHeader(boost::beast::http::field field, std::string_view value) = 0;
    virtual void setHeader(std::string_view name, std::string_view value) = 0;
    virtual void addContent(const std::string& content) = 0;
    virtual void addContent(const std::u32string& content) = 0;
    // The body is read from the file, anew for every attempt of the request.
    virtual void setFile(const FileName& file) = 0;
    // The body is streamed from the source. A source can be read once: a request whose body was already
    // taken from it is not sent again automatically.
    virtual void setDataSource(std::shared_ptr<CryptoPP::Source> source) = 0;
    virtual void setMonitor(TransferMonitor* monitor) = 0;
    // Asks for "Expect: 100-continue": the body goes out only after the server's interim 100 reply.
    virtual void setDelayBody() = 0;
};

} // namespace VelLox::Net
