/*
 * Turns a Boost error into an exception that keeps the error code and has its text logged while it
 * is being constructed.
 */
#include "netlib/SocketException.h"

#include <fmt/format.h>

namespace VelLox::Net {

namespace {

// Hands the text back so that logging fits inside the base class initialiser; copying the finished
// exception logs nothing again.
std::string logged(const std::string& text, VelLox::ILogger::LogLevel level)
{
    StaticLog::writeMessage(StaticLog::LOGKEY_DEFAULT, text, level);
    return text;
}

} // namespace

SocketException::SocketException(const boost::system::error_code& error, const std::string& context,
                                 VelLox::ILogger::LogLevel level)
    : Exception(logged(fmt::format("Socket Exception: {}: {}", context, error.message()), level)),
      m_errorCode(error)
{
}

SocketException::SocketException(const boost::system::system_error& error, const std::string& context,
                                 VelLox::ILogger::LogLevel level)
    : Exception(logged(fmt::format("Socket Exception: {}: {}", context, error.what()), level)),
      m_errorCode(error.code())
{
}

} // namespace VelLox::Net
