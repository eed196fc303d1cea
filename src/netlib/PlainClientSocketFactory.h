#pragma once

#include "netlib/IClientSocketFactory.h"

namespace VelLox::Net {

// Makes plain TCP sockets with the factory's time limit.
class PlainClientSocketFactory : public IClientSocketFactory
{
public:
    std::shared_ptr<IUnbufferedSocket> createConnection(const boost::asio::any_io_executor& executor,
                                                        std::string_view host, std::uint16_t port) override;
    // The new socket gets the time limit the factory holds when the connection is made; the factory must
    // outlive the attempt.
    void async_createConnection(const boost::asio::any_io_executor& executor, std::string_view host,
                                std::uint16_t port, ConnectCallback done) override;
};

} // namespace VelLox::Net
