#include "common/Hash_MD5.h"

#include "common/FileStream.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include <vector>

namespace VelLox {

namespace {
// Large blocks: a document of several GiB is digested at disk speed.
constexpr std::size_t READ_BLOCK_SIZE = 1024 * 1024;
}

Hash_MD5::Hash_MD5()
{
    m_digest.fill(0);
}

void Hash_MD5::calculate(const FileName& file)
{
    InFile<char> in(file);
    CryptoPP::Weak::MD5 md5;
    std::vector<char> block(READ_BLOCK_SIZE);
    while (!in.fail() && !in.bad()) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto count = in.gcount();
        if (count > 0)
            md5.Update(reinterpret_cast<const CryptoPP::byte*>(block.data()),
                       static_cast<std::size_t>(count));
    }
    md5.Final(m_digest.data());
}

MD5_Stream::MD5_Stream() : m_hash(std::make_unique<CryptoPP::Weak::MD5>()) {}

MD5_Stream::~MD5_Stream()
{
    if (m_open)
        close();
}

void MD5_Stream::add(const unsigned char* bytes, std::size_t length)
{
    m_hash->Update(bytes, length);
    m_open = true;
}

void MD5_Stream::close()
{
    if (!m_open)
        return;
    // Final() also restarts the hash, so later bytes make a fresh digest.
    m_hash->Final(m_digest.data());
    m_open = false;
}

} // namespace VelLox
