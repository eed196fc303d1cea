/*
 * Reads a reply's header and hands its body out as a chain of Crypto++ filters. `receive` creates
 * the parser that the header getters rely on, so it has to come first; once the header is in, it
 * builds the body source with its decoder and transfer meter. The body readers all take that
 * source through `getBodySource`, which gives it away once. After the body has been dealt with,
 * `finish` and `wantConnectionClosed` settle whether the socket can carry another reply.
 */
#include "netlib/HttpClientResponse.h"

#include "common/Exception.h"
#include "common/XML_Reader.h"
#include "netlib/BodyLimitFilter.h"
#include "netlib/CryptoBodySource.h"
#include "netlib/HeaderListTokenizer.h"
#include "netlib/HttpResponseException.h"
#include "netlib/HttpStatusLine.h"
#include "netlib/IUnbufferedSocket.h"
#include "netlib/ReplyLimitException.h"
#include "netlib/TransferMeter.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/system/system_error.hpp>
#include <cryptopp/gzip.h>

#include <cerrno>

namespace VelLox::Net {

namespace http = boost::beast::http;

HttpClientResponse::HttpClientResponse() = default;
HttpClientResponse::~HttpClientResponse() = default;

void HttpClientResponse::setLimits(const ReplyLimits& limits, std::chrono::milliseconds readTimeout)
{
    // The low-speed limits and the timeout go into the body source during `receive`, so they must
    // be set before it. The memory limit is looked up when the body is read and may still change
    // until then.
    m_limits = limits;
    m_readTimeout = readTimeout;
}

void HttpClientResponse::receive(std::shared_ptr<IUnbufferedSocket> socket, ReceiveCallback done)
{
    m_parser = std::make_shared<Parser>();
    m_bodyRemaining.reset();
    m_parser->body_limit(s_bodyLimit);
    m_parser->eager(false);
    // A reply to HEAD may state a Content-Length with no body behind it; without the skip the
    // parser would wait for bytes that never come.
    if (m_headRequest)
        m_parser->skip(true);
    // The handler holds a bare `this`: the caller keeps the response alive until `done` has run.
    socket->readResponseHeader(
        *m_parser, [this, socket, done](boost::system::error_code ec, std::size_t size) {
            if (!ec && hasBody()) {
                try {
                    // A body of fixed length gets its own counter, shared with the source:
                    // "Content-Length: 500" starts it at 500. For a chunked body it stays null and
                    // `bodyComplete` asks the parser instead.
                    const auto length = m_parser->content_length_remaining();
                    if (!m_parser->chunked() && length)
                        m_bodyRemaining = std::make_shared<BodyRemaining>(BodyRemaining{*length});
                    m_bodySource = std::make_shared<CryptoBodySource<Parser>>(
                        m_parser, socket,
                        LowSpeedMeter(m_limits.lowSpeedBytesPerSecond, m_limits.lowSpeedTime), m_readTimeout,
                        m_bodyRemaining);
                    // Decoder before meter: `Attach` appends to the end of the chain, so the meter
                    // sees the decoded bytes. The chain owns the filters attached to it.
                    addEncodingFilter();
                    if (m_monitor) {
                        m_bodySource->Attach(new TransferMeter(m_monitor));
                        m_meterAttached = true;
                    }
                } catch (const boost::system::system_error& e) {
                    ec = e.code();
                } catch (const VelLox::Exception&) {
                    // A Content-Encoding list that does not tokenize: the body cannot be read.
                    ec = boost::system::error_code(EBADMSG, boost::system::generic_category());
                }
            }
            // Outside the try block, so that an exception from the callback is not taken for a bad
            // encoding.
            done(ec, size);
        });
}

void HttpClientResponse::addEncodingFilter()
{
    auto encoding = getHeader(http::field::content_encoding);
    if (encoding.empty())
        return;
    HeaderListTokenizer codings{std::string(encoding)};
    // For "gzip, br" the second name throws, and `receive` turns that into an error code for the
    // whole reply.
    for (const auto& name : codings.orderedKeys()) {
        if (name == "gzip")
            m_bodySource->Attach(new CryptoPP::Gunzip);
        else if (name != "identity")
            throw boost::system::system_error(
                boost::system::error_code(EBADMSG, boost::system::generic_category()));
    }
}

http::status HttpClientResponse::getResponseCode() const
{
    // A code Beast does not know comes back as `status::unknown`, not as its number.
    return http::int_to_status(m_parser->get().result_int());
}

bool HttpClientResponse::isSuccessful() const
{
    return HTTPError::isSuccessful(getResponseCode());
}

std::string HttpClientResponse::getReason() const
{
    // The standard text for the code, such as "Not Found" for 404, whatever wording the server
    // sent.
    return http::obsolete_reason(m_parser->get().result()).to_string();
}

bool HttpClientResponse::hasHeader(http::field field) const
{
    return m_parser->get().count(field) > 0;
}

bool HttpClientResponse::hasHeader(std::string_view name) const
{
    return m_parser->get().count(boost::beast::string_view(name.data(), name.size())) > 0;
}

std::string_view HttpClientResponse::getHeader(http::field field) const
{
    auto it = m_parser->get().find(field);
    if (it == m_parser->get().end())
        return {};
    // Points into the parser's message: copy the value if it must outlast this response or its
    // next `receive`. Of several fields with this name it is the first; `findHeaders` returns them
    // all.
    return {it->value().data(), it->value().size()};
}

std::string_view HttpClientResponse::getHeader(std::string_view name) const
{
    auto it = m_parser->get().find(boost::beast::string_view(name.data(), name.size()));
    if (it == m_parser->get().end())
        return {};
    return {it->value().data(), it->value().size()};
}

std::vector<std::string> HttpClientResponse::findHeaders(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto& field : m_parser->get()) {
        if (boost::iequals(field.name_string(), name))
            values.push_back(field.value().to_string());
    }
    return values;
}

HttpClientResponse::Headers HttpClientResponse::getHeaders() const
{
    Headers headers;
    for (const auto& field : m_parser->get())
        headers.emplace(field.name_string().to_string(), field.value().to_string());
    return headers;
}

bool HttpClientResponse::hasBody() const
{
    if (m_headRequest)
        return false;
    // A chunked body counts as present even if it turns out empty, as its size is not known from
    // the header.
    if (m_parser->chunked())
        return true;
    auto length = m_parser->content_length();
    return length && *length != 0;
}

std::shared_ptr<CryptoPP::Source> HttpClientResponse::getBodySource()
{
    auto source = std::move(m_bodySource);
    m_bodySource.reset();
    // Serves a monitor set after `receive`; the flag prevents a second meter from counting the
    // same bytes.
    if (source && m_monitor && !m_meterAttached) {
        source->Attach(new TransferMeter(m_monitor));
        m_meterAttached = true;
    }
    return source;
}

void HttpClientResponse::readBody(const BodySink& sink)
{
    auto source = getBodySource();
    if (!source)
        return;
    // Sits behind any decoder, so the limit applies to unpacked bytes: a small gzip reply cannot
    // grow past it in memory.
    source->Attach(new BodyLimitFilter(m_limits.memoryBytes, sink));
    source->PumpAll();
}

std::string HttpClientResponse::getBodyString()
{
    std::string body;
    readBody([&body](std::string_view piece) { body.append(piece); });
    return body;
}

std::shared_ptr<VelLox::XML_Reader> HttpClientResponse::getXmlBody()
{
    auto source = getBodySource();
    if (!source)
        throw HttpResponseException(*this, "Missing XML Body");
    source->Attach(new BodyLimitFilter(m_limits.memoryBytes));
    auto reader = std::make_shared<VelLox::XML_Reader>();
    reader->fromDataSource(source);
    return reader;
}

std::string HttpClientResponse::getBodyStart(std::size_t most, bool& cut)
{
    cut = false;
    auto source = getBodySource();
    std::string text;
    if (!source)
        return text;
    source->Attach(new BodyLimitFilter(most, [&text](std::string_view piece) { text.append(piece); }));
    try {
        source->PumpAll();
    } catch (const ReplyLimitException& e) {
        // Reaching `most` is an expected end here and is reported through `cut`; other limits,
        // such as the one on slow transfers, still fail the call.
        if (e.getLimit() != ReplyLimitException::Limit::Memory)
            throw;
        cut = true;
    }
    return text;
}

bool HttpClientResponse::bodyComplete() const
{
    return m_bodyRemaining ? m_bodyRemaining->bytes == 0 : m_parser->is_done();
}

// Call it once the body readers are done, since a source nobody has taken counts as unread.
// Leftover bytes would otherwise be parsed as the start of the next reply.
void HttpClientResponse::finish()
{
    // A body not taken, or not read to its end, is still in the socket.
    if (!m_wantClose && (m_bodySource || (hasBody() && !bodyComplete())))
        m_wantClose = true;
}

bool HttpClientResponse::wantConnectionClosed() const
{
    // An HTTP/1.0 reply has version 10 and closes the connection whatever its Connection field
    // says.
    if (m_wantClose || m_parser->get().version() < 11)
        return true;
    // A body delimited by the end of the connection cannot be followed by another reply.
    if (!m_headRequest && m_parser->need_eof())
        return true;
    auto connection = getHeader(http::field::connection);
    return !connection.empty() && HeaderListTokenizer(std::string(connection)).contains("close");
}

} // namespace VelLox::Net
