/*
 * Builds an HTTP/1.1 message and writes it to a socket. The command and header setters check their
 * text before it enters the message, so a refused value leaves the message as it was. `send` picks
 * the framing from the kind of body, then writes everything at once or, with an Expect field, the
 * header first and the body after an interim reply. Both phases share one serializer, and the
 * object has to be owned by a `shared_ptr` because the pending writes hold on to it.
 */
#include "netlib/HttpClientRequestImpl.h"

#include "common/ByteSource.h"
#include "common/Exception.h"
#include "common/FileName.h"
#include "common/Logger.h"
#include "netlib/HttpClientResponse.h"
#include "netlib/HttpResponseException.h"
#include "netlib/IUnbufferedSocket.h"
#include "netlib/SocketException.h"

#include <fmt/format.h>

namespace VelLox::Net {

namespace http = boost::beast::http;

namespace {

// A line break in a field would let a value (a login name, a document name) inject header lines.
void checkFieldText(std::string_view name, std::string_view value)
{
    auto bad = [](std::string_view text) {
        // The length is given because the NUL is one of the characters searched for; built from
        // the bare literal, the view would end before it.
        return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos;
    };
    // The name is quoted up to its first line break: "X-A\r\nB" is reported as "X-A", which keeps
    // the message itself on one line.
    if (bad(name) || bad(value))
        throw VelLox::Exception(fmt::format("Header field {} holds a line break and cannot be sent",
                                            std::string(name.substr(0, name.find_first_of("\r\n")))));
}

void checkCommand(std::string_view method, std::string_view target)
{
    // Blanks separate the parts of the request line, so one inside the method or target would
    // shift what the server reads. An empty method is refused, while an empty target passes, since
    // `setCommand` sends "/" for it.
    if (method.empty() || method.find_first_of(std::string_view(" \t\r\n\0", 5)) != method.npos)
        throw VelLox::Exception(fmt::format("Invalid request method: {}", method));
    if (target.find_first_of(std::string_view(" \t\r\n\0", 5)) != target.npos)
        throw VelLox::Exception("Request target holds a blank or a line break and cannot be sent");
}

std::exception_ptr socketError(const boost::system::error_code& ec, const char* context)
{
    return std::make_exception_ptr(SocketException(ec, context, ILogger::ERROR));
}

} // namespace

HttpClientRequestImpl::HttpClientRequestImpl(const URL& url)
{
    // Beast writes the version as major times ten plus minor, so 11 is HTTP/1.1.
    m_message.version(11);
    m_message.set(http::field::host, url.getHostAndPort());
}

HttpClientRequestImpl::~HttpClientRequestImpl() = default;

void HttpClientRequestImpl::setCommand(std::string_view method, std::string_view target)
{
    checkCommand(method, target);
    m_message.method_string(boost::beast::string_view(method.data(), method.size()));
    m_message.target(target.empty() ? boost::beast::string_view("/")
                                    : boost::beast::string_view(target.data(), target.size()));
}

void HttpClientRequestImpl::setCommand(std::string_view method, const URL& url)
{
    setCommand(method, std::string_view(url.getUrlPath()));
}

void HttpClientRequestImpl::addHeader(http::field field, std::string_view value)
{
    // The temporary name string lives until the call returns, long enough for the view that the
    // check takes of it.
    checkFieldText(http::to_string(field).to_string(), value);
    m_message.insert(field, boost::beast::string_view(value.data(), value.size()));
}

void HttpClientRequestImpl::addHeader(std::string_view name, std::string_view value)
{
    checkFieldText(name, value);
    m_message.insert(boost::beast::string_view(name.data(), name.size()),
                     boost::beast::string_view(value.data(), value.size()));
}

void HttpClientRequestImpl::setHeader(http::field field, std::string_view value)
{
    checkFieldText(http::to_string(field).to_string(), value);
    m_message.set(field, boost::beast::string_view(value.data(), value.size()));
}

void HttpClientRequestImpl::setHeader(std::string_view name, std::string_view value)
{
    checkFieldText(name, value);
    m_message.set(boost::beast::string_view(name.data(), name.size()),
                  boost::beast::string_view(value.data(), value.size()));
}

void HttpClientRequestImpl::addContent(const std::string& content)
{
    m_message.body().addContent(content);
}

void HttpClientRequestImpl::addContent(const std::u32string&)
{
    VELLOX_THROW_UNIMPLEMENTED();
}

void HttpClientRequestImpl::setFile(const FileName& file)
{
    m_message.body().setFileSource(std::make_shared<VelLox::FileSource>(file, false), file.str());
    // Lets `canSendAgain` agree even after the body was read, as the file can be opened again.
    m_bodyFromFile = true;
}

void HttpClientRequestImpl::setDataSource(std::shared_ptr<CryptoPP::Source> source)
{
    m_message.body().setDataSource(std::move(source));
    // Must drop a flag left by an earlier `setFile`, or `canSendAgain` would allow a resend with a
    // half-read source.
    m_bodyFromFile = false;
}

void HttpClientRequestImpl::setMonitor(TransferMonitor* monitor)
{
    m_message.body().setMonitor(monitor);
}

void HttpClientRequestImpl::setDelayBody()
{
    m_message.set(http::field::expect, "100-continue");
}

bool HttpClientRequestImpl::hasDelayedBody() const
{
    // The header field itself is the switch, so an Expect set through `setHeader` or `addHeader`
    // delays the body just as `setDelayBody` does.
    return m_message.count(http::field::expect) > 0;
}

bool HttpClientRequestImpl::hasHeader(http::field field) const
{
    return m_message.count(field) > 0;
}

std::string_view HttpClientRequestImpl::getUri() const
{
    auto target = m_message.target();
    return {target.data(), target.size()};
}

std::string_view HttpClientRequestImpl::getMethod() const
{
    auto method = m_message.method_string();
    return {method.data(), method.size()};
}

bool HttpClientRequestImpl::canSendAgain() const
{
    return m_bodyFromFile || !m_message.body().sourceStarted();
}

void HttpClientRequestImpl::send(std::shared_ptr<IUnbufferedSocket> socket, SendCallback done)
{
    // A body from a data source goes out chunked, with no length stated up front; other content is
    // announced with its size. This has to be settled before the serializer starts on the header.
    if (m_message.body().getDataSource())
        m_message.chunked(true);
    else
        m_message.content_length(m_message.body().contentSize());
    // A new serializer for each `send`, as a used one stands at the end of its message. It refers
    // to `m_message` without copying it, so the message must not change until the callback has
    // run.
    m_serializer.emplace(m_message);

    // Captured by the handlers so that message and serializer outlive the pending writes. Without
    // an owning `shared_ptr` this call throws.
    auto self = shared_from_this();
    if (!hasDelayedBody()) {
        socket->writeRequest(*m_serializer, [self, done](boost::system::error_code ec, std::size_t) {
            done(ec ? socketError(ec, "HTTPClientRequest::send: writeRequest") : nullptr);
        });
        return;
    }

    socket->writeRequestHeader(*m_serializer, [self, socket, done](boost::system::error_code ec,
                                                                   std::size_t) {
        if (ec)
            return done(socketError(ec, "HTTPClientRequest::send::expect100 writeRequestHeader"));
        // `receive` captures a bare `this`, so the response is also captured by its own callback;
        // otherwise it would be destroyed when this handler returns, with the read still pending.
        auto interim = std::make_shared<HttpClientResponse>();
        interim->receive(socket, [self, socket, done, interim](boost::system::error_code ec, std::size_t) {
            if (ec)
                return done(socketError(ec, "HTTPClientRequest::send::expect100 response.receive"));
            // Any other status ends the attempt with the body unsent. Status and headers travel in
            // the exception, so the receiver of the callback can still act on them.
            if (interim->getResponseCode() != http::status::continue_) {
                // A refusal in place of 100 Continue: its reason is what the user needs to read.
                std::string reason;
                // Several fields become one line each: "a" and "b" give "a\nb".
                for (const auto& value : interim->findHeaders("x-vellox-message"))
                    reason += (reason.empty() ? "" : "\n") + value;
                return done(std::make_exception_ptr(
                    HttpResponseException(interim->getResponseCode(),
                                          reason.empty() ? "Expected 100 Continue" : reason,
                                          interim->getHeaders())));
            }
            std::exception_ptr failure;
            try {
                self->writeBody(socket, done);
            } catch (...) {
                failure = std::current_exception();
            }
            // Outside the handler: the caller may get the exception on another thread at once.
            if (failure)
                done(std::move(failure));
        });
    });
}

void HttpClientRequestImpl::writeBody(std::shared_ptr<IUnbufferedSocket> socket, SendCallback done)
{
    auto self = shared_from_this();
    // The serializer has already put out the header, so this write carries on with the body; a new
    // one would send the header a second time.
    socket->writeRequest(*m_serializer, [self, done](boost::system::error_code ec, std::size_t) {
        done(ec ? socketError(ec, "HTTPClientRequest::send::expect100 writeRequest") : nullptr);
    });
}

} // namespace VelLox::Net
