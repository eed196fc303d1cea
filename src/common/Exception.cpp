/*
 * Keeps the message of an exception as one string, to which further messages can be added; what()
 * returns a pointer into it, valid only until the text changes or the object is destroyed.
 */
#include "common/Exception.h"

#include <fmt/format.h>

namespace VelLox {

Exception::Exception() : m_what("VelLox::Exception") {}

Exception::Exception(const std::string& text) : m_what(text) {}

Exception::Exception(const Exception& other) : std::exception(other)
{
    addExceptWhat(other);
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    return m_what.c_str();
}

void Exception::addExceptWhat(const std::exception& other)
{
    // The newline goes only between messages: "a" then "b" gives "a\nb", while an empty text
    // becomes just "b".
    if (!m_what.empty())
        m_what += '\n';
    m_what += other.what();
}

UnimplementedException::UnimplementedException() : Exception("Unimplemented") {}

UnimplementedException::UnimplementedException(const char* function, const char* file, int line)
    : Exception(fmt::format("Unimplemented: {} at {}:{}", function, file, line))
{
}

std::ostream& operator<<(std::ostream& out, const Exception& e)
{
    return out << e.what();
}

} // namespace VelLox
