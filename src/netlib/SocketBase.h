#pragma once

#include "netlib/IUnbufferedSocket.h"

#include <boost/beast/core/flat_buffer.hpp>

namespace VelLox::Net {

// Holds the read buffer every read of a socket goes through, so body bytes that arrive behind a response
// header stay there for the following body read.
class SocketBase : public IUnbufferedSocket
{
public:
    static constexpr std::size_t s_readBufferSize = 65536;
    // What OpenSSL may take from the socket in one read for a TLS client: a batch of records.
    static constexpr std::size_t s_tlsReadAhead = 262144;

protected:
    SocketBase() : m_readBuffer(s_readBufferSize) { m_readBuffer.reserve(s_readBufferSize); }

    boost::beast::flat_buffer m_readBuffer;
};

} // namespace VelLox::Net
