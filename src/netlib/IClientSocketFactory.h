#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace VelLox::Net {

class IUnbufferedSocket;

// Makes connected sockets, plain or TLS.
class IClientSocketFactory
{
public:
    // The socket is empty on failure.
    using ConnectCallback =
        std::function<void(boost::system::error_code, std::shared_ptr<IUnbufferedSocket>)>;

    static constexpr std::chrono::milliseconds s_defaultTimeout{120000};

    virtual ~IClientSocketFactory() = default;

    // Blocking; raises on failure.
    virtual std::shared_ptr<IUnbufferedSocket> createConnection(const boost::asio::any_io_executor& executor,
                                                                std::string_view host,
                                                                std::uint16_t port) = 0;
    // `done` runs on the executor's thread, or at once when the attempt cannot start.
    virtual void async_createConnection(const boost::asio::any_io_executor& executor, std::string_view host,
                                        std::uint16_t port, ConnectCallback done) = 0;

    // The time limit given to every socket made; the connection writes it when its own limit changes.
    std::chrono::milliseconds m_timeout = s_defaultTimeout;
};

} // namespace VelLox::Net
