/*
 * Opens plain TCP connections through PlainSocket and gives each socket the factory's time limit.
 */
#include "netlib/PlainClientSocketFactory.h"

#include "netlib/PlainSocket.h"

namespace VelLox::Net {

std::shared_ptr<IUnbufferedSocket>
PlainClientSocketFactory::createConnection(const boost::asio::any_io_executor& executor,
                                           std::string_view host, std::uint16_t port)
{
    auto socket = PlainSocket::createConnection(executor, host, port);
    socket->setTimeout(m_timeout);
    return socket;
}

void PlainClientSocketFactory::async_createConnection(const boost::asio::any_io_executor& executor,
                                                      std::string_view host, std::uint16_t port,
                                                      ConnectCallback done)
{
    // The limit passed here bounds the connect attempt. The callback reads m_timeout again, since
    // it may have changed meanwhile, which is why it captures the factory.
    PlainSocket::async_createConnection(
        executor, host, port, m_timeout,
        [this, done = std::move(done)](boost::system::error_code ec,
                                       std::shared_ptr<IUnbufferedSocket> socket) {
            // A failed attempt delivers an empty socket, which is passed on with its error.
            if (socket)
                socket->setTimeout(m_timeout);
            done(ec, std::move(socket));
        });
}

} // namespace VelLox::Net
