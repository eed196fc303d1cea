#pragma once

#include <exception>
#include <ostream>
#include <string>

namespace VelLox {

// Base of every error the core raises. It carries only its text; kinds derived from it add what their
// subsystem needs and never override what().
class Exception : public std::exception
{
public:
    Exception();
    explicit Exception(const std::string& text);
    // A copy rebuilds its text from the source's what(), so it reads the same as the source.
    Exception(const Exception& other);
    Exception& operator=(const Exception& other) = default;
    ~Exception() override;

    const char* what() const noexcept override;

    const std::string& getWhat() const { return m_what; }
    void setWhat(const std::string& text) { m_what = text; }

protected:
    // Appends the other exception's text, after a "\n" when this one already holds text.
    void addExceptWhat(const std::exception& other);

private:
    std::string m_what;
};

// Raised by operations a class must offer for its interface but does not support.
class UnimplementedException : public Exception
{
public:
    UnimplementedException();
    UnimplementedException(const char* function, const char* file, int line);
};

std::ostream& operator<<(std::ostream& out, const Exception& e);

} // namespace VelLox

// Throws UnimplementedException naming the current function, file and line.
#define VELLOX_THROW_UNIMPLEMENTED()                                                                         \
    throw ::VelLox::UnimplementedException(__PRETTY_FUNCTION__, __FILE__, __LINE__)
