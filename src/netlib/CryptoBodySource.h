#pragma once

#include "common/Logger.h"
#include "netlib/IUnbufferedSocket.h"
#include "netlib/LowSpeedMeter.h"
#include "netlib/SocketException.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <cryptopp/filters.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

namespace VelLox::Net {

// What a body of known length still owes, read past the parser by CryptoBodySource: shared with the reply,
// which asks whether the body was read to its end.
struct BodyRemaining
{
    std::uint64_t bytes = 0;
};

// A Crypto++ source over the body of a reply whose header has been read: each pump reads the next
// piece from the socket with a blocking read (on the connection's I/O thread). A pump takes what one read
// brings (up to the socket's read buffer, a whole TLS record), so the low-speed limit sees every arrival.
// A body of known length is read straight into the source's buffer, without the parser's copy of every
// byte out of the socket's read buffer; a chunked body goes through the parser.
template <class Parser> class CryptoBodySource : public CryptoPP::Source
{
public:
    static constexpr std::size_t s_readSize = 65536;

    // `readTimeout` is the socket's own time limit for one wait. `remaining`, for a body of known length,
    // counts its bytes down; null for a body that the parser reads.
    CryptoBodySource(std::shared_ptr<Parser> parser, std::shared_ptr<IUnbufferedSocket> socket,
                     LowSpeedMeter lowSpeed, std::chrono::milliseconds readTimeout,
                     std::shared_ptr<BodyRemaining> remaining = {})
        : m_parser(std::move(parser)), m_socket(std::move(socket)), m_lowSpeed(lowSpeed),
          m_readTimeout(readTimeout), m_remaining(std::move(remaining))
    {
    }

    // Raises SocketException when the read fails, ReplyLimitException when the body comes slower than its
    // low-speed limit; count is 0 once the body is complete.
    size_t Pump2(CryptoPP::lword& byteCount, bool blocking = true) override
    {
        std::size_t received = 0;
        while (received == 0 && !SourceExhausted()) {
            boost::system::error_code ec;
            // A wait longer than the whole low-speed window is a window below any rate.
            const auto window = m_lowSpeed.window(m_readTimeout);
            const auto waitLimit = std::min(window, m_readTimeout);
            if (m_remaining) {
                received = m_socket->readBodyWithin(m_buffer.data(), m_buffer.size(), m_remaining->bytes, ec,
                                                    waitLimit);
                // The peer closing before the body's end cuts the body.
                if (!ec && received == 0)
                    ec = boost::beast::http::error::partial_message;
                if (ec == boost::asio::error::eof)
                    ec = boost::beast::http::error::partial_message;
            } else {
                auto& body = m_parser->get().body();
                body.data = m_buffer.data();
                body.size = m_buffer.size();
                m_socket->readWithin(*m_parser, ec, waitLimit);
                if (ec == boost::beast::http::error::need_buffer)
                    ec = {};
                received = m_buffer.size() - body.size;
            }
            if (ec == boost::beast::error::timeout && window < m_readTimeout)
                m_lowSpeed.failStalled();
            if (ec)
                throw SocketException(ec, "streamedBodyReader::Crypto::Pump2 read failed", ILogger::ERROR);
            if (m_remaining)
                m_remaining->bytes -= received;
            m_lowSpeed.add(received);
        }
        if (received > 0)
            AttachedTransformation()->Put2(m_buffer.data(), received, 0, blocking);
        byteCount = received;
        return 0;
    }

    size_t PumpMessages2(unsigned int& messageCount, bool blocking = true) override
    {
        if (messageCount == 0)
            return 0;
        CryptoPP::lword count;
        do {
            count = CryptoPP::LWORD_MAX;
            Pump2(count, blocking);
        } while (count > 0);
        if (SourceExhausted()) {
            AttachedTransformation()->MessageEnd(-1, blocking);
            messageCount = 1;
        } else {
            messageCount = 0;
        }
        return 0;
    }

    bool SourceExhausted() const override { return m_remaining ? m_remaining->bytes == 0 : m_parser->is_done(); }

private:
    std::shared_ptr<Parser> m_parser;
    std::shared_ptr<IUnbufferedSocket> m_socket;
    LowSpeedMeter m_lowSpeed;
    std::chrono::milliseconds m_readTimeout;
    std::shared_ptr<BodyRemaining> m_remaining;
    std::array<unsigned char, s_readSize> m_buffer;
};

} // namespace VelLox::Net
