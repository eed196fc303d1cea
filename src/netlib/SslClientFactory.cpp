#include "netlib/SslClientFactory.h"

#include "netlib/SocketException.h"
#include "netlib/SslContext.h"
#include "netlib/SslSocket.h"

namespace VelLox::Net {

std::shared_ptr<SslClientFactory> SslClientFactory::create(bool insecure, const std::string& caFile)
{
    return std::shared_ptr<SslClientFactory>(new SslClientFactory(insecure, caFile));
}

SslClientFactory::SslClientFactory(bool insecure, std::string caFile)
    : m_insecure(insecure), m_caFile(std::move(caFile))
{
}

const std::shared_ptr<SslContext>& SslClientFactory::context()
{
    if (!m_context)
        m_context = SslContext::createClientContext(m_insecure, m_caFile);
    return m_context;
}

std::shared_ptr<IUnbufferedSocket>
SslClientFactory::createConnection(const boost::asio::any_io_executor& executor, std::string_view host,
                                   std::uint16_t port)
{
    try {
        return SslSocket::createConnection(executor, host, port, context(), m_timeout);
    } catch (const boost::system::system_error& e) {
        throw SocketException(e, "SSL Connection Error", ILogger::ERROR);
    }
}

void SslClientFactory::async_createConnection(const boost::asio::any_io_executor& executor,
                                              std::string_view host, std::uint16_t port, ConnectCallback done)
{
    try {
        SslSocket::async_createConnection(executor, host, port, context(), m_timeout, done);
    } catch (const boost::system::system_error& e) {
        done(e.code(), nullptr);
    }
}

} // namespace VelLox::Net
