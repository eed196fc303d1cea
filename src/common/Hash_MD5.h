#pragma once

#include <array>
#include <cstddef>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

namespace CryptoPP {
class HashTransformation;
}

namespace VelLox {

class FileName;

// An MD5 digest, all zero until computed; shown as 32 lower-case hex digits.
class Hash_MD5
{
public:
    static constexpr std::size_t DIGEST_SIZE = 16;

    Hash_MD5();

    // Throws the std::runtime_error of InFile<char> when the file cannot be opened.
    void calculate(const FileName& file);

    template <class StringT = std::string> StringT toString() const
    {
        std::basic_ostringstream<typename StringT::value_type> out;
        out << std::hex << std::setfill(typename StringT::value_type('0'));
        for (unsigned char byte : m_digest)
            out << std::setw(2) << static_cast<unsigned>(byte);
        return out.str();
    }

    unsigned char* data() { return m_digest.data(); }
    const unsigned char* data() const { return m_digest.data(); }

private:
    std::array<unsigned char, DIGEST_SIZE> m_digest;
};

// A running MD5: bytes are added piece by piece; close() or toString() finishes the digest, and bytes
// added afterwards start a new one.
class MD5_Stream
{
public:
    MD5_Stream();
    ~MD5_Stream();
    MD5_Stream(const MD5_Stream&) = delete;
    MD5_Stream& operator=(const MD5_Stream&) = delete;

    void add(const unsigned char* bytes, std::size_t length);
    void close();

    template <class StringT = std::string> StringT toString()
    {
        if (m_open)
            close();
        return m_digest.toString<StringT>();
    }

private:
    Hash_MD5 m_digest;
    std::unique_ptr<CryptoPP::HashTransformation> m_hash;
    bool m_open = true;
};

} // namespace VelLox
