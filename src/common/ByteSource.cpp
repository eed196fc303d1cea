/*
 * Feeds Crypto++ filter chains from shared memory or from a local file.
 */
#include "common/ByteSource.h"

#include "common/FileName.h"

#include <istream>

namespace VelLox {

ByteSource::ByteSource(std::shared_ptr<const unsigned char[]> bytes, std::size_t length)
    : CryptoPP::StringSource(bytes.get(), length, false), m_bytes(std::move(bytes))
{
}

FileSource::FileSource(const FileName& file, bool pumpAll, CryptoPP::BufferedTransformation* attachment,
                       bool /*binary*/)
    : CryptoPP::FileSource(attachment), m_file(file)
{
    // Reading is set up here and not in the base initialiser, because m_file is built only after
    // the base class.
    SourceInitialize(pumpAll, CryptoPP::MakeParameters(CryptoPP::Name::InputStreamPointer(),
                                                       static_cast<std::istream*>(&m_file)));
}

} // namespace VelLox
