/*
 * Opens binary files for stream use and reports failures in two ways: InFile throws, while OutFile
 * only sets the bad state. OutFile passes its output to OutFileBuffer, which writes through a C
 * file handle. The C library may still hold data after a write, so some errors appear only on a
 * flush or close.
 */
#include "common/FileStream.h"

#include "common/FileName.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace VelLox {

template <class CharT> InFile<CharT>::InFile(const FileName& file)
{
    errno = 0;
    this->open(file.str(), std::ios::in | std::ios::binary);
    if (!this->is_open()) {
        // The error number is saved first because building the message could change errno.
        const int error = errno;
        throw std::runtime_error("Could not open file: " + file.str() + ": " + std::strerror(error));
    }
}

template <class CharT> OutFileBuffer<CharT>::~OutFileBuffer()
{
    close();
}

template <class CharT> bool OutFileBuffer<CharT>::open(const char* path)
{
    close();
    m_file = std::fopen(path, "wb");
    return m_file != nullptr;
}

template <class CharT> bool OutFileBuffer<CharT>::close()
{
    if (!m_file)
        return false;
    const int result = std::fclose(m_file);
    // The handle is invalid after fclose even when that fails, so it is cleared to prevent a
    // second close.
    m_file = nullptr;
    return result == 0;
}

template <class CharT> std::streamsize OutFileBuffer<CharT>::xsputn(const CharT* data, std::streamsize count)
{
    if (!m_file || count <= 0)
        return 0;
    return static_cast<std::streamsize>(
        std::fwrite(data, sizeof(CharT), static_cast<std::size_t>(count), m_file));
}

// No put area is ever set up, so single characters put into the buffer arrive here.
template <class CharT> typename OutFileBuffer<CharT>::int_type OutFileBuffer<CharT>::overflow(int_type ch)
{
    // An end-of-file argument carries no character to write; not_eof() reports success.
    if (traits_type::eq_int_type(ch, traits_type::eof()))
        return traits_type::not_eof(ch);
    if (!m_file)
        return traits_type::eof();
    const CharT c = traits_type::to_char_type(ch);
    if (std::fwrite(&c, sizeof(CharT), 1, m_file) != 1)
        return traits_type::eof();
    return ch;
}

template <class CharT> int OutFileBuffer<CharT>::sync()
{
    if (!m_file)
        return 0;
    return std::fflush(m_file) == 0 ? 0 : -1;
}

template <class CharT> OutFile<CharT>::OutFile(const FileName& file) : std::basic_ostream<CharT>(nullptr)
{
    // The base is built before m_buffer exists, so it starts with a null buffer and a bad state.
    // Attaching the buffer clears that state, which is why it must come before the bad bit is set
    // for a failed open.
    this->rdbuf(&m_buffer);
    if (!m_buffer.open(file.str().c_str()))
        this->setstate(std::ios::badbit);
}

template <class CharT> OutFile<CharT>::~OutFile()
{
    if (m_buffer.isOpen())
        close();
}

template <class CharT> void OutFile<CharT>::close()
{
    if (!m_buffer.close())
        this->setstate(std::ios::badbit);
}

// The member definitions live in this source file, so only the character types instantiated here
// can be linked.
template class InFile<char>;
template class OutFileBuffer<char>;
template class OutFile<char>;

} // namespace VelLox
