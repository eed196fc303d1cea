#pragma once

#include "netlib/HttpClientRequest.h"
#include "netlib/StreamedBodyWriter.h"
#include "netlib/URL.h"

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/serializer.hpp>

#include <exception>
#include <functional>
#include <optional>

namespace VelLox::Net {

class IUnbufferedSocket;

// An HTTP/1.1 request message with a streamed body, and the writing of it to a socket.
class HttpClientRequestImpl : public HttpClientRequest,
                              public std::enable_shared_from_this<HttpClientRequestImpl>
{
public:
    using Message = boost::beast::http::request<StreamedBodyWriter>;
    using Serializer = boost::beast::http::request_serializer<StreamedBodyWriter>;
    using SendCallback = std::function<void(std::exception_ptr)>;

    // Sets Host to the URL's host and port.
    explicit HttpClientRequestImpl(const URL& url);
    ~HttpClientRequestImpl() override;

    void setCommand(std::string_view method, std::string_view target) override;
    void setCommand(std::string_view method, const URL& url) override;
    void addHeader(boost::beast::http::field field, std::string_view value) override;
    void addHeader(std::string_view name, std::string_view value) override;
    void setHeader(boost::beast::http::field field, std::string_view value) override;
    void setHeader(std::string_view name, std::string_view value) override;
    void addContent(const std::string& content) override;
    void addContent(const std::u32string& content) override;
    void setFile(const FileName& file) override;
    void setDataSource(std::shared_ptr<CryptoPP::Source> source) override;
    void setMonitor(TransferMonitor* monitor) override;
    void setDelayBody() override;

    bool hasDelayedBody() const;
    bool hasHeader(boost::beast::http::field field) const;
    bool hasSentHeader() const { return false; }
    std::string_view getUri() const;
    std::string_view getMethod() const;

    // False when the body came from a caller's source that has already delivered bytes: sending the
    // request again would send a truncated or empty body.
    bool canSendAgain() const;

    // Writes header and body; with Expect, waits for the interim 100 before the body. The callback gets an
    // empty pointer on success; it runs on the socket's I/O thread. Keep this object alive until then.
    void send(std::shared_ptr<IUnbufferedSocket> socket, SendCallback done);

    Message& message() { return m_message; }

private:
    void writeBody(std::shared_ptr<IUnbufferedSocket> socket, SendCallback done);

    Message m_message;
    std::optional<Serializer> m_serializer;
    bool m_bodyFromFile = false;
};

} // namespace VelLox::Net
