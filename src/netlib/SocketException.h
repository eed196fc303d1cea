#pragma once

#include "common/Exception.h"
#include "common/Logger.h"

#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

#include <string>

namespace VelLox::Net {

// A network or TLS failure. Its text, "Socket Exception: <context>: <error>", is logged at the given
// level when it is made. Catchers read the error code to tell network errors apart.
class SocketException : public VelLox::Exception
{
public:
    SocketException(const boost::system::error_code& error, const std::string& context,
                    VelLox::ILogger::LogLevel level);
    SocketException(const boost::system::system_error& error, const std::string& context,
                    VelLox::ILogger::LogLevel level);

    const boost::system::error_code& getErrorCode() const { return m_errorCode; }

private:
    boost::system::error_code m_errorCode;
};

// A connection closed under a request. Nothing in the core raises it; callers test for it.
class SocketClosedException : public SocketException
{
public:
    using SocketException::SocketException;
};

} // namespace VelLox::Net
