#pragma once

#include "netlib/ReplyLimits.h"

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace CryptoPP {
class Source;
}

namespace VelLox {
class XML_Reader;
}

namespace VelLox::Net {

class IUnbufferedSocket;
class TransferMonitor;
struct BodyRemaining;

// A reply: the status line and header are read at once, the body stays in the socket until it is taken
// through the body source (inflated when gzip-encoded, metered when a monitor is set). What the body may
// cost is bounded by the reply's limits (ReplyLimits): its size in memory and its low speed.
class HttpClientResponse
{
public:
    using Parser = boost::beast::http::response_parser<boost::beast::http::buffer_body>;
    using Headers = std::multimap<std::string, std::string>;
    using ReceiveCallback = std::function<void(boost::system::error_code, std::size_t)>;
    // Receives the decoded body piece by piece as it arrives; the view is valid during the call only.
    using BodySink = std::function<void(std::string_view piece)>;

    // Largest body accepted.
    static constexpr std::uint64_t s_bodyLimit = 8589934592ULL;

    HttpClientResponse();
    ~HttpClientResponse();

    // The reply answers a HEAD request: whatever its header says, no body follows it.
    void setHeadRequest(bool head) { m_headRequest = head; }
    // Set before receive (the connection hands its own); the low-speed limit and `readTimeout`, the
    // socket's time limit for one wait, apply to the body source.
    void setLimits(const ReplyLimits& limits, std::chrono::milliseconds readTimeout);
    const ReplyLimits& getLimits() const { return m_limits; }
    // For this reply only: a request object sets it in processResponse, before it reads the body.
    void setMemoryLimit(std::uint64_t bytes) { m_limits.memoryBytes = bytes; }

    // Reads status line and header; the callback runs on the socket's I/O thread.
    void receive(std::shared_ptr<IUnbufferedSocket> socket, ReceiveCallback done);

    // A code Beast does not list reads as 0.
    boost::beast::http::status getResponseCode() const;
    bool isSuccessful() const;
    std::string getReason() const;

    bool hasHeader(boost::beast::http::field field) const;
    bool hasHeader(std::string_view name) const;
    std::string_view getHeader(boost::beast::http::field field) const;
    std::string_view getHeader(std::string_view name) const;
    std::vector<std::string> findHeaders(std::string_view name) const;
    Headers getHeaders() const;
    bool hasBody() const;

    // Set before the body is taken.
    void setMonitor(TransferMonitor* monitor) { m_monitor = monitor; }

    // Hands the body source out (empty without a body); it can be taken once. The taker reads it to its end
    // or leaves the rest (the connection then closes after the request). Not limited in size: for bodies
    // streamed elsewhere, a file.
    std::shared_ptr<CryptoPP::Source> getBodySource();
    // The ways to read the body into memory: each takes the body source and raises ReplyLimitException
    // once more than the memory limit has come after decoding (the sink has then had the part up to it).
    // readBody runs `sink` on the calling thread (the connection's I/O thread inside processResponse) for
    // every decoded piece and returns when the body is complete; nothing without a body.
    void readBody(const BodySink& sink);
    std::string getBodyString();
    // The body parsed as XML; HttpResponseException "Missing XML Body" when the reply has none.
    std::shared_ptr<VelLox::XML_Reader> getXmlBody();
    // At most the first `most` bytes of the decoded body; `cut` tells whether more followed (left unread).
    std::string getBodyStart(std::size_t most, bool& cut);

    // Call once the request object is done: an untaken body means the connection cannot be reused.
    void finish();
    bool wantConnectionClosed() const;

private:
    void addEncodingFilter();
    // The whole body has come (read by the parser or, for a body of known length, past it).
    bool bodyComplete() const;

    std::shared_ptr<Parser> m_parser;
    std::shared_ptr<CryptoPP::Source> m_bodySource;
    std::shared_ptr<BodyRemaining> m_bodyRemaining;
    TransferMonitor* m_monitor = nullptr;
    ReplyLimits m_limits;
    std::chrono::milliseconds m_readTimeout{120000};
    bool m_wantClose = false;
    bool m_headRequest = false;
    bool m_meterAttached = false;
};

} // namespace VelLox::Net
